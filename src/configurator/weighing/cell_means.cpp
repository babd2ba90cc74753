/*
 * Reduces the values of several load cells to one mean zero, span and sensitivity, then uses these
 * means to convert between live counts, signal and the count of a preloaded scale. A result
 * without a usable scale is none.
 */
#include "weighing/cell_means.h"

#include <cmath>

namespace qv {

std::optional<CellMeans> cell_means(int cells, std::span<const qint64> zero, std::span<const qint64> full_scale,
                                    std::span<const double> sensitivity)
{
    if (cells <= 0 || zero.size() < std::size_t(cells) || full_scale.size() < std::size_t(cells) ||
        sensitivity.size() < std::size_t(cells))
        return std::nullopt;
    // Sums first and divides once, so the integer means lose a fraction only at the end: spans of
    // 3 and 4 give 7 / 2 = 3.
    qint64 z = 0, s = 0;
    double mvv = 0;
    for (int i = 0; i < cells; ++i) {
        z += zero[std::size_t(i)];
        s += full_scale[std::size_t(i)] - zero[std::size_t(i)];
        mvv += sensitivity[std::size_t(i)];
    }
    return CellMeans {z / cells, s / cells, mvv / cells};
}

std::optional<qint64> input_signal(const CellMeans& m, double mean_count)
{
    if (m.adc_span == 0)
        return std::nullopt;
    const double s = (mean_count - double(m.adc_zero)) * m.sensitivity / (double(m.adc_span) / 10000.0);
    if (!std::isfinite(s))
        return std::nullopt;
    return qint64(std::nearbyint(s)); // halves to even under the default rounding mode
}

std::optional<qint64> preload_zero_counts(const CellMeans& m, int cells, double preload, double capacity)
{
    if (capacity == 0)
        return std::nullopt;
    const double counts = preload * cells * double(m.adc_span) / capacity;
    if (!std::isfinite(counts))
        return std::nullopt;
    // The fraction is cut before the mean zero is added, so truncation acts on the preload's share
    // alone.
    return qint64(std::trunc(counts)) + m.adc_zero;
}

} // namespace qv
