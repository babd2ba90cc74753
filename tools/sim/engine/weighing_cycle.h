#pragma once
// A gentle weighing cycle for demonstrations and training: the control lines
// an operator would type, spread over one period that repeats. The platform
// is empty, a load is placed and settles (unstable, then stable), a second
// load joins it, everything is taken off; the inputs and the instrument's
// own outputs change now and then. So every live control of a configurator
// moves without anybody at the keyboard.

#include <QElapsedTimer>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <optional>
#include <vector>

namespace qv::sim {

class WeighingCycle {
public:
    static constexpr int kDefaultPeriodMs = 30000;

    // Loads are fractions of `capacity` (weight units), the whole cycle
    // lasts `period_ms`.
    explicit WeighingCycle(double capacity, int period_ms = kDefaultPeriodMs);

    // The lines due in [from_ms, to_ms) since the cycle began; times past
    // one period wrap round, so a caller just passes its clock.
    QStringList lines_between(qint64 from_ms, qint64 to_ms) const;

    int period_ms() const { return period_ms_; }

private:
    struct Step {
        int at_ms;
        QString line;
    };
    std::vector<Step> steps_;
    int period_ms_;
};

class SimulatedInstrument;

// Plays the cycle into an instrument on the caller's event loop, as if its
// lines were typed on the control input. Each start begins the cycle anew,
// with the capacity the instrument holds then (it may have been calibrated).
class CyclePlayer {
public:
    CyclePlayer(SimulatedInstrument& sim, int period_ms = WeighingCycle::kDefaultPeriodMs);
    void start();
    void stop();

private:
    void play();

    SimulatedInstrument& sim_;
    int period_ms_;
    std::optional<WeighingCycle> cycle_;
    QElapsedTimer clock_;
    qint64 played_ms_ = 0;
    QTimer timer_;
};

} // namespace qv::sim
