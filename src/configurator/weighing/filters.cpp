/*
 * Applies the filter page's choices to the instrument through the link. A choice is checked for a
 * stable weight, written only if it differs from the value held in the model, and then read back
 * whether it was accepted or refused. If that read gets no answer or cannot go out, a restore
 * signal carries the held value back to the page. Manual values take a shorter path, with no
 * stability check and no read of their own.
 */
#include "weighing/filters.h"

#include "link/configurator_state.h"
#include "link/link.h"
#include "model/app_log.h"
#include "model/numbers.h"
#include "model/parameter_model.h"

#include <cmath>

namespace qv {

std::optional<FilterShow> filter_show(std::span<const FilterPreset, 10> table, int index)
{
    // Row 0 is the manual one. Its preset is handed over too, so the caller has to look at
    // `manual` before using the values.
    if (index < 0 || index >= int(table.size()))
        return std::nullopt;
    return FilterShow {index == 0, table[std::size_t(index)]};
}

// Stability is bit 1 (mask 2) of the first channel's status; a missing status counts as not
// stable. The lambda reaches live_ through `this`, so live_ stays declared before stable_.
Filters::Filters(Link& link, ParameterModel& model, ConfiguratorState& state, std::function<LiveData()> live,
                 QObject* parent)
    : QObject(parent), link_(link), model_(model), state_(state), profile_(state.profile()), live_(std::move(live)),
      stable_(link, [this] {
          const auto s = live_().status[0];
          return s && (*s & 2) != 0;
      })
{
}

std::span<const FilterPreset, 10> Filters::table() const
{
    return profile_.filter_presets(state_.model_prefix, state_.version.program_number);
}

bool Filters::rate_locked() const
{
    return profile_.filter_rate_locked(state_.model_prefix, state_.version.program_number);
}

bool Filters::stable_now()
{
    // Offline work skips the stability check unless the profile asks for it there too.
    if (state_.offline_mode && !profile_.filter_needs_stability_offline)
        return true;
    return stable_.stable();
}

std::optional<qint64> Filters::stored(int code) const
{
    const auto e = model_.voce_di_codice(code);
    return e ? model_.held_integer(*e) : std::nullopt;
}

std::optional<int> Filters::stored_factor() const
{
    const auto n = stored(profile_.filter.factor);
    return n ? std::optional<int>(int(*n)) : std::nullopt;
}

// A value that is not held counts as changed and is written. Holding 3 and choosing 3 sends
// nothing.
void Filters::write_if_changed(int code, qint64 value)
{
    const auto old = stored(code);
    if (old && *old == value)
        return;
    RequestContext context;
    if (const auto e = model_.voce_di_codice(code))
        context.changed_entry = *e;
    link_.write(code, QString::number(value), context);
}

// `filter` selects which of the two restore signals is sent. The connection sits in a shared
// pointer because the lambda must disconnect itself, yet the handle exists only once connect() has
// returned.
void Filters::read_or_restore(int code, bool filter)
{
    const RequestId id = link_.read(code);
    // A read that cannot go out would leave the box showing a choice the
    // instrument never took: put it back from the store at once.
    auto connection = std::make_shared<QMetaObject::Connection>();
    *connection = connect(&link_, &Link::answered, this, [this, id, code, filter, connection](const Answer& a) {
        // The link announces the answers to other requests through the same signal; those must not
        // end this wait.
        if (a.id != id)
            return;
        disconnect(*connection);
        // Other outcomes send no signal from here, and neither does a parameter without a held
        // value.
        if (a.outcome == Outcome::Offline || a.outcome == Outcome::QueueFull || a.outcome == Outcome::Invalid ||
            a.outcome == Outcome::NoAnswer)
            if (const auto n = stored(code)) {
                if (filter)
                    emit restoreFilter(int(*n));
                else
                    emit restoreRate(int(*n));
            }
    });
}

CalStep Filters::choose_filter(int index)
{
    if (!stable_now()) {
        // The read is sent on refusal as well, since the box already shows the choice that was not
        // written.
        read_or_restore(profile_.filter.factor, true);
        return CalStep::refused(kNotStable);
    }
    write_if_changed(profile_.filter.factor, index);
    read_or_restore(profile_.filter.factor, true);
    return CalStep::ok();
}

CalStep Filters::choose_rate(int index)
{
    CalStep step = CalStep::ok();
    // The lock is tested before stability, so a locked rate is refused with a null message, which
    // callers must be ready for, and never with kNotStable.
    if (rate_locked())
        step = CalStep::refused(nullptr);
    else if (stable_now())
        write_if_changed(profile_.filter.rate, index);
    else
        step = CalStep::refused(kNotStable);
    read_or_restore(profile_.filter.rate, false);
    return step;
}

void Filters::write_manual(const FilterFields& f)
{
    if (!rate_locked())
        write_if_changed(profile_.filter.rate, f.rate);
    // Same order as FilterFields::values; the loop pairs the two by position, so they have to
    // change together.
    const int codes[] = {profile_.filter.average, profile_.filter.time_monot, profile_.filter.time_oscill,
                         profile_.filter.range_oscill};
    for (std::size_t i = 0; i < 4; ++i) {
        const auto parsed = parse_integer(f.values.at(i));
        if (!parsed) {
            scrivi_log(QStringLiteral("Errore: aggiorna_valore - numero non valido('%1' is not a valid integer value)")
                           .arg(f.values.at(i)));
            // A bad field is logged and skipped, and the fields after it are still written.
            continue;
        }
        write_if_changed(codes[i], *parsed);
    }
}

// Nothing here waits for these answers: unlike read_or_restore(), a failed read sends no restore
// signal.
void Filters::read_back()
{
    link_.read(profile_.filter.rate);
    link_.read(profile_.filter.factor);
}

} // namespace qv
