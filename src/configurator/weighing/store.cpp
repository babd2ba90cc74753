/*
 * Sends the instrument the shared store, clock and closing sequences through the link, and judges
 * when a weight may count as stable. The procedures gather their requests in begin(), set the
 * total and succeed once the last answer is in. Storing and trim reading hand over steps to be run
 * in turn, while the clock and the closing commands are sent first and only their answers are
 * awaited in order. StableWeight stands apart: it compares the link's serials with those noted at
 * the last change.
 */
#include "weighing/store.h"

#include "link/configurator_state.h"
#include "model/parameter_model.h"

namespace qv {

AcknowledgedStore::AcknowledgedStore(Link& link, const BuildProfile& profile, bool setup, bool config, QObject* parent)
    : Procedure(link, parent), profile_(profile), setup_(setup), config_(config)
{
}

void AcknowledgedStore::begin()
{
    std::vector<std::function<RequestId()>> steps;
    if (setup_)
        steps.push_back([this] { return link().command(0, profile_.store_setup_command); });
    if (config_)
        steps.push_back([this] { return link().config_command(profile_.store_config_command); });
    // The count is taken before the next line moves the vector away. With both flags set it is 2,
    // and the setup goes before the configuration.
    set_total(int(steps.size()));
    run_in_turn(std::move(steps), [this] { succeed(QStringLiteral("Data saved successfully")); });
}

ClockWrite::ClockWrite(Link& link, ParameterModel& model, ConfiguratorState& state, int first_code,
                       std::array<int, 3> words, bool settle, QObject* parent, bool only_changed, int ack_button)
    : Procedure(link, parent), model_(model), state_(state), first_code_(first_code), words_(words), settle_(settle),
      only_changed_(only_changed), ack_button_(ack_button)
{
}

void ClockWrite::begin()
{
    // All go out at once, as a technician's edits would; each answer is
    // still checked in turn.
    std::vector<RequestId> sent;
    for (int i = 0; i < 3; ++i) {
        const int code = first_code_ + i;
        const QString word = QString::number(words_[std::size_t(i)]);
        RequestContext context;
        context.ack_button = ack_button_;
        // A code the model doesn't know is written even under only_changed_, as there is no held
        // value to compare with.
        if (const auto e = model_.voce_di_codice(code)) {
            context.changed_entry = *e;
            if (only_changed_ && model_.held_integer(*e) == words_[std::size_t(i)])
                continue;
        }
        sent.push_back(link().write(code, word, context));
    }
    // Nothing differed: there is nothing for the instrument to take up, and
    // nothing it acknowledged either.
    if (sent.empty())
        return succeed();
    set_total(int(sent.size()));
    await_in_turn(sent, [this] {
        if (settle_)
            state_.mark_config_stored();
        succeed();
    });
}

ShutdownCommands::ShutdownCommands(Link& link, const BuildProfile& profile, std::function<bool()> store_wanted,
                                   QObject* parent)
    : Procedure(link, parent), profile_(profile), store_wanted_(std::move(store_wanted))
{
}

void ShutdownCommands::begin()
{
    // A braced list is evaluated left to right, so both releases are sent before store_wanted_ is
    // asked.
    std::vector<RequestId> ids {track(link().command(0, kEndAnalogTest)), track(link().command(0, kEndOutputTest))};
    set_total(2);
    if (store_wanted_ && store_wanted_()) {
        ids.push_back(track(link().command(0, profile_.store_setup_command)));
        ids.push_back(track(link().config_command(profile_.store_config_command)));
        set_total(4);
    }
    await_in_turn(ids, [this] { succeed(); });
}

TrimRead::TrimRead(Link& link, const BuildProfile& profile, QObject* parent) : Procedure(link, parent), profile_(profile)
{
}

void TrimRead::begin()
{
    set_total(2);
    run_in_turn({[this] { return link().read(profile_.trim.offset); }, [this] { return link().read(profile_.trim.full_scale); }},
                [this] { succeed(); });
}

StableWeight::StableWeight(const Link& link, std::function<bool()> stable_bit)
    : link_(link), stable_bit_(std::move(stable_bit))
{
    // Construction counts as a change, so a poll already answered by now is not enough.
    mark_change();
}

void StableWeight::mark_change()
{
    connection_ = link_.connection_serial();
    poll_ = link_.poll_serial();
}

bool StableWeight::stable() const
{
    // The poll serial must have passed the noted one: after a change at poll 7 the bit counts from
    // poll 8. An empty stable_bit_ gives false.
    return link_.connection_serial() == connection_ && link_.poll_serial() > poll_ && link_.connected() && stable_bit_ &&
           stable_bit_();
}

} // namespace qv
