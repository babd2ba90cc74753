#pragma once
// The load cells of the multi-cell instrument: what each cell counts, the
// total it adds up with one factor per cell, and how it balances a cell
// with a sample weight put on it alone. Plain arithmetic; Instrument keeps
// the parameters and calls in here.

#include <QtGlobal>

#include <array>
#include <optional>

namespace qv::sim {

inline constexpr int kCells = 8;
using CellCounts = std::array<double, kCells>;

struct CellBank {
    CellCounts load {};      // weight units lying on one cell alone
    CellCounts imbalance {}; // a cell carrying that much more (0.1 = 10 %)
    std::optional<qint64> sample; // the sample weight of the balancing begun

    // Each cell's converter count: its share of the platform's counts and
    // its own load, both scaled by its imbalance.
    CellCounts counts(int cells, double zero_counts, double platform_counts, double counts_per_unit) const;

    // The cells added up, each above its calibrated zero and times its factor.
    static double net_counts(int cells, const CellCounts& counts, const CellCounts& zeros, const CellCounts& factors);

    // Balancing: the sample lies on one cell alone; that cell's factor makes
    // the total read the sample. None when no single cell carries it or the
    // factor would not fit its register.
    struct Taken {
        int cell; // 1..8
        double factor;
    };
    std::optional<Taken> balance(int cells, const CellCounts& counts, const CellCounts& zeros, double span) const;
};

} // namespace qv::sim
