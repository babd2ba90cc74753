/*
 * Walks a multi-cell scale through its balancing as a small state machine over the link. set()
 * sends the sample weight and moves from Ready to Loading. load() then handles one cell per call:
 * it sends the command, reads the result back and lets that result choose the next cell or end in
 * Finished. close() returns to Ready. await() gives each of these requests a bounded wait, and
 * busy_ stops zero(), set(), load() and read_factors() from starting another step while events are
 * still being handled.
 */
#include "weighing/balancing.h"

#include "builds/c/codes_c.h"
#include "link/configurator_state.h"
#include "model/numbers.h"
#include "model/parameter_model.h"
#include "weighing/calibration.h"
#include "weighing/held_value.h"

#include <cmath>

namespace qv {

namespace {

// The instrument takes its time over a balanced cell; the waits are bounded
// all the same, so a silent instrument never holds the window.
constexpr int kResultAnswerMs = 2000;
constexpr int kCommandWaitMs = 10000;
constexpr int kResultWaitMs = 12000;
constexpr int kFactorWaitMs = 3000;

// A factor travels in one register of ten-thousandths.
constexpr double kFactorMost = 6.5535;
// A smaller factor is raised to this value, while one above kFactorMost is refused.
constexpr double kFactorLeast = 0.1;

} // namespace

Balancing::Balancing(Link& link, ParameterModel& model, ConfiguratorState& state, std::function<LiveData()> live,
                     std::function<int()> cells, QObject* parent)
    : QObject(parent), link_(link), model_(model), state_(state), live_(std::move(live)), cells_(std::move(cells)),
      stable_(link, [this] {
          // The status bit of value 2 stands for a stable weight; a status not yet received counts
          // as unstable.
          const LiveData d = live_();
          return d.status[0] && (*d.status[0] & 2) != 0;
      })
{
}

bool Balancing::stable() const
{
    return stable_.stable();
}

std::optional<QString> Balancing::sample_text(const QString& text) const
{
    const auto n = normalise(text, model_.decimali(0));
    if (!n)
        return std::nullopt;
    return n->text;
}

bool Balancing::zero()
{
    // Nothing is sent while another step is waiting, yet the answer is true, because false is kept
    // for an unstable weight.
    if (busy_)
        return true;
    if (!stable())
        return false;
    link_.command(0, state_.profile().balancing.zero_command);
    for (int c = 0; c < 8; ++c)
        link_.read(codes_c::CELL_ZERO1 + c);
    state_.mark_setup_unstored();
    stable_.mark_change();
    return true;
}

std::optional<QString> Balancing::set(const QString& sample, double full_scale)
{
    if (busy_)
        return std::nullopt;
    const int decimals = model_.decimali(0);
    auto n = normalise(sample, decimals);
    if (!n || n->integer <= 0)
        return std::nullopt;
    // With one decimal and a full scale of 30, a sample of 50 becomes "30.0" and 300 is sent. The
    // test for a weight above 0 is repeated afterwards because the full scale itself may be 0.
    if (real_or_zero(n->text) > full_scale)
        n = normalise(QString::number(full_scale, 'f', 6), decimals);
    if (!n || n->integer <= 0)
        return std::nullopt;
    link_.command(quint32(n->integer), state_.profile().balancing.start_command);
    phase_ = Phase::Loading;
    cell_ = 1;
    return n->text;
}

// Picks the one answer with this id out of all those the link reports. The lambda writes to locals
// by reference, so guard, destroyed on return, must cut the connection: a late answer would
// otherwise write to variables that are gone. The result is empty when the time runs out or the
// request was no longer open.
std::optional<Answer> Balancing::await(RequestId id, int ms, int code, std::optional<double>* value)
{
    std::optional<Answer> got;
    QObject guard;
    // The value as this very answer brought it: a later poll may bring another.
    connect(&link_, &Link::answered, &guard, [this, &got, id, code, value](const Answer& a) {
        if (a.id != id)
            return;
        got = a;
        if (value && a.ok())
            *value = held(code);
    });
    if (link_.is_open(id))
        link_.wait_answered(id, ms);
    return got;
}

Balancing::Load Balancing::load()
{
    Load out;
    out.cell = cell_;
    if (busy_ || phase_ != Phase::Loading)
        return out;
    if (!stable()) {
        out.outcome = LoadOutcome::NotStable;
        return out;
    }
    busy_ = true;
    const int n = cell_;
    const auto command = await(link_.command_tried_twice(quint32(n), state_.profile().balancing.cell_command), kCommandWaitMs);
    std::optional<Answer> result;
    std::optional<double> r_value;
    if (command && command->ok() && !link_.shutdown_begun()) {
        link_.set_extra_answer_time(kResultAnswerMs);
        result = await(link_.read(codes_c::WGT_ALARM), kResultWaitMs, codes_c::WGT_ALARM, &r_value);
    }
    busy_ = false;
    stable_.mark_change();
    // The waits ended with the link: whatever the instrument did is not known.
    if (link_.shutdown_begun()) {
        out.outcome = LoadOutcome::Ended;
        return out;
    }
    if (!command || !command->ok() || !result || !result->ok())
        return out; // no answer: "Load" stays for the same cell

    if (r_value)
        out.result = qint64(std::llround(*r_value));
    const int cells = cells_();
    // An answer that brought no value counts as a failed balancing. With 4 cells and cell 2 asked
    // for, a result of 2 moves on to cell 3, 1 asks for cell 2 again and 3 asks for cell 4, while
    // 4 fails because there is no cell 5. Equality is tested first so that the last cell's own
    // number finishes the procedure.
    const qint64 r = out.result.value_or(kBalancingFailed);
    if (r == n) {
        out.outcome = LoadOutcome::Loaded;
        if (n < cells)
            cell_ = n + 1;
        else
            phase_ = Phase::Finished;
    } else if (r == kBalancingFailed || r < 1 || r + 1 > cells) {
        // The next cell must be one the scale has.
        out.outcome = LoadOutcome::Failed;
    } else {
        out.outcome = LoadOutcome::NotLoaded;
        cell_ = int(r) + 1;
    }
    return out;
}

std::array<std::optional<double>, 8> Balancing::read_factors()
{
    std::array<std::optional<double>, 8> out;
    if (busy_)
        return out;
    busy_ = true;
    const int cells = cells_();
    for (int i = 0; i < 8 && i < cells; ++i) {
        const int code = codes_c::CELL_FACTOR1 + i;
        await(link_.read(code), kFactorWaitMs);
        // What the instrument holds now, or the last value received.
        if (const auto f = held(code))
            out[std::size_t(i)] = std::round(*f * 10000.0) / 10000.0;
    }
    busy_ = false;
    return out;
}

void Balancing::close()
{
    link_.read(codes_c::CAL_SPAN);
    phase_ = Phase::Ready;
    cell_ = 1;
}

std::optional<double> Balancing::held(int code) const
{
    return held_number(model_, code);
}

FactorEntry Balancing::factor_entry(const QString& text)
{
    FactorEntry out;
    const auto x = parse_real(text);
    const QString shown = x ? QString::number(*x, 'f', 4) : QString();
    const double rounded = real_or_zero(shown);
    // Both limits are tested on the four-decimal value, so the factor sent is the one shown:
    // 6.55354 becomes 6.5535 and passes, 6.5536 is refused, and 0.05 comes back as 0.1000.
    if (shown.isEmpty() || rounded > kFactorMost) {
        out.refused = text;
        return out;
    }
    if (rounded < kFactorLeast) {
        out.shown = QString::number(kFactorLeast, 'f', 4);
        out.factor = kFactorLeast;
        return out;
    }
    out.shown = shown;
    out.factor = rounded;
    return out;
}

} // namespace qv
