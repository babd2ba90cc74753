// Transactions and the procedures over them, against the simulated
// instrument with no window: each request ends in exactly one outcome, and a
// procedure reports progress, stops when cancelled and fails clearly.

#include "link/frames.h"
#include "support/link_rig.h"
#include "weighing/store.h"

#include <gtest/gtest.h>

#include <map>

using namespace qv;
using namespace qv::test;
using sim::RequestKind;

namespace {

// Every answered() of the engine, counted by id.
struct Outcomes {
    explicit Outcomes(LinkEngine& e)
    {
        // The engine is the context object, so the lambda runs in the engine's thread even if the
        // signal is emitted from another one. Tests may then read the maps without a lock while
        // they wait on that thread.
        QObject::connect(&e, &Link::answered, &e, [this](const Answer& a) {
            ++count[a.id];
            last[a.id] = a;
        });
    }
    std::map<RequestId, int> count;
    std::map<RequestId, Answer> last;
};

int register_of(ParameterModel& m, int code)
{
    // Gives -1 for a code the model does not know, so callers must check the result before
    // narrowing it to quint16 for a frame.
    const auto e = m.voce_di_codice(code);
    const VoceDef* v = e ? m.entry(*e) : nullptr;
    return v ? v->def_registro : -1;
}

// Stops the worker so that what is queued stays queued.
void stop_worker(LinkRig& rig)
{
    // Requests made after this stay in the ring, which is how tests fill it. A failed ASSERT
    // leaves this helper but not the test that called it.
    rig.engine->request_shutdown();
    ASSERT_TRUE(rig.engine->wait_worker_stopped(3000));
}

} // namespace

TEST(Transactions, EveryRequestEndsInOneOutcome)
{
    LinkRig rig("KRV", 1, 6, Build::A);
    ASSERT_TRUE(rig.ok());
    ASSERT_TRUE(rig.connect());
    Outcomes seen(*rig.engine);
    const int trim = profile(Build::A).trim.offset;

    struct Case {
        const char* name;
        const char* fault;                 // injected before the request
        // Held as a function so that the request goes out after the case's fault is injected, not
        // while the table is built.
        std::function<RequestId()> send;
        Outcome expected;
        int exception;
    };
    // A garbled answer ends like a missing one, as NoAnswer. The exception number is set just when
    // the instrument itself refused; an unknown code or an unreadable value ends as Invalid with
    // 0.
    const std::vector<Case> cases {
        {"answered", nullptr, [&] { return rig.engine->read(trim); }, Outcome::Acknowledged, 0},
        {"exception", "exception=2:read", [&] { return rig.engine->read(trim); }, Outcome::Exception, 2},
        {"write exception", "exception=3:write", [&] { return rig.engine->write(trim, "12"); }, Outcome::Exception, 3},
        {"unanswered", "drop:read:0", [&] { return rig.engine->read(trim); }, Outcome::NoAnswer, 0},
        {"garbled", "corrupt:read", [&] { return rig.engine->read(trim); }, Outcome::NoAnswer, 0},
        {"no such parameter", nullptr, [&] { return rig.engine->read(250); }, Outcome::Invalid, 0},
        {"value not valid", nullptr, [&] { return rig.engine->write(trim, "twelve"); }, Outcome::Invalid, 0},
    };
    for (const Case& c : cases) {
        if (c.fault)
            rig.fault(c.fault);
        const RequestId id = c.send();
        // Looking up an id inserts it with a count of 0, so the check at the end of the test also
        // covers each id waited for here. The fault stays in force until the outcome is in, and is
        // cleared afterwards so that it cannot reach the next case.
        ASSERT_TRUE(wait_until([&] { return seen.count[id] > 0; }, 10000)) << c.name;
        rig.sim->clear_faults();
        EXPECT_EQ(seen.last[id].outcome, c.expected) << c.name;
        EXPECT_EQ(seen.last[id].exception, c.exception) << c.name;
        EXPECT_FALSE(rig.engine->is_open(id)) << c.name;
    }

    // Offline: refused at once, yet reported only after the caller returned.
    rig.state.offline_mode.store(true);
    const RequestId offline = rig.engine->read(trim);
    // The delay lets the caller store the returned id before answered() mentions it. A report from
    // inside read() would already have made this count 1.
    EXPECT_EQ(seen.count[offline], 0);
    ASSERT_TRUE(wait_until([&] { return seen.count[offline] > 0; }, 10000));
    EXPECT_EQ(seen.last[offline].outcome, Outcome::Offline);
    rig.state.offline_mode.store(false);

    // A full queue refuses the request without overwriting a waiting one.
    stop_worker(rig);
    std::vector<RequestId> queued;
    // The ring takes one request fewer than it has slots, so this loop fills it and the next read
    // is refused. That refusal is reported even though the worker has stopped.
    for (int i = 0; i < RequestRing::kSlots - 1; ++i)
        queued.push_back(rig.engine->read(trim));
    const RequestId refused = rig.engine->read(trim);
    ASSERT_TRUE(wait_until([&] { return seen.count[refused] > 0; }, 10000));
    EXPECT_EQ(seen.last[refused].outcome, Outcome::QueueFull);
    for (RequestId id : queued)
        EXPECT_TRUE(rig.engine->is_open(id));

    // Nothing was reported twice.
    for (const auto& [id, n] : seen.count)
        EXPECT_EQ(n, 1) << "request " << id;
}

