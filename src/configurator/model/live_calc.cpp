/*
 * Turns instrument readings and edit texts into the values a live panel shows. The analog estimate
 * and the signal conversion keep nothing between calls and return nothing when they have no usable
 * input. The weight display and the touch keys carry state, a blink start and four baselines, so
 * each needs one lasting object that is called again with every new reading.
 */
#include "model/live_calc.h"

#include <QLocale>
#include <cmath>

namespace qv {

std::optional<qint64> integer_of_edit(const QString& text)
{
    QString digits = text.trimmed();
    digits.remove(QLatin1Char('.'));
    bool ok = false;
    const qint64 v = QLocale::c().toLongLong(digits, &ok);
    return ok ? std::optional<qint64>(v) : std::nullopt;
}

QString AnalogEstimate::text() const
{
    return QLocale::c().toString(hundredths / 100.0, 'f', 2) + QLatin1Char(' ') + unit;
}

std::optional<AnalogEstimate> analog_estimate(const AnalogInputs& in)
{
    const auto fs_text = integer_of_edit(in.full_scale_edit);
    const auto zero = integer_of_edit(in.zero_edit);
    if (!fs_text || !zero)
        return std::nullopt;
    const qint64 fs = *fs_text == 0 ? 1 : *fs_text; // never a division by zero

    AnalogEstimate out;
    qint64 a = 0;
    if (in.test_active) {
        a = qint64(std::trunc(double(fs) / 100.0 * in.test_position));
    } else if (in.sums_channels) {
        // Each net is brought to the decimals of the total before adding: a net1 of 125 with one
        // decimal becomes 1250 for a total with two.
        a = *zero + qint64(std::trunc(double(in.net1) * std::pow(10.0, in.decimals_total - in.decimals1))) +
            qint64(std::trunc(double(in.net2) * std::pow(10.0, in.decimals_total - in.decimals2)));
    } else {
        a = *zero + in.net1;
    }
    if (double(a) > 1.1 * double(fs))
        a = qint64(std::trunc(1.1 * double(fs)));
    // Output mode 2 may go down to -1.01 of full scale, the other modes only to -0.02: at a full
    // scale of 1000 they stop at -20.
    if (a < 0) {
        if (in.mirrors_positive_bipolar && in.output_mode == 3)
            a = -a;
        else if (in.output_mode == 2)
            a = std::max(a, qint64(std::trunc(-1.01 * double(fs))));
        else
            a = std::max(a, qint64(std::trunc(-0.02 * double(fs))));
    }
    if (in.within_full_scale) {
        a = std::min(a, fs);
        a = std::max(a, in.output_mode == 2 ? -fs : qint64(0));
    }
    out.a = a;
    const double share = 100.0 * double(a) / double(fs);
    switch (in.range) {
    case 0: out.unit = QStringLiteral("V"); out.hundredths = qint64(std::trunc(share * 10)); break;
    case 1: out.unit = QStringLiteral("V"); out.hundredths = qint64(std::trunc(share * 5)); break;
    // A share of 50 gives 50 * 16 + 400 = 1200, shown as 12.00 mA.
    case 2: out.unit = QStringLiteral("mA"); out.hundredths = qint64(std::trunc(share * 16 + 400)); break;
    default: out.unit = QStringLiteral("mA"); out.hundredths = qint64(std::trunc(share * 20)); break;
    }
    if (out.unit == QLatin1String("mA") && out.hundredths < -28)
        out.hundredths = -28;
    return out;
}

// With factory points 0 and 10000, 5000 points give 10000, which is 1 mV/V.
std::optional<qint64> signal_mvv_10000(qint64 points, qint64 zero_points, qint64 fs_points)
{
    if (fs_points == zero_points)
        return std::nullopt;
    // The calibrated span is 2 mV/V.
    return qint64(std::trunc((2.0 * double(points) - 2.0 * double(zero_points)) /
                             (double(fs_points - zero_points) / 10000.0)));
}

QString WeightDisplay::text(int status, qint64 net, int decimals, qint64 now_ms)
{
    if (status & 0x10)
        return QStringLiteral("______");
    if (status & 0x20)
        return QStringLiteral("^^^^^^");
    if (status & 0x40)
        return QStringLiteral(" O-L ");
    if ((status & 0x80) && now_ms - blink_start_ms_ < 500)
        return QStringLiteral("No CAL");
    // The restart takes effect on the next call, so the weight is still shown in this one. The
    // early returns above leave the blink phase as it was.
    if (now_ms - blink_start_ms_ > 1000)
        blink_start_ms_ = now_ms;
    const int d = std::clamp(decimals, 0, 4);
    return QLocale::c().toString(double(net) / std::pow(10.0, d), 'f', d);
}

std::array<int, 4> TouchKeys::update(const std::array<int, 4>& readings)
{
    std::array<int, 4> bars {};
    for (std::size_t k = 0; k < 4; ++k) {
        const int r = readings[k];
        // A reading over four times the baseline also replaces it, so the first positive reading
        // after the initial 0 gives a bar of 0. From a baseline of 100, a reading of 150 gives a
        // bar of 50 and moves the baseline to 101.
        if (baseline_[k] > r || 4 * baseline_[k] < r)
            baseline_[k] = r;
        bars[k] = r - baseline_[k];
        if (r - baseline_[k] > 0 && r - baseline_[k] < 200)
            ++baseline_[k];
    }
    return bars;
}

} // namespace qv
