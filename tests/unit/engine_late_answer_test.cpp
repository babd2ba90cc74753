// Answers that come after their request was given up or repeated, against
// the simulated instrument over a pseudo-terminal. Modbus RTU numbers no
// transaction: a late answer to one read looks exactly like the answer to
// the next read of the same size, and must never be stored as it.

#include "link/frames.h"
#include "support/link_rig.h"

#include <gtest/gtest.h>

using namespace qv;
using namespace qv::test;

namespace {

int code_of(const ParameterModel& model, const QString& name)
{
    for (int c = 0; c < 1000; ++c)
        if (const auto e = model.voce_di_codice(c); e && model.entry(*e)->def_nome == name)
            return c;
    return -1;
}

QByteArray held_setup(LinkRig& rig)
{
    const int setup = rig.model.fine_byte(SETUP);
    return rig.sim->with([&](sim::Instrument& in) { return in.model().image().left(setup); });
}

} // namespace

TEST(EngineLateAnswers, LateAnswerToOneReadIsNeverStoredAsTheNextOnes)
{
    struct Case {
        const char* faults;
        const char* what;
    };
    const Case cases[] = {
        // The first read is given up before its answer comes; the next read is on the line then.
        {"late=1100:read:1", "answer after every repeat timed out"},
        // Every answer late: the instrument still owes the repeat's answer when the next read goes out.
        {"late=600:read:3", "answers to a request and to its repeat, both late"},
        // Half an answer, the rest long after: the rest must not complete the next read's.
        {"split=700:read:1", "answer split across the next read"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LinkRig rig("KRV", 1, 12, Build::A);
        ASSERT_TRUE(rig.ok());
        ASSERT_TRUE(rig.connect());
        // Two one-register parameters, X read first, Y right behind it, with
        // values the configurator does not hold yet and that differ from each other.
        const int x = code_of(rig.model, "PAR_ZEROBAND");
        const int y = code_of(rig.model, "CAL_VALDIV");
        ASSERT_GT(x, 0);
        ASSERT_GT(y, 0);
        ASSERT_EQ(rig.sim->control("set PAR_ZEROBAND 9"), "ok");
        ASSERT_EQ(rig.sim->control("set CAL_VALDIV 5"), "ok");
        ASSERT_NE(rig.model.image().left(rig.model.fine_byte(SETUP)), held_setup(rig));

        const QString x_before = rig.model.text(*rig.model.voce_di_codice(x));
        rig.fault(c.faults);
        Outcome y_outcome = Outcome::Invalid;
        const RequestId first = rig.engine->read(x);
        const RequestId second = rig.engine->read(y);
        QObject::connect(rig.engine.get(), &Link::answered, rig.engine.get(), [&](const Answer& a) {
            if (a.id == second)
                y_outcome = a.outcome;
        });
        ASSERT_TRUE(rig.engine->wait_answered(first, 20000));
        ASSERT_TRUE(rig.engine->wait_answered(second, 20000));
        // Whatever was still owed arrives and is dropped meanwhile.
        rig.sim->clear_faults();
        ASSERT_TRUE(wait_until([&] { return rig.engine->queue_empty() && rig.engine->link_idle(); }, 10000));

        // Y's own value, never X's; X holds its own value or, unanswered, the one it had.
        const auto y_entry = rig.model.voce_di_codice(y);
        EXPECT_EQ(y_outcome, Outcome::Acknowledged);
        EXPECT_EQ(rig.model.text(*y_entry), "5");
        const QString x_value = rig.model.text(*rig.model.voce_di_codice(x));
        EXPECT_TRUE(x_value == "9" || x_value == x_before) << qPrintable(x_value);
        // Read again on a clean line, both agree with the instrument byte for byte.
        const RequestId again = rig.engine->read(x);
        ASSERT_TRUE(rig.engine->wait_answered(again, 15000));
        EXPECT_EQ(rig.model.image().left(rig.model.fine_byte(SETUP)), held_setup(rig));
    }
}

TEST(EngineLateAnswers, NothingArrivingBetweenRequestsIsTaken)
{
    // An answer the instrument sends on its own while nothing is asked (the
    // poll's shape, so it would fit one) is dropped, and the next poll's own
    // answer still lands.
    LinkRig rig("KRV", 1, 12, Build::A);
    ASSERT_TRUE(rig.ok());
    ASSERT_TRUE(rig.connect());
    ASSERT_TRUE(wait_until([&] { return rig.view.live_updates > 0; }, 10000));
    // Stop polling: the link has nothing on the line.
    rig.state.offline_mode.store(true);
    ASSERT_TRUE(wait_until([&] { return rig.engine->link_idle() && rig.engine->awaited().open == false; }, 10000));
    const int updates = rig.view.live_updates;
    // A frame of the poll's shape, as if an earlier poll were answered now.
    const int from = rig.model.fine_byte(CONFIG), size = rig.model.fine_byte(DATA) - from;
    QByteArray stray;
    stray.append(char(1));
    stray.append(char(fc::kReadHolding));
    stray.append(char(size));
    stray.append(QByteArray(size, char(0x55)));
    stray += checksum(stray);
    rig.receive->buffer() = stray;
    rig.receive->dispatch_answer();
    EXPECT_TRUE(rig.receive->buffer().isEmpty());
    EXPECT_EQ(rig.view.live_updates, updates);
    EXPECT_NE(rig.model.image().mid(from, size), QByteArray(size, char(0x55)));
}

TEST(EngineLateAnswers, APollsAnswerIsReadAsThePollOnTheLine)
{
    // The connection sequence clears the engine's current kind when it ends,
    // while a poll may be on the line: that poll's answer is still its own
    // and is applied, not left to time out.
    LinkRig rig("KRV", 1, 12, Build::A);
    ASSERT_TRUE(rig.ok());
    ASSERT_TRUE(rig.connect());
    ASSERT_TRUE(wait_until([&] { return rig.view.live_updates > 0; }, 10000));
    // The first poll the instrument hears from now on is answered late: it is
    // the one on the line once it was heard.
    const int heard = rig.seen(sim::RequestKind::Poll);
    rig.fault("late=150:poll:1");
    ASSERT_TRUE(wait_until([&] {
        const auto a = rig.engine->awaited();
        return a.open && a.kind == kind::Poll && rig.seen(sim::RequestKind::Poll) > heard;
    }, 10000));
    const quint64 attempt = rig.engine->awaited().generation;
    rig.engine->clear_current_kind();
    quint64 applied_for = 0;
    QObject::connect(rig.receive.get(), &ReceivePath::answerStored, rig.receive.get(), [&] {
        if (applied_for == 0)
            applied_for = rig.engine->awaited().generation;
    });
    ASSERT_TRUE(wait_until([&] { return applied_for != 0; }, 10000));
    EXPECT_EQ(applied_for, attempt);
}

TEST(EngineLateAnswers, APollsAnswerEndsAtItsLengthOnlyWhenNothingElseIsOwed)
{
    // A poll of 13 registers and its answer, 5 + 26 bytes.
    const QByteArray poll = frame_read_holding(1, 100, 13);
    QByteArray answer = QByteArray::fromHex("01031a") + QByteArray(26, char(0x42));
    answer += checksum(answer);
    QByteArray exception = QByteArray::fromHex("018302");
    exception += checksum(exception);
    const LinkEngine::Awaited alone {7, true, kind::Poll, 0, poll, true};
    LinkEngine::Awaited owed = alone;
    owed.alone = false; // another request of that shape went unanswered lately
    LinkEngine::Awaited closed = alone;
    closed.open = false;
    LinkEngine::Awaited read = alone;
    read.kind = kind::Read;
    QByteArray bad_crc = answer;
    bad_crc[10] = char(0x43);
    QByteArray other_address = answer;
    other_address[0] = char(2);

    struct Case {
        const char* what;
        const LinkEngine::Awaited& awaited;
        quint64 generation;
        QByteArray bytes;
        bool ends;
    };
    const Case cases[] = {
        {"whole, nothing owed", alone, 7, answer, true},
        {"whole, another answer may come late", owed, 7, answer, false},
        {"one byte short", alone, 7, answer.chopped(1), false},
        {"a byte behind it", alone, 7, answer + char(0x01), false},
        {"wrong CRC", alone, 7, bad_crc, false},
        {"another address", alone, 7, other_address, false},
        {"an exception", alone, 7, exception, false},
        {"read before the attempt went out", alone, 6, answer, false},
        {"the attempt is over", closed, 7, answer, false},
        {"not a poll", read, 7, answer, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(poll_answer_ends_at_its_length(c.awaited, c.generation, c.bytes), c.ends) << c.what;
}

TEST(EngineLateAnswers, PollsOnAQuietLineNeedNoSilence)
{
    // With a silence far longer than the wait for an answer, only a poll
    // answer taken at its own length can land at all.
    LinkRig rig("KRV", 1, 12, Build::A);
    ASSERT_TRUE(rig.ok());
    ASSERT_TRUE(rig.connect());
    ASSERT_TRUE(wait_until([&] { return rig.view.live_updates > 0; }, 10000));
    rig.receive->set_silence_ms(60000);
    const int updates = rig.view.live_updates;
    EXPECT_TRUE(wait_until([&] { return rig.view.live_updates >= updates + 3; }, 10000));
    EXPECT_EQ(rig.lost, 0);
}