TEST(Transactions, AnEditsAcknowledgementMarksItsGroupNotSaved)
{
    LinkRig rig("KRV", 1, 6, Build::A);
    ASSERT_TRUE(rig.ok());
    ASSERT_TRUE(rig.connect());
    Outcomes seen(*rig.engine);
    const BuildProfile& p = profile(Build::A);
    // A slow instrument: the call returns long before the answer.
    rig.fault("late=400:write");
    const auto entry = rig.model.voce_di_codice(p.trim.offset);
    ASSERT_TRUE(entry);
    RequestContext context;
    // Ties the write to the edited entry. The acknowledgement uses it to choose between the setup
    // and the configuration flag.
    context.changed_entry = *entry;
    const RequestId id = rig.engine->write(p.trim.offset, "321", context);
    EXPECT_TRUE(rig.engine->is_open(id));
    // The answer is still on its way, so the edit must not count as unsaved yet: a write that then
    // failed would have left the flag set for nothing.
    EXPECT_FALSE(rig.state.config_changed.load());
    ASSERT_TRUE(wait_until([&] { return seen.count[id] > 0; }, 10000));
    EXPECT_EQ(seen.last[id].outcome, Outcome::Acknowledged);
    // The trims lie past the firmware entry: configuration, not setup.
    EXPECT_TRUE(rig.state.config_changed.load());
    EXPECT_FALSE(rig.state.setup_changed.load());
    EXPECT_EQ(rig.sim->with([&](sim::Instrument& in) { return in.value("USR_OFFANA").value_or(QString()); }), "321");
}

TEST(Procedures, StoreClearsTheFlagsOnlyWhenAcknowledged)
{
    struct Case {
        const char* name;
        const char* fault;
        Procedure::State state;
        bool flags_after;
        const char* message;
    };
    // In the unanswered case the setup store goes through and the configuration store gets no
    // reply. In the refused case the first command already fails. The configuration flag stays set
    // in both.
    for (const Case& c : {Case {"acknowledged", nullptr, Procedure::State::Succeeded, false, "Data saved successfully"},
                          Case {"unanswered", "drop:cfgcmd:0", Procedure::State::Failed, true, "no answer from the instrument"},
                          Case {"refused", "exception=4:command", Procedure::State::Failed, true,
                                "refused by the instrument (exception 4)"}}) {
        LinkRig rig("RBQ", 3, 10, Build::B);
        ASSERT_TRUE(rig.ok()) << c.name;
        ASSERT_TRUE(rig.connect()) << c.name;
        if (c.fault)
            rig.fault(c.fault);
        // Both flags start set, so a cleared one can come just from an acknowledged store.
        rig.state.setup_changed.store(true);
        rig.state.config_changed.store(true);
        AcknowledgedStore store(*rig.engine, profile(Build::B), true, true);
        store.start();
        ASSERT_TRUE(store.wait(15000)) << c.name;
        EXPECT_EQ(store.state(), c.state) << c.name;
        EXPECT_EQ(store.result().message, c.message) << c.name;
        // The total is the number of planned steps, setup and configuration, and stays 2 even when
        // the procedure ends at the first.
        EXPECT_EQ(store.total(), 2) << c.name;
        // A refused setup store leaves both flags; an unanswered configuration store leaves its own.
        EXPECT_EQ(rig.state.config_changed.load(), c.flags_after) << c.name;
        if (c.state == Procedure::State::Succeeded) {
            EXPECT_FALSE(rig.state.setup_changed.load());
            EXPECT_EQ(rig.sim->with([](sim::Instrument& in) { return in.setup_stores(); }), 1);
            EXPECT_EQ(rig.sim->with([](sim::Instrument& in) { return in.config_stores(); }), 1);
            EXPECT_TRUE(store.log().isEmpty());
        } else {
            EXPECT_TRUE(rig.folder.read("logfile.txt").contains(QByteArray("Errore: Memorizzazione (") + c.message + ')'))
                << c.name;
        }
    }
}

