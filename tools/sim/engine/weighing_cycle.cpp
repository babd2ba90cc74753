#include "weighing_cycle.h"

#include "simulated_instrument.h"

#include <QLocale>

#include <algorithm>
#include <cmath>

namespace qv::sim {

namespace {

// One cycle in thousandths of the period. A load does not land at once: it
// overshoots and swings for a moment, with the stable bit held off, as on a
// real platform.
struct Phase {
    int at;            // thousandths of the period
    const char* what;  // control word
    double fraction;   // of the capacity for loads; the argument otherwise
};
constexpr Phase kPhases[] = {
    {0, "unstable", 0},   {0, "load", 0},         {0, "load2", 0},        {0, "inputs", 0},   {0, "outputs", 0},
    // The first load is placed.
    {100, "unstable", 1}, {100, "load", 0.36},   {100, "load2", 0.22},
    {130, "load", 0.27},  {160, "load", 0.315},  {160, "load2", 0.18},   {190, "load", 0.30},
    {220, "unstable", 0}, {300, "inputs", 1},
    // A second load joins it; the instrument's first output follows.
    {420, "unstable", 1}, {420, "load", 0.62},   {420, "load2", 0.40},
    {450, "load", 0.53},  {480, "load", 0.565},  {480, "load2", 0.35},   {510, "load", 0.55},
    {540, "unstable", 0}, {540, "outputs", 1},   {620, "inputs", 3},     {700, "inputs", 2},
    // Unloaded again.
    {780, "unstable", 1}, {780, "load", 0.05},   {780, "load2", 0.03},   {810, "load", 0},
    {810, "load2", 0},    {840, "unstable", 0},  {840, "outputs", 0},    {900, "inputs", 0},
};

QString line_of(const Phase& p, double capacity)
{
    const QString word = QString::fromLatin1(p.what);
    if (word == QLatin1String("unstable"))
        return word + (p.fraction != 0 ? QStringLiteral(" on") : QStringLiteral(" off"));
    if (word.startsWith(QLatin1String("load")))
        return word + u' ' + QLocale::c().toString(std::round(p.fraction * capacity), 'f', 0);
    return word + u' ' + QString::number(int(p.fraction));
}

} // namespace

WeighingCycle::WeighingCycle(double capacity, int period_ms)
    : period_ms_(std::max(1000, period_ms))
{
    const double cap = capacity > 0 ? capacity : 10000;
    for (const Phase& p : kPhases)
        steps_.push_back({int(qint64(p.at) * period_ms_ / 1000), line_of(p, cap)});
}

QStringList WeighingCycle::lines_between(qint64 from_ms, qint64 to_ms) const
{
    QStringList out;
    if (from_ms < 0 || to_ms <= from_ms)
        return out;
    // Whole periods are replayed only once: a caller that fell far behind
    // needs the present state, not every swing it missed.
    if (to_ms - from_ms > period_ms_)
        from_ms = to_ms - period_ms_;
    for (qint64 base = from_ms / period_ms_ * period_ms_; base < to_ms; base += period_ms_)
        for (const Step& s : steps_) {
            const qint64 at = base + s.at_ms;
            if (at >= from_ms && at < to_ms)
                out << s.line;
        }
    return out;
}

namespace {
// The load cell's capacity as the instrument holds it; 10000 without one.
double capacity_of(SimulatedInstrument& sim)
{
    for (const char* name : {"get CAL_CAPAC", "get CAL_CAPAC1"}) {
        bool ok = false;
        const double v = QLocale::c().toDouble(sim.control(QString::fromLatin1(name)), &ok);
        if (ok && v > 0)
            return v;
    }
    return 10000;
}
} // namespace

CyclePlayer::CyclePlayer(SimulatedInstrument& sim, int period_ms) : sim_(sim), period_ms_(period_ms)
{
    timer_.setInterval(100);
    QObject::connect(&timer_, &QTimer::timeout, [this] { play(); });
}

void CyclePlayer::start()
{
    cycle_.emplace(capacity_of(sim_), period_ms_);
    clock_.start();
    played_ms_ = 0;
    play();
    timer_.start();
}

void CyclePlayer::stop()
{
    timer_.stop();
}

void CyclePlayer::play()
{
    const qint64 now = clock_.elapsed() + 1; // the lines at 0 on the first turn
    for (const QString& line : cycle_->lines_between(played_ms_, now))
        sim_.control(line);
    played_ms_ = now;
}

} // namespace qv::sim
