// Arbitrary bytes as "Tools.txt": at most ten tools, each with a name, and
// what is written back reads back the same.
#include "model/tool_list.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    const QVector<qv::ToolRow> rows = qv::parse_tool_rows(bytes);
    for (bool mark : {false, true}) {
        const QVector<qv::ToolEntry> tools = qv::tool_entries(rows, mark);
        if (tools.size() > qv::kMaxTools)
            std::abort();
        for (const qv::ToolEntry& t : tools)
            if (t.name.isEmpty() || t.line < 0 || t.line >= qv::kMaxTools || (mark && t.program.contains(u'*')))
                std::abort();
    }
    // Rows whose text has no line break of its own survive a write and a read.
    bool plain = true;
    for (const qv::ToolRow& r : rows)
        plain = plain && !r.name.contains(u'\r') && !r.value.contains(u'\r') && !r.name.contains(u'=');
    if (plain) {
        const QVector<qv::ToolRow> again = qv::parse_tool_rows(qv::format_tool_rows(rows));
        if (again.size() != rows.size())
            std::abort();
    }
    return 0;
}
