/*
 * Derives the live texts of a multi-cell input from one set of readings. refresh() sums over the
 * cells, takes their means from cell_means(), stores each cell's weight and has cell_text() format
 * it for the chosen view, then works out the points and signal of the whole input. The weights,
 * the signal and the fault flag outlive a call, so a reading without a scale keeps the earlier
 * values.
 */
#include "weighing/cells_block.h"

#include "weighing/cell_means.h"

#include <QLocale>

#include <cmath>

namespace qv {

namespace {

QString fixed(double x, int decimals)
{
    return QString::number(x, 'f', std::clamp(decimals, 0, 6));
}

QString cell_head(int i)
{
    return QStringLiteral("C%1: ").arg(i + 1);
}

// A signal in 1/10000 mV/V as shown.
QString signal_text(qint64 s)
{
    return fixed(double(s) / 10000.0, 4);
}

} // namespace

// The supply needs no cells and is set before the early returns, which leave the other texts
// absent and the stored state untouched.
CellsShown CellsBlock::refresh(const CellInputs& in)
{
    CellsShown out;
    if (in.supply)
        out.supply = fixed(double(*in.supply) / 10.0, 1) + QStringLiteral(" V");
    // Without a number of cells there are no means to take and nothing to divide by.
    if (!valid_cells(in.cells))
        return out;
    const int n = in.cells;
    const std::size_t un = std::size_t(n);

    std::array<qint64, kMaxCells> full {};
    qint64 zero_sum = 0;
    double count_sum = 0, factor_sum = 0;
    qint64 net_total = 0;
    for (std::size_t i = 0; i < un; ++i) {
        // cell_means() expects the absolute count at full scale, while the inputs hold the span,
        // so the zero is added back.
        full[i] = in.factory_zero[i] + in.factory_span[i];
        zero_sum += in.factory_zero[i];
        count_sum += double(in.live_count[i]);
        factor_sum += in.factor[i];
        net_total += in.live_count[i] - in.calibrated_zero[i];
    }
    const auto means = cell_means(n, in.factory_zero, full, in.sensitivity);
    if (!means)
        return out;
    const double mean_factor = factor_sum / n;

    bool fault = false;
    // With no span factor no cell is shown and the stored weights stay as they were.
    if (in.span_factor != 0) {
        out.visible = n;
        for (std::size_t i = 0; i < un; ++i) {
            const double counts = double(in.live_count[i] - in.calibrated_zero[i]);
            // A single cell has nothing to be balanced against, so its factor is left out. The
            // weight must be stored before cell_text() runs, because the weight view reads it from
            // there.
            cell_weight_[i] = n == 1 ? counts / in.span_factor : counts * in.factor[i] / in.span_factor;
            out.text[i] = cell_text(in, int(i), net_total, mean_factor, means->sensitivity, fault);
        }
    }

    const double points = double(net_total) * means->sensitivity / 2.0 + double(zero_sum) / n;
    if (std::isfinite(points)) {
        out.points = QString::number(qint64(std::trunc(points)));
    }
    // A mean span of zero gives no scale: the signal stays as it was.
    if (const auto s = input_signal(*means, count_sum / n))
        signal_ = s;
    if (signal_)
        out.signal = signal_text(*signal_);

    const int k = in.selected_cell;
    if (k >= 1 && k <= kMaxCells) {
        const std::size_t c = std::size_t(k - 1);
        qint64 s = 0;
        // A cell without a span shows 0.0000. With a span of 800000, 400000 counts above zero give
        // 2 * 400000 / 80 = 10000, shown as 1.0000.
        if (in.factory_span[c] != 0)
            s = qint64(std::nearbyint(2.0 * double(in.live_count[c] - in.factory_zero[c]) /
                                      (double(in.factory_span[c]) / 10000.0)));
        out.selected_signal = signal_text(s);
        out.selected_points = QString::number(in.live_count[c]);
    } else {
        // Any selection outside 1 to 8 shows the whole input.
        out.selected_signal = out.signal;
        out.selected_points = out.points;
    }

    // Only the change from no fault to fault is logged. A refresh without a fault rearms it.
    if (fault && !faulted_)
        out.log_line = QStringLiteral("Errore: Aggiornamento Pannello varie (Division by zero)");
    faulted_ = fault;
    return out;
}

// Sets the fault flag when a divisor is zero but never clears it, so one bad cell marks the whole
// refresh.
QString CellsBlock::cell_text(const CellInputs& in, int i, qint64 net_total, double mean_factor,
                              double mean_sensitivity, bool& fault)
{
    const std::size_t c = std::size_t(i);
    const double scale = std::pow(10.0, in.decimals);
    const QString none = cell_head(i) + QStringLiteral("-----");
    switch (in.view) {
    case 2: {
        // Below twenty divisions the shares say nothing.
        const double total = in.total ? QLocale::c().toDouble(fixed(double(*in.total) / scale, in.decimals)) : 0.0;
        // The total is rounded to its displayed decimals first, so the limit acts on the number
        // the user sees. With a division of 1, a total of 20 still gives "0 %". An absent total
        // counts as 0.
        if (20.0 * in.division >= total)
            return cell_head(i) + QStringLiteral("0 %");
        const double divisor = double(net_total) * mean_factor;
        if (divisor == 0) {
            fault = true;
            return none;
        }
        // With equal factors, a cell carrying 250 of 1000 net counts shows 25.0 %.
        const double p = double(in.live_count[c] - in.calibrated_zero[c]) * in.factor[c] * 100.0 / divisor;
        return cell_head(i) + fixed(p, 1) + QStringLiteral(" %");
    }
    case 3: {
        if (in.factory_span[c] == 0) {
            fault = true;
            return none;
        }
        // Measured from the factory zero, not the calibrated one, so the signal includes the dead
        // load.
        const double s =
            double(in.live_count[c] - in.factory_zero[c]) * in.factor[c] * mean_sensitivity / double(in.factory_span[c]);
        return cell_head(i) + fixed(s, 4) + QStringLiteral(" mV/V");
    }
    default: {
        const QString shown = fixed(cell_weight_[c] / scale, in.decimals);
        // Compares the rounded value with the cell's equal part of full scale plus 9: at 1000 over
        // 4 cells, anything above 259 shows the overload marks.
        if (QLocale::c().toDouble(shown) > in.full_scale / in.cells + 9)
            return cell_head(i) + QStringLiteral("^^^^^");
        return cell_head(i) + shown + u' ' + in.unit;
    }
    }
}

} // namespace qv