TEST(Procedures, CancelledHalfWayNothingFurtherIsSent)
{
    LinkRig rig("KRV", 1, 6, Build::A);
    ASSERT_TRUE(rig.ok());
    ASSERT_TRUE(rig.connect());
    TrimRead trim(*rig.engine, profile(Build::A));
    std::vector<std::pair<int, int>> steps;
    // Without a context object the lambda runs directly inside the progress signal, so cancel()
    // takes effect after the first answer and before the second read is requested.
    QObject::connect(&trim, &Procedure::progress, [&](int done, int total) {
        steps.emplace_back(done, total);
        if (done == 1)
            trim.cancel();
    });
    // Connecting may already have read from the instrument, so the test compares with this count
    // and expects exactly one more.
    const int reads_before = rig.seen(RequestKind::Read);
    trim.start();
    ASSERT_TRUE(trim.wait(5000));
    EXPECT_EQ(trim.state(), Procedure::State::Cancelled);
    EXPECT_EQ(steps, (std::vector<std::pair<int, int>> {{0, 2}, {1, 2}}));
    // Give a second read every chance to go out: it must not.
    ASSERT_TRUE(rig.engine->wait_link_quiet(2000));
    // The condition is never met, so this is a plain 300 ms pause and its result is ignored.
    wait_until([] { return false; }, 300);
    EXPECT_EQ(rig.seen(RequestKind::Read), reads_before + 1);
}

TEST(Procedures, ARefusedOrUnansweredStepEndsTheProcedure)
{
    LinkRig rig("KRV", 1, 6, Build::A);
    ASSERT_TRUE(rig.ok());
    ASSERT_TRUE(rig.connect());

    rig.fault("drop:read:0");
    TrimRead unanswered(*rig.engine, profile(Build::A));
    unanswered.start();
    ASSERT_TRUE(unanswered.wait(15000));
    EXPECT_EQ(unanswered.state(), Procedure::State::Failed);
    EXPECT_EQ(unanswered.result().answer.outcome, Outcome::NoAnswer);
    // The step that got no answer does not count as done, so the procedure ends with 0 of 2.
    EXPECT_EQ(unanswered.done(), 0);
    rig.sim->clear_faults();

    stop_worker(rig);
    for (int i = 0; i < RequestRing::kSlots - 1; ++i)
        rig.engine->read(profile(Build::A).trim.offset);
    TrimRead refused(*rig.engine, profile(Build::A));
    refused.start();
    // Its own wait ends with the link's shutdown, before the refusal is heard.
    ASSERT_TRUE(wait_until([&] { return !refused.running(); }, 10000));
    EXPECT_EQ(refused.state(), Procedure::State::Failed);
    EXPECT_EQ(refused.result().message, "request queue full");
    // A full queue is logged as a fault even though the link is shutting down here. A request
    // ended by the shutdown itself is not, as TheProgramsEndCutsTheWaitAndLogsNoFault shows.
    EXPECT_EQ(refused.log(), QStringList {"Errore: Lettura taratura analogica (request queue full)"});
}

TEST(Procedures, TheProgramsEndCutsTheWaitAndLogsNoFault)
{
    // Build B answers what is still queued at the end as unanswered.
    LinkRig rig("RBQ", 3, 10, Build::B);
    ASSERT_TRUE(rig.ok());
    ASSERT_TRUE(rig.connect());
    rig.fault("drop:read:0");
    TrimRead trim(*rig.engine, profile(Build::B));
    trim.start();
    // The shutdown must find the read already at the instrument; otherwise the test would cover a
    // request that had not been sent.
    ASSERT_TRUE(wait_until([&] { return rig.seen(RequestKind::Read) >= 1; }, 10000));
    rig.engine->request_shutdown();
    // Nothing was answered yet, and nothing will be: the caller goes on.
    EXPECT_FALSE(trim.wait(10000));
    ASSERT_TRUE(rig.engine->wait_worker_stopped(10000));
    ASSERT_TRUE(wait_until([&] { return !trim.running(); }, 10000));
    EXPECT_EQ(trim.state(), Procedure::State::Failed);
    EXPECT_EQ(trim.log(), QStringList {}) << "a request the end refused is no fault of the instrument";
}

