/*
 * Sends output masks to the instrument and works out which state to show meanwhile. A mask counts
 * as settled once its command has been answered and a later poll has come in; until then the mask
 * itself is shown, afterwards the polled words. The link's poll serial, noted at the answer,
 * separates older polls from newer ones.
 */
#include "weighing/output_test.h"

namespace qv {

OutputTest::OutputTest(Link& link, const BuildProfile& profile, std::function<OutputWords()> reported,
                       QObject* parent)
    : QObject(parent), link_(link), profile_(profile), reported_(std::move(reported))
{
    connect(&link_, &Link::answered, this, &OutputTest::on_answered);
}

RequestId OutputTest::send_mask(int mask)
{
    active_ = true;
    return send(mask & 0xFF, kForce);
}

RequestId OutputTest::toggle(int bit)
{
    active_ = true;
    // `bit` is a mask, not an output number: state 5 with bit 4 gives 1. An unknown state counts
    // as all outputs off.
    return send((present().value_or(0) ^ bit) & 0xFF, kForce);
}

bool OutputTest::release()
{
    if (!active_)
        return false;
    // Cleared before sending, so a slot of sent() already sees that no release is owed.
    active_ = false;
    send(0, kRelease);
    return true;
}

RequestId OutputTest::send(int mask, int command)
{
    last_mask_ = mask;
    awaiting_ = true;
    last_id_ = link_.command(quint32(command == kForce ? mask : 0), command);
    emit sent(mask);
    return last_id_;
}

void OutputTest::on_answered(const Answer& a)
{
    // Only the newest command counts; the answer to one since replaced must not settle the new
    // mask.
    if (!awaiting_ || a.id != last_id_)
        return;
    // Whatever the outcome, only a poll answered from now on saw the outputs
    // after the command could have moved them.
    awaiting_ = false;
    poll_at_answer_ = link_.poll_serial();
}

std::optional<int> OutputTest::reported() const
{
    const OutputWords words = reported_ ? reported_() : OutputWords {};
    switch (profile_.hardware.output_state) {
    case OutputState::Switches: return std::nullopt;
    // A word of 0x0500 gives 5.
    case OutputState::InOutHighByte:
        if (words.inout)
            return int((*words.inout >> 8) & 0xFF);
        return std::nullopt;
    // Bits 11 to 14 hold four outputs: 0x1800 gives 3.
    case OutputState::StatusBits11:
        if (words.status)
            return int((*words.status >> 11) & 0xF);
        return std::nullopt;
    }
    return std::nullopt;
}

bool OutputTest::settled() const
{
    // Strictly later: an answer noted at serial 41 settles at 42. Before any mask is sent there is
    // nothing to wait for.
    return !last_mask_ || (!awaiting_ && link_.poll_serial() > poll_at_answer_);
}

std::optional<int> OutputTest::present() const
{
    if (!settled())
        return last_mask_;
    if (const auto r = reported())
        return r;
    // Reached when the poll gives no state; still empty if no mask was ever sent.
    return last_mask_;
}

} // namespace qv
