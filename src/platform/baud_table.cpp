/*
 * Finds the silence that ends a frame at a given rate, from the table of intervals or by
 * calculation, and lets LineSpeed change its rate and silence only as a pair, once the text has
 * matched a rate.
 */
#include "platform/baud_table.h"

#include <algorithm>

namespace qv {

namespace {
// Intervals found to work on real lines; the rule below fills the gaps.
constexpr BaudRow kRows[] = {
    {1200, 100}, {2400, 50}, {4800, 30}, {9600, 15}, {19200, 12}, {38400, 8}, {57600, 7}, {115200, 3},
};

// Taken from the table itself, so a new row with a shorter interval lowers the limit too.
constexpr int floor_ms()
{
    int least = kRows[0].silence_ms;
    for (const BaudRow& row : kRows)
        least = std::min(least, row.silence_ms);
    return least;
}
} // namespace

bool is_line_rate(int baud)
{
    return std::find(kLineRates.begin(), kLineRates.end(), baud) != kLineRates.end();
}

int silence_ms_for(int baud)
{
    for (const BaudRow& row : kRows)
        if (row.baud == baud)
            return row.silence_ms;
    if (baud <= 0) // no rate: the slowest row's interval
        return kRows[0].silence_ms;
    constexpr int kBitTimes = 35; // 3.5 characters of 10 bits
    // Adding baud - 1 rounds the division up: 28800 gives (35000 + 28799) / 28800 = 2, which the
    // table's minimum then raises to 3.
    const int ms = (kBitTimes * 1000 + baud - 1) / baud;
    return std::max(floor_ms(), ms);
}

std::optional<BaudRow> lookup_baud(const QString& velocita)
{
    for (const int baud : kLineRates)
        if (velocita == QString::number(baud))
            return BaudRow{baud, silence_ms_for(baud)};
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
