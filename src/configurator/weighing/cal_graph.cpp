/*
 * Computes the points of the calibration curve from plain numbers, with no state kept between
 * calls. A first table weight other than 0 selects the table's curve; otherwise a straight line is
 * derived from the span, by cell means or by factory counts.
 */
#include "weighing/cal_graph.h"

#include <cmath>

namespace qv {

namespace {

bool finite(double x, double y)
{
    return std::isfinite(x) && std::isfinite(y);
}

std::vector<QPointF> table_curve(const CalGraphInput& in)
{
    std::vector<QPointF> pts {{in.zero_signal, 0}, {in.signal[0], in.weight[0]}};
    for (std::size_t n = 1; n < 5; ++n)
        if (in.weight[n] != 0)
            pts.emplace_back(in.signal[n], in.weight[n]);
    const QPointF p1 = pts[pts.size() - 2], p2 = pts.back();
    if (p2.x() == p1.x())
        return pts;
    // The last segment is extended to the nominal signal: from (0, 0) and (1, 50) with a nominal
    // signal of 2, the added point is (2, 100).
    const double x = in.nominal_signal;
    const double y = p2.y() + (x - p2.x()) * (p2.y() - p1.y()) / (p2.x() - p1.x());
    if (finite(x, y))
        pts.emplace_back(x, y);
    return pts;
}

std::vector<QPointF> span_line(const CalGraphInput& in)
{
    const double scale = std::pow(10.0, in.decimals);
    if (in.cells) {
        const auto& c = *in.cells;
        if (c.adc_span == c.adc_zero || c.count == 0 || c.adc_span == 0)
            return {};
        const double offset = double(in.zero_counts - c.adc_zero);
        const double x0 = offset * in.nominal_signal / (double(c.count) * double(c.adc_span));
        const double w = in.span_factor == 0
                             ? c.capacity
                             : (double(c.count) * double(c.adc_span) - offset) / in.span_factor / scale;
        if (!finite(x0, w))
            return {};
        return {{x0, 0}, {in.nominal_signal, w}};
    }
    const double span = double(in.factory_fs - in.factory_zero);
    if (span == 0 || in.span_factor == 0)
        return {};
    // With factory counts 0 and 100000, a zero count of 10000, a factor of 9 and one decimal, the
    // line runs from (0.2, 0) to (2, 1000).
    const double x0 = 2.0 * double(in.zero_counts - in.factory_zero) / span;
    const double w = double(in.factory_fs - in.zero_counts) / in.span_factor / scale;
    if (!finite(x0, w))
        return {};
    return {{x0, 0}, {2.0, w}};
}

} // namespace

std::vector<QPointF> cal_graph_points(const CalGraphInput& in)
{
    return in.weight[0] != 0 ? table_curve(in) : span_line(in);
}

} // namespace qv
