// Arbitrary bytes as a program file: the version reader must stay inside them.
#include "platform/version_marker.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const auto v = qv::find_version_marker(QByteArrayView(reinterpret_cast<const char*>(data), qsizetype(size)));
    (void)qv::format_version(v, 4);
    return 0;
}
