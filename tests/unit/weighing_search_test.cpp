// The device search against simulated instruments, no window: what it finds,
// which address it reports and why, what it leaves open, and that it stops.

#include "link/frames.h"
#include "support/connection_rig.h"
#include "support/served.h"
#include "support/null_modem.h"
#include "weighing/device_search.h"

#include <gtest/gtest.h>

using namespace qv;
using namespace qv::test;
using sim::RequestKind;

namespace {

// The search window's part: traffic held while it is open, a port chosen
// ends the old connection and is opened without connecting.
struct SearchBench {
    explicit SearchBench(ConnectionRig& r) : rig(r), hold(rig.engine->hold_traffic())
    {
        rig.connection->set_search_open(true);
    }
    void open_port(const QString& p)
    {
        rig.connection->drop_connection();
        rig.state.set_porta(rig.settings, p);
        rig.connection->impostacom();
        opened << p;
    }
    // Runs a search to its end; `ports` empty probes what is open.
    std::unique_ptr<DeviceSearch> run(const QStringList& ports = {})
    {
        auto s = std::make_unique<DeviceSearch>(*rig.engine, rig.model, profile(rig.state.build).address_code);
        s->set_try_wait(search_try_wait_ms(search_baud_index(rig.settings.velocita)));
        if (!ports.isEmpty())
            s->set_ports(ports, [this](const QString& p) { open_port(p); });
        QObject::connect(s.get(), &DeviceSearch::tryStarted, s.get(), [this](int n) { tries << n; });
        s->start();
        EXPECT_TRUE(s->wait(15000));
        return s;
    }
    ConnectionRig& rig;
    TrafficHold hold; // the window holds the traffic while it is open
    QStringList opened;
    QList<int> tries;
};

} // namespace

TEST(DeviceSearch, WaitPerTryFollowsTheLineSpeed)
{
    const struct {
        const char* velocita;
        int wait_ms;
    } cases[] = {{"1200", 500}, {"2400", 250}, {"28800", 83}, {"115200", 55}, {"14400", 500}, {"", 500}, {"115200 ", 500}};
    for (const auto& c : cases)
        EXPECT_EQ(search_try_wait_ms(search_baud_index(QString::fromLatin1(c.velocita))), c.wait_ms) << c.velocita;
}

class DeviceSearchShapes : public testing::TestWithParam<sim::rtu::AnswerMode> {};

TEST_P(DeviceSearchShapes, ConnectedInstrumentReportsItsOwnAddressParameter)
{
    ConnectionRig rig("KRV", 1, 6, Build::A, 1, {GetParam(), 1});
    ASSERT_TRUE(rig.ok());
    rig.open();
    ASSERT_TRUE(wait_until([&] { return rig.online(); }, 10000));
    // The parameter differs from the line address: the card must show the parameter.
    rig.sim->control("set COM_ADDRESS 9");
    SearchBench bench(rig);
    // A poll cycle that began before the hold goes out whole: the worker is
    // busy from before it looks at the hold until that poll is over, and
    // "link idle" alone still reads true between the look and the send.
    ASSERT_TRUE(rig.engine->wait_not_busy(3000));
    ASSERT_TRUE(rig.engine->wait_link_quiet(3000));
    const int idents = rig.seen(RequestKind::Ident), reads = rig.seen(RequestKind::Read);
    const int polls = rig.seen(RequestKind::Poll);

    auto s = bench.run();
    EXPECT_TRUE(s->found());
    EXPECT_EQ(s->address(), 9);
    EXPECT_EQ(bench.tries, QList<int>({1}));
    EXPECT_EQ(rig.seen(RequestKind::Ident), idents + 1);
    EXPECT_EQ(rig.seen(RequestKind::Read), reads + 1);
    EXPECT_EQ(rig.seen(RequestKind::Poll), polls) << "traffic is held: no poll may slip between the probes";
    EXPECT_EQ(rig.engine->pending(), 0);
}

