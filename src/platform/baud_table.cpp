#include "platform/baud_table.h"

namespace qv {

namespace {
constexpr BaudRow kRows[] = {
    {"1200", 1200, 100}, {"2400", 2400, 50},   {"4800", 4800, 30},   {"9600", 9600, 15},
    {"19200", 19200, 12}, {"38400", 38400, 8}, {"57600", 57600, 7}, {"115200", 115200, 3},
};
}

std::optional<BaudRow> lookup_baud(const QString& velocita)
{
    for (const BaudRow& row : kRows)
        if (velocita == QLatin1String(row.text))
            return row;
    return std::nullopt;
}

bool LineSpeed::apply(const QString& velocita)
{
    const auto row = lookup_baud(velocita);
    if (!row)
        return false;
    baud_ = row->baud;
    silence_ms_ = row->silence_ms;
    return true;
}

} // namespace qv
