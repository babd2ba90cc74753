#pragma once
// The factory calibration of the measuring input (its converter counts at
// 0 and 2 mV/V, the supply reading, the touch screen) and the instrument
// reset of the factory page. Headless: the page paints and asks.

#include "builds/profile.h"
#include "weighing/procedure.h"

#include <functional>

namespace qv {

namespace factory {

inline constexpr int kInputZero = 145;
inline constexpr int kInputFullScale = 146;
inline constexpr int kSupply = 144;
inline constexpr int kTouch = 159;
// Extra time the instrument takes to answer each reset command.
inline constexpr int kResetAnswerMs = 3000;
// The multi-cell instrument's zero settles before the configuration is read.
inline constexpr int kZeroSettleMs = 200;

// The cell selector of the multi-cell instrument: 0 is the whole input.
int next_cell(int selected, int cells);
int previous_cell(int selected);
// A selection that the number of cells no longer has comes back to the last cell.
int cell_within(int selected, int cells);
// `word` and the number ("Cell 3"), or nothing for the whole input.
QString cell_caption(int selected, const QString& word = QStringLiteral("Cell"));

} // namespace factory

// One calibration button: its command, then (but for the touch screen) the
// configuration stored and read again. The button's mark is earned by the
// command's own acknowledgement only: a store answered after a refused
// command proves nothing about the calibration.
class InputCalibration : public Procedure {
    Q_OBJECT
public:
    enum class Point { Zero, FullScale, Supply, Touch };
    // `cell`: the multi-cell instrument's cell (0: the whole input);
    // `read_configuration`: queues the configuration read.
    InputCalibration(Link& link, const BuildProfile& profile, Point point, int cell,
                     std::function<void()> read_configuration, QObject* parent = nullptr);

    int command() const { return command_; }
    bool command_acknowledged() const { return acknowledged_; }

signals:
    // The instrument acknowledged the calibration command itself.
    void commandAcknowledged();

protected:
    void begin() override;
    QString name() const override { return QStringLiteral("Taratura ingresso"); }

private:
    void finish(const Answer& command);

    const BuildProfile& profile_;
    Point point_;
    int command_;
    std::function<void()> read_configuration_;
    bool acknowledged_ = false;
    Answer command_answer_;
};

// The instrument reset: both commands, each given the instrument's extra
// answer time; it succeeded only when both were acknowledged.
class InstrumentReset : public Procedure {
    Q_OBJECT
public:
    InstrumentReset(Link& link, const BuildProfile& profile, QObject* parent = nullptr);

protected:
    void begin() override;
    QString name() const override { return QStringLiteral("Reset strumento"); }

private:
    const BuildProfile& profile_;
};

} // namespace qv
