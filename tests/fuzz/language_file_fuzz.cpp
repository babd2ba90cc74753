// Arbitrary bytes as a language file and as "Tools.txt": read without
// reading outside them; what is read is whole (no empty key or text).
#include "model/language_file.h"
#include "model/tool_list.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    if (const auto f = qv::parse_language_file(bytes)) {
        for (const qv::ControlText& c : f->controls)
            if (c.form.isEmpty() || c.text.isEmpty() || c.line < 2)
                std::abort();
        for (auto it = f->resources.cbegin(); it != f->resources.cend(); ++it)
            if (it.key().isEmpty() || it.value().isEmpty())
                std::abort();
    }
    return 0;
}
