#pragma once
// The calibration curve as points (signal in mV/V, weight): a pure function
// of the page's table, or of the span when there is no table.

#include <QPointF>

#include <array>
#include <optional>
#include <vector>

namespace qv {

struct CalGraphInput {
    // The table as shown: zero signal, the five points' signals and weights.
    double zero_signal = 0;
    std::array<double, 5> signal {};
    std::array<double, 5> weight {};
    double nominal_signal = 0;    // the cell's signal at capacity (mV/V)
    // Without a table: the zero count, the factory counts at 0 and 2 mV/V,
    // counts per weight step and the channel's decimals.
    qint64 zero_counts = 0;
    qint64 factory_zero = 0;
    qint64 factory_fs = 0;
    double span_factor = 0;
    int decimals = 0;
    // Multi-cell input: the span line runs from the cells' means instead.
    struct Cells {
        int count = 0;
        qint64 adc_zero = 0, adc_span = 0;
        double capacity = 0;
    };
    std::optional<Cells> cells;
};

// A division by zero ends the curve where it stands: no point is ever
// infinite or NaN.
std::vector<QPointF> cal_graph_points(const CalGraphInput& in);

} // namespace qv
