// Arbitrary bytes as the Launcher's "img/list.dat".
#include "launcher/picture_list.h"

#include <cstddef>
#include <cstdint>

// Reads lines from the input and runs both per-line helpers on each; the results are dropped, so
// only a crash or sanitizer report fails.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const auto lines = qv::read_picture_list(QByteArrayView(reinterpret_cast<const char*>(data), qsizetype(size)));
    for (const QString& line : lines) {
        (void)qv::tile_name(line);
        (void)qv::last_three(line);
    }
    return 0;
}