TEST(DeviceSearch, AddressFromTheIdentificationWhenTheParameterIsNotAnswered)
{
    struct Case {
        const char* name;
        bool connect_first; // a definition is in hand, so the parameter is asked for
    } cases[] = {{"no definition yet", false}, {"parameter read unanswered", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ConnectionRig rig("KRV", 1, 6, Build::A, 7);
        ASSERT_TRUE(rig.ok());
        if (c.connect_first) {
            // Connect at address 1 first, then move the instrument away.
            rig.sim->with([](sim::Instrument& in) { in.set_address(1); });
            rig.open();
            ASSERT_TRUE(wait_until([&] { return rig.online(); }, 10000));
            rig.sim->with([](sim::Instrument& in) { in.set_address(7); });
        }
        SearchBench bench(rig);
        auto s = bench.run({rig.link});
        EXPECT_TRUE(s->found());
        EXPECT_EQ(s->address(), 7);
        EXPECT_TRUE(rig.port.isOpen());
        EXPECT_FALSE(rig.state.connected.load());
        EXPECT_EQ(rig.engine->pending(), 0) << "an unanswered address read is not left queued";
    }
}

TEST(DeviceSearch, InstrumentDeafToAddressOneIsNotFound)
{
    ConnectionRig rig("KRV", 1, 6, Build::A);
    ASSERT_TRUE(rig.ok());
    rig.sim.reset();
    rig.sim = start_simulator("KRV", 1, 6, 5, rig.link, false);
    ASSERT_TRUE(rig.sim);
    SearchBench bench(rig);
    auto s = bench.run({rig.link});
    EXPECT_TRUE(s->finished_ok());
    EXPECT_FALSE(s->found());
    EXPECT_EQ(bench.tries, QList<int>({1, 2, 3}));
    EXPECT_EQ(s->port(), rig.link);
    EXPECT_TRUE(rig.port.isOpen()) << "the last port tried stays open";
    EXPECT_EQ(rig.settings.porta, rig.link);
}

TEST(DeviceSearch, ScanPassesSilentAndMissingPortsAndFindsTheInstrument)
{
    ConnectionRig rig("KRV", 1, 6, Build::A);
    ASSERT_TRUE(rig.ok());
    Pty silent;
    ASSERT_TRUE(silent.ok());
    const QString missing = rig.folder.file("ttyGONE");
    SearchBench bench(rig);
    auto s = bench.run({silent.slavePath(), missing, rig.link});
    EXPECT_TRUE(s->found());
    EXPECT_EQ(s->address(), 1);
    EXPECT_EQ(bench.opened, QStringList({silent.slavePath(), missing, rig.link}));
    // Three tries on the silent port, none on the missing one, one on the instrument.
    EXPECT_EQ(bench.tries, QList<int>({1, 2, 3, 1}));
    EXPECT_TRUE(rig.view.questions.isEmpty()) << "no message while ports are tried";
    EXPECT_FALSE(rig.connection->TRecover().isActive()) << "the recover timer stays stopped while searching";
    EXPECT_EQ(rig.settings.porta, rig.link);
    EXPECT_FALSE(rig.state.connected.load());
    rig.connection->set_search_open(false);
    EXPECT_TRUE(rig.connection->TRecover().isActive()) << "closed without a connection, recovery resumes";
}

INSTANTIATE_TEST_SUITE_P(Answers, DeviceSearchShapes, testing::ValuesIn(kAnswerModes),
                         answer_mode_case);

TEST(DeviceSearch, PortThisUserMayNotOpenIsMarkedAndNotProbed)
{
    ConnectionRig rig("KRV", 1, 6, Build::A);
    ASSERT_TRUE(rig.ok());
    Pty refused;
    ASSERT_TRUE(refused.ok());
    SearchBench bench(rig);
    DeviceSearch s(*rig.engine, rig.model, profile(Build::A).address_code);
    s.set_try_wait(search_try_wait_ms(search_baud_index(rig.settings.velocita)));
    // Root may open anything, so the refusal is the check's answer here.
    s.set_ports({refused.slavePath(), rig.link}, [&](const QString& p) { bench.open_port(p); },
                [&](const QString& p) { return p != refused.slavePath(); });
    QStringList marked;
    QObject::connect(&s, &DeviceSearch::portNotAllowed, &s, [&](const QString& p) { marked << p; });
    s.start();
    ASSERT_TRUE(s.wait(15000));
    EXPECT_TRUE(s.found());
    EXPECT_EQ(marked, QStringList({refused.slavePath()}));
    EXPECT_EQ(bench.opened, QStringList({rig.link})) << "the refused port is never opened";
    EXPECT_TRUE(rig.view.questions.isEmpty());
}

TEST(DeviceSearch, StopEndsTheScanAndNothingFurtherGoesOut)
{
    ConnectionRig rig("KRV", 1, 6, Build::A);
    ASSERT_TRUE(rig.ok());
    Pty silent;
    ASSERT_TRUE(silent.ok());
    SearchBench bench(rig);
    DeviceSearch s(*rig.engine, rig.model, profile(Build::A).address_code);
    s.set_try_wait(500);
    s.set_ports({silent.slavePath(), rig.link}, [&](const QString& p) { bench.open_port(p); });
    QObject::connect(&s, &DeviceSearch::tryStarted, &s, [&](int) { s.cancel(); });
    s.start();
    ASSERT_TRUE(wait_until([&] { return s.state() == Procedure::State::Cancelled; }, 10000));
    ASSERT_TRUE(wait_until([&] { return rig.engine->pending() == 0 && rig.engine->link_idle(); }, 10000));
    EXPECT_EQ(bench.opened, QStringList({silent.slavePath()})) << "the instrument's port is never tried";
    EXPECT_EQ(rig.engine->unanswered(), 0) << "no probe was sent after the stop";
}

TEST(DeviceSearch, FindsTheInstrumentAtEveryLineSpeed)
{
    for (const char* speed : {"1200", "28800", "115200"}) {
        SCOPED_TRACE(speed);
        ConnectionRig rig("KRV", 1, 6, Build::A);
        ASSERT_TRUE(rig.ok());
        rig.settings.velocita = QString::fromLatin1(speed);
        rig.sim->control(QStringLiteral("baud ") + speed);
        SearchBench bench(rig);
        auto s = bench.run({rig.link});
        EXPECT_TRUE(s->found());
        EXPECT_EQ(bench.tries, QList<int>({1}));
    }
}

TEST(DeviceSearch, ProbeRightAfterPollingSharesTheLineCleanly)
{
    ConnectionRig rig("KRV", 1, 6, Build::A);
    ASSERT_TRUE(rig.ok());
    rig.open("115200");
    ASSERT_TRUE(wait_until([&] { return rig.online(); }, 10000));
    const int polls = rig.seen(RequestKind::Poll);
    ASSERT_TRUE(wait_until([&] { return rig.seen(RequestKind::Poll) > polls + 2; }, 10000));
    // No wait for the poll in flight: the probe must queue behind it, not cut in.
    SearchBench bench(rig);
    for (int i = 0; i < 3; ++i) {
        auto s = bench.run();
        EXPECT_TRUE(s->found());
    }
    EXPECT_EQ(rig.sim->with([](sim::Instrument& in) { return in.discarded_bytes(); }), 0);
    const QStringList frames = rig.sim->with([](sim::Instrument& in) { return in.last_frames(40); });
    ASSERT_FALSE(frames.isEmpty());
    for (const QString& f : frames)
        EXPECT_TRUE(crc_ok(QByteArray::fromHex(f.toLatin1()))) << f.toStdString();
}
