/*
 * Moves the analogue output's trims and drives its factory regulation and test over the Link. A
 * TrimAdjust rereads both trims where the profile asks for it, then writes one clamped value; a
 * LargeStepBurst repeats one command code, paced by its timer or by the link falling quiet.
 * AnalogStage is a mode machine: enter_regulation() and start_test() work only from Idle, select()
 * acts by the current mode, and exit() puts a test's range back before it sends the leave and
 * store commands.
 */
#include "weighing/analog_output.h"

#include "model/parameter_model.h"

#include <algorithm>
#include <cmath>

namespace qv {

namespace analog {

// 65530 with +10 gives 65535, so a step shrinks near a limit. At the limit the value comes back
// unchanged, which adjust() takes as nothing to write.
int trim_step(int value, int delta)
{
    return std::clamp(value + delta, 0, 65535);
}

int burst_wait_ms(int baud, bool doubled)
{
    constexpr int kBytes = 11 + 8;
    // Ten bits are counted per byte. At 9600 baud the 19 bytes take 19.8 ms, rounded up to 20, so
    // the wait is 40 ms; at 115200 it is 2, then 4, lifted to 5. A baud of 0 gives the 200 ms
    // limit.
    const int wire = baud > 0 ? int(std::ceil(kBytes * 10 * 1000.0 / baud)) : 200;
    const int ms = std::clamp(2 * wire, 5, 200);
    // Doubled after the clamp, so this wait can reach 400 ms.
    return doubled ? 2 * ms : ms;
}

} // namespace analog

// ---- fine adjustment --------------------------------------------------------------------

TrimAdjust::TrimAdjust(Link& link, ParameterModel& model, const BuildProfile& profile, TrimKind kind, int delta,
                       QObject* parent)
    : Procedure(link, parent), model_(model), profile_(profile), kind_(kind), delta_(delta)
{
    timer_.setSingleShot(true);
}

int TrimAdjust::trim(int code) const
{
    const auto e = model_.voce_di_codice(code);
    const auto v = e ? model_.value(*e) : std::nullopt;
    // An entry missing from the definition, or one without a value, counts as 0. The clamp runs in
    // 64 bits, before the narrowing to int.
    return v ? int(std::clamp<qint64>(v->as_integer(), 0, 65535)) : 0;
}

void TrimAdjust::begin()
{
    // Three steps are the two rereads and the write; without rereads only the write counts.
    set_total(profile_.factory.rereads_trims ? 3 : 1);
    if (profile_.factory.rereads_trims)
        reread(0);
    else
        adjust();
}

void TrimAdjust::reread(int index)
{
    if (index > 1) {
        adjust();
        return;
    }
    // The answer and the timer both carry this number. Whichever comes first makes it stale in
    // reread_done(), so one read cannot move the procedure on twice.
    const quint64 generation = ++generation_;
    reading_ = link().read(index == 0 ? profile_.trim.offset : profile_.trim.full_scale);
    waited_ms_ = 0;
    expect(reading_, [this, index, generation](const Answer&) { reread_done(index, generation); });
    // Both reads share the timer; without this the first read's handler would also run on the
    // second read's timeout.
    disconnect(&timer_, nullptr, this, nullptr);
    connect(&timer_, &QTimer::timeout, this, [this, index, generation] {
        // Still on the link (queued behind others, or being answered): give it
        // more time, within the cap.
        waited_ms_ += timer_.interval();
        // The waits add up to 300, 400 and so on to 2000, where this check fails and the step goes
        // on without the answer.
        if (link().is_open(reading_) && waited_ms_ < kRereadCapMs) {
            timer_.start(std::min(100, kRereadCapMs - waited_ms_));
            return;
        }
        reread_done(index, generation);
    });
    timer_.start(kRereadMs);
}

// Ends one reread, by answer or by timeout. The outcome is not looked at: after a failed read
// adjust() works from the value the model holds.
void TrimAdjust::reread_done(int index, quint64 generation)
{
    if (generation != generation_ || !running())
        return; // this read already went on
    ++generation_;
    timer_.stop();
    advance();
    reread(index + 1);
}

void TrimAdjust::adjust()
{
    const int code = kind_ == TrimKind::Offset ? profile_.trim.offset : profile_.trim.full_scale;
    const int old = trim(code);
    value_ = analog::trim_step(old, delta_);
    // Already at the limit, or a delta of 0: the procedure succeeds with wrote() still false.
    if (value_ == old) {
        advance();
        succeed();
        return;
    }
    RequestContext context;
    if (const auto e = model_.voce_di_codice(code))
        context.changed_entry = *e;
    // Set on sending, so it stays true when the write then fails.
    wrote_ = true;
    expect(link().write(code, QString::number(value_), context), [this](const Answer& a) {
        if (!a.ok()) {
            fail(outcome_text(a), a);
            return;
        }
        advance();
        succeed();
    });
}

// ---- large steps ------------------------------------------------------------------------

LargeStepBurst::LargeStepBurst(Link& link, int code, int wait_ms, QObject* parent)
    : Procedure(link, parent), code_(code), wait_ms_(wait_ms)
{
    timer_.setSingleShot(true);
    connect(&timer_, &QTimer::timeout, this, &LargeStepBurst::send_next);
    connect(&link, &Link::answered, this, [this] {
        // An active timer means a send is being waited out; answers that arrive before the burst
        // starts are ignored.
        if (running() && timer_.isActive() && this->link().unanswered() == 0) {
            timer_.stop();
            send_next();
        }
    });
}

void LargeStepBurst::begin()
{
    sent_ = 0;
    set_total(analog::kBurst);
    send_next();
}

// The count is checked before sending, so the wait after the last send also passes before success.
// A timeout left over from a cancelled burst ends at the first check.
void LargeStepBurst::send_next()
{
    if (!running())
        return;
    if (sent_ >= analog::kBurst) {
        succeed();
        return;
    }
    link().config_command(code_);
    ++sent_;
    advance();
    timer_.start(wait_ms_);
}

// ---- the factory group ------------------------------------------------------------------

AnalogStage::AnalogStage(Link& link, ParameterModel& model, const BuildProfile& profile,
                         std::function<void()> store_pending, QObject* parent)
    : QObject(parent), link_(link), model_(model), profile_(profile), store_pending_(std::move(store_pending))
{
}

void AnalogStage::enter_regulation()
{
    if (mode_ != Mode::Idle)
        return;
    if (store_pending_)
        store_pending_();
    mode_ = Mode::Regulating;
    emit modeChanged(mode_);
    link_.config_command(analog::kEnterRegulation);
    // The stage starts on the voltage range even when the group already shows it.
    select(0, 0);
}

void AnalogStage::start_test(int range_index, int level)
{
    if (mode_ != Mode::Idle)
        return;
    // Kept for exit(): with 3 here the test writes range 2, and exit() writes 3 back.
    saved_range_ = range_index;
    mode_ = Mode::Testing;
    emit modeChanged(mode_);
    // The current ranges (4-20 and 0-20 mA) are tested on the 4-20 mA one.
    select(saved_range_ > 1 ? 1 : 0, level);
}

void AnalogStage::select(int item, int level)
{
    item_ = item == 1 ? 1 : 0;
    switch (mode_) {
    case Mode::Idle: return;
    case Mode::Regulating:
        link_.config_command(item_ == 0 ? analog::kRegulateVoltage : analog::kRegulateCurrent);
        return;
    case Mode::Testing:
        send_level(level);
        write_range(item_ == 0 ? 0 : 2);
        // Replaces the read of an earlier select(), which is destroyed here even if unfinished.
        trims_ = std::make_unique<TrimRead>(link_, profile_);
        trims_->start();
        return;
    }
}

void AnalogStage::send_level(int level)
{
    level = std::clamp(level, 0, 100);
    link_.command(quint32(level), analog::kTestLevel);
    // Reports the clamped level, the one that was sent.
    emit levelSent(level);
}

RequestId AnalogStage::step(int code)
{
    return link_.config_command(code);
}

void AnalogStage::exit()
{
    if (mode_ == Mode::Idle)
        return;
    // Must come before mode_ is reset and before the store command, or the test's range would be
    // the one stored.
    if (mode_ == Mode::Testing)
        write_range(saved_range_);
    mode_ = Mode::Idle;
    emit modeChanged(mode_);
    link_.config_command(analog::kLeaveRegulation);
    link_.config_command(profile_.store_config_command);
}

void AnalogStage::write_range(int index)
{
    const int code = profile_.factory.analog_range;
    const auto e = model_.voce_di_codice(code);
    const auto now = e ? model_.value(*e) : std::nullopt;
    // No write when the model already holds this range; an unknown value is written.
    if (now && now->as_integer() == index)
        return;
    RequestContext context;
    if (e)
        context.changed_entry = *e;
    link_.write(code, QString::number(index), context);
}

} // namespace qv
