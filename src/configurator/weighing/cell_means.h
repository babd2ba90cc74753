#pragma once
// Means over the fitted load cells of a multi-cell instrument: the factory
// counts and the sensitivities that stand for the whole input. Shared by the
// calibration and the cells block; no widgets.

#include <QtGlobal>

#include <optional>
#include <span>

namespace qv {

struct CellMeans {
    qint64 adc_zero = 0;     // mean factory count at 0 mV/V, truncated
    qint64 adc_span = 0;     // mean of (count at 2 mV/V - count at 0 mV/V), truncated
    double sensitivity = 0;  // mean sensitivity, mV/V
};

// None for no cells or fewer values than cells.
std::optional<CellMeans> cell_means(int cells, std::span<const qint64> zero, std::span<const qint64> full_scale,
                                    std::span<const double> sensitivity);

// The signal of the input in 1/10000 mV/V from the mean live count; none
// when the mean span gives no scale.
std::optional<qint64> input_signal(const CellMeans& m, double mean_count);

// The converter count of the empty scale under a pre-tare: none when the
// capacity gives no scale.
std::optional<qint64> preload_zero_counts(const CellMeans& m, int cells, double preload, double capacity);

} // namespace qv
