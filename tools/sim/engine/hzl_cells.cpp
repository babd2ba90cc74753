/*
 * Spreads one simulated load over up to eight converters and turns the readings back into weight.
 * The result of counts() is what net_counts() and balance() work on, while zeros and factors come
 * from the caller. A sample has to be set before balance() can give a factor.
 */
#include "hzl_cells.h"

#include <algorithm>
#include <cmath>

namespace qv::sim {

namespace {

constexpr double kFactorMost = 6.5535; // one register of ten-thousandths
// The other cells must carry less than this share of the loaded one.
constexpr double kOthersShare = 0.1;

} // namespace

CellCounts CellBank::counts(int cells, double zero_counts, double platform_counts, double counts_per_unit) const
{
    CellCounts out;
    out.fill(zero_counts);
    const int n = std::clamp(cells, 1, kCells);
    for (int i = 0; i < n; ++i) {
        const auto k = std::size_t(i);
        // With 4 cells and 4000 platform counts each gets 1000; an imbalance of 0.1 makes that
        // 1100.
        const double own = platform_counts / n + load[k] * counts_per_unit;
        out[k] = zero_counts + own * (1.0 + imbalance[k]);
    }
    return out;
}

double CellBank::net_counts(int cells, const CellCounts& counts, const CellCounts& zeros, const CellCounts& factors)
{
    double sum = 0;
    for (int i = 0; i < std::clamp(cells, 1, kCells); ++i)
        sum += (counts[std::size_t(i)] - zeros[std::size_t(i)]) * factors[std::size_t(i)];
    return sum;
}

std::optional<CellBank::Taken> CellBank::balance(int cells, const CellCounts& counts, const CellCounts& zeros,
                                                 double span) const
{
    if (!sample || *sample <= 0 || span <= 0)
        return std::nullopt;
    const int n = std::clamp(cells, 1, kCells);
    int loaded = 0;
    for (int i = 1; i < n; ++i)
        if (counts[std::size_t(i)] - zeros[std::size_t(i)] > counts[std::size_t(loaded)] - zeros[std::size_t(loaded)])
            loaded = i;
    const double on_cell = counts[std::size_t(loaded)] - zeros[std::size_t(loaded)];
    // Guards the division below: nothing rises above its zero, so no cell carries the sample.
    if (on_cell <= 0)
        return std::nullopt;
    for (int i = 0; i < n; ++i)
        if (i != loaded && std::abs(counts[std::size_t(i)] - zeros[std::size_t(i)]) >= kOthersShare * on_cell)
            return std::nullopt;
    // A sample of 1000 at span 2 on a cell showing 1600 counts gives 1.2500.
    const double factor = std::round(double(*sample) * span / on_cell * 10000.0) / 10000.0;
    if (!(factor > 0) || factor > kFactorMost)
        return std::nullopt;
    return Taken {loaded + 1, factor};
}

} // namespace qv::sim
