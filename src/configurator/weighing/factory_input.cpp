/*
 * Runs the input calibration and the instrument reset as queued commands whose answers are awaited
 * in order, and keeps the small arithmetic of the cell selector. A calibration picks its command
 * code once, at construction, from the point, the cell and the build profile. Except for the touch
 * screen, it queues the store right behind the command and then has the configuration read. Its
 * result still comes from the command's own answer, which is kept until those later steps are
 * over.
 */
#include "weighing/factory_input.h"

#include <QTimer>

#include <algorithm>

namespace qv {

namespace factory {

// The upper bound is included because 0 stands for the whole input: four cells give the selections
// 0 to 4, and 4 stays at 4.
int next_cell(int selected, int cells)
{
    return selected < cells ? selected + 1 : selected;
}

int previous_cell(int selected)
{
    return selected > 0 ? selected - 1 : 0;
}

int cell_within(int selected, int cells)
{
    // `cells` must not be negative, as std::clamp needs its lower bound not to exceed the upper
    // one.
    return std::clamp(selected, 0, cells);
}

QString cell_caption(int selected, const QString& word)
{
    return selected > 0 ? word + QLatin1Char(' ') + QString::number(selected) : QString();
}

} // namespace factory

namespace {

// Cell codes run on from the profile's first one: if that were 100, cell 3 would give 102. A
// negative cell_zero_first turns cell codes off for full scale as well, and Supply and Touch
// ignore the cell.
int command_of(const BuildProfile& p, InputCalibration::Point point, int cell)
{
    const bool cells = p.factory.cell_zero_first >= 0 && cell > 0;
    switch (point) {
    case InputCalibration::Point::Zero: return cells ? p.factory.cell_zero_first + cell - 1 : factory::kInputZero;
    case InputCalibration::Point::FullScale: return cells ? p.factory.cell_fs_first + cell - 1 : factory::kInputFullScale;
    case InputCalibration::Point::Supply: return factory::kSupply;
    case InputCalibration::Point::Touch: return factory::kTouch;
    }
    return -1;
}

} // namespace

InputCalibration::InputCalibration(Link& link, const BuildProfile& profile, Point point, int cell,
                                   std::function<void()> read_configuration, QObject* parent)
    : Procedure(link, parent), profile_(profile), point_(point), command_(command_of(profile, point, cell)),
      read_configuration_(std::move(read_configuration))
{
}

void InputCalibration::begin()
{
    acknowledged_ = false;
    const RequestId command = track(link().config_command(command_));
    if (point_ == Point::Touch) {
        set_total(1);
        // The touch screen has no store or read, so finish() does the acknowledging that the other
        // points do below.
        expect(command, [this](const Answer& a) { finish(a); });
        return;
    }
    // Queued together, as the instrument expects them: the store follows the
    // calibration at once, and the read follows the store.
    const RequestId store = track(link().config_command(profile_.store_config_command));
    set_total(3);
    expect(command, [this, store](const Answer& a) {
        // Kept because success or failure is reported only after the store and the read.
        command_answer_ = a;
        if (a.ok()) {
            acknowledged_ = true;
            emit commandAcknowledged();
        }
        advance();
        expect(store, [this](const Answer&) {
            advance();
            const bool settle = profile_.factory.waits_after_zero && point_ == Point::Zero;
            // Even a zero delay goes through the event loop, so the read is queued after this
            // answer's handler has returned. The procedure may be stopped during the wait, hence
            // the check inside.
            QTimer::singleShot(settle ? factory::kZeroSettleMs : 0, this, [this] {
                if (!running())
                    return;
                if (read_configuration_)
                    read_configuration_();
                finish(command_answer_);
            });
        });
    });
}

// Counts the last step, 1 of 1 for the touch screen and 3 of 3 otherwise, then ends the procedure.
// acknowledged_ is set before the signal so that a slot asking command_acknowledged() gets true.
void InputCalibration::finish(const Answer& command)
{
    if (command.ok() && point_ == Point::Touch) {
        acknowledged_ = true;
        emit commandAcknowledged();
    }
    advance();
    if (command.ok())
        succeed();
    else
        fail(outcome_text(command), command);
}

InstrumentReset::InstrumentReset(Link& link, const BuildProfile& profile, QObject* parent)
    : Procedure(link, parent), profile_(profile)
{
}

void InstrumentReset::begin()
{
    // Both commands are handed to the link before either answer is awaited.
    const auto codes = profile_.factory.reset;
    const std::vector<RequestId> sent {link().config_command(codes[0], factory::kResetAnswerMs),
                                       link().config_command(codes[1], factory::kResetAnswerMs)};
    set_total(2);
    await_in_turn(sent, [this] { succeed(QStringLiteral("Instrument have been Reset successfully!")); });
}

} // namespace qv