TEST(Procedures, TheTrimReadAsksEachBuildsOwnCodes)
{
    struct Case {
        const char* family;
        int program, release;
        Build build;
    };
    for (const Case& c : {Case {"KRV", 1, 6, Build::A}, Case {"RBQ", 3, 10, Build::B}, Case {"HZL", 1, 6, Build::C}}) {
        LinkRig rig(c.family, c.program, c.release, c.build);
        ASSERT_TRUE(rig.ok()) << c.family;
        ASSERT_TRUE(rig.connect()) << c.family;
        const TrimCodes codes = profile(c.build).trim;
        // Two different values, set before the read, so that swapped codes or stale model contents
        // would show in the comparison at the end.
        rig.sim->with([&](sim::Instrument& in) {
            in.set_value(QStringLiteral("#%1").arg(codes.offset), "1234");
            return in.set_value(QStringLiteral("#%1").arg(codes.full_scale), "4321");
        });
        TrimRead trim(*rig.engine, profile(c.build));
        trim.start();
        ASSERT_TRUE(trim.wait(5000)) << c.family;
        EXPECT_EQ(trim.state(), Procedure::State::Succeeded) << c.family;
        const QStringList frames = rig.sim->with([](sim::Instrument& in) { return in.last_frames(8); });
        for (int code : {codes.offset, codes.full_scale}) {
            const int reg = register_of(rig.model, code);
            ASSERT_GT(reg, 0) << c.family << ' ' << code;
            // Rebuilds the expected request, station 1 and one register, with its checksum, and
            // formats it like the simulator's frame list. Other traffic may lie between the two
            // reads, so the list is searched rather than compared by position.
            const QByteArray f = frame_read_holding(1, quint16(reg), 1);
            EXPECT_TRUE(frames.contains(QString::fromLatin1((f + checksum(f)).toHex(' ').toUpper())))
                << c.family << ' ' << code;
        }
        const auto value = [&](int code) { return rig.model.text(*rig.model.voce_di_codice(code)); };
        EXPECT_EQ(value(codes.offset), "1234") << c.family;
        EXPECT_EQ(value(codes.full_scale), "4321") << c.family;
    }
}

TEST(Procedures, StableWeightCountsOnlyPollsAfterTheLastChange)
{
    LinkRig rig("KRV", 1, 6, Build::A);
    ASSERT_TRUE(rig.ok());
    ASSERT_TRUE(rig.connect());
    bool bit = true;
    // The bit is captured by reference, so the test plays the instrument's stability flag by
    // assigning to it.
    StableWeight stable(*rig.engine, [&] { return bit; });
    // A bit from before the change says nothing.
    EXPECT_FALSE(stable.stable());
    // Taken after `stable` was built, so a higher serial proves that a poll came in since then.
    // With the bit set, that is enough for a stable weight.
    const quint64 polls = rig.engine->poll_serial();
    ASSERT_TRUE(wait_until([&] { return rig.engine->poll_serial() > polls; }, 10000));
    EXPECT_TRUE(stable.stable());
    bit = false;
    EXPECT_FALSE(stable.stable());
    bit = true;
    stable.mark_change();
    EXPECT_FALSE(stable.stable());
    ASSERT_TRUE(wait_until([&] { return stable.stable(); }, 10000));

    // A new connection: the older polls no longer count even when the bit says stable.
    rig.engine->note_identified();
    EXPECT_FALSE(stable.stable());
    // After a new identification the change is marked again, so the wait counts polls of the new
    // connection.
    stable.mark_change();
    ASSERT_TRUE(wait_until([&] { return stable.stable(); }, 10000));
    // The bit is still set and a fresh poll has been seen, so the lost connection alone makes the
    // weight unstable.
    rig.state.connected.store(false);
    EXPECT_FALSE(stable.stable());
}
