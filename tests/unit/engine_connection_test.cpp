// The connection's life against the simulated instrument: connect, read
// everything, poll, lose the line, come back, work offline, write a setup.

#include "link/frames.h"
#include "support/connection_rig.h"
#include "support/served.h"

#include <QFile>
#include <gtest/gtest.h>

using namespace qv;
using namespace qv::test;
using sim::RequestKind;

class ConnectionShapes : public testing::TestWithParam<ServedShape> {
protected:
    ConnectionRig rig {std::get<0>(GetParam()).family, std::get<0>(GetParam()).program, std::get<0>(GetParam()).release,
                       std::get<0>(GetParam()).build, 1, {std::get<1>(GetParam()), 1}};
};

TEST_P(ConnectionShapes, StartUpConnectsReadsEverythingAndPolls)
{
    ASSERT_TRUE(rig.ok());
    rig.open();
    ASSERT_TRUE(rig.online());
    EXPECT_TRUE(rig.view.complete);
    EXPECT_TRUE(rig.view.pages_enabled);
    EXPECT_EQ(rig.view.setup_reads, 1);
    // Every setup byte came as records of 32 bytes, the last shorter.
    const int setup = rig.model.fine_byte(SETUP);
    EXPECT_EQ(rig.seen(RequestKind::RecordRead), (setup + 31) / 32);
    EXPECT_EQ(rig.view.progress_max, setup);
    EXPECT_EQ(rig.view.progress_values.last(), setup);
    const QByteArray instrument = rig.sim->with([&](sim::Instrument& in) { return in.model().image().left(setup); });
    EXPECT_EQ(rig.model.image().left(setup), instrument);
    ASSERT_TRUE(wait_until([&] { return rig.view.live_updates >= 3; }, 10000));
    // A fresh connection writes nothing to the instrument.
    EXPECT_EQ(rig.seen(RequestKind::Write) + rig.seen(RequestKind::RecordWrite) + rig.seen(RequestKind::Command), 0);
}

TEST(Connection, SilentInstrumentGoesOfflineAndComesBackWithinARecoverInterval)
{
    ConnectionRig rig("KRV", 1, 6, Build::A);
    ASSERT_TRUE(rig.ok());
    rig.open();
    ASSERT_TRUE(rig.online());
    rig.fault("silence=2500");
    ASSERT_TRUE(wait_until([&] { return !rig.state.connected.load() && !rig.view.online; }, 10000));
    // Once it answers again the recover timer (500 ms) reconnects.
    ASSERT_TRUE(wait_until([&] { return rig.online(); }, 10000));
    EXPECT_TRUE(rig.view.online);
}

TEST(Connection, UnpluggedAndPluggedBack)
{
    ConnectionRig rig("KRV", 1, 6, Build::A);
    ASSERT_TRUE(rig.ok());
    rig.open();
    ASSERT_TRUE(rig.online());
    rig.fault("unplug=800");
    ASSERT_TRUE(wait_until([&] { return !rig.state.connected.load(); }, 10000));
    EXPECT_FALSE(rig.port.isOpen());
    EXPECT_TRUE(rig.folder.read("logfile.txt").contains("Errore: USB rimossa!!"));
    ASSERT_TRUE(wait_until([&] { return rig.online(); }, 10000));
    EXPECT_EQ(rig.settings.porta, rig.link);
    EXPECT_EQ(rig.settings.velocita, "115200");
}

TEST(Connection, OfflineSwitchStopsTrafficAndBackReconnects)
{
    ConnectionRig rig("KRV", 1, 6, Build::A);
    ASSERT_TRUE(rig.ok());
    rig.open();
    ASSERT_TRUE(rig.online());
    rig.connection->Offline1Click(true);
    EXPECT_FALSE(rig.port.isOpen());
    EXPECT_FALSE(rig.state.connected.load());
    EXPECT_TRUE(rig.view.pages_enabled); // pages stay usable
    EXPECT_FALSE(rig.view.connect_enabled);
    const int before = rig.seen(RequestKind::Poll);
    wait_until([] { return false; }, 600);
    EXPECT_EQ(rig.seen(RequestKind::Poll), before);

    rig.connection->Offline1Click(false);
    ASSERT_TRUE(wait_until([&] { return rig.online(); }, 10000));
    EXPECT_TRUE(rig.view.connect_enabled);
}

TEST(Connection, SequenceAlwaysUsesAddressOneAndGivesUpUnansweredRecords)
{
    // An instrument at address 5 with address 5 saved: the sequence forces
    // address 1. Identification is answered whatever the address; the setup
    // records are not, and the sequence ends offline after its bound.
    ConnectionRig rig("KRV", 1, 6, Build::A, 5);
    ASSERT_TRUE(rig.ok());
    rig.settings.address = "5";
    rig.state.device_address.store(5);
    rig.open();
    EXPECT_EQ(rig.state.device_address.load(), 1);
    EXPECT_GE(rig.seen(RequestKind::Ident), 1);
    EXPECT_EQ(rig.seen(RequestKind::RecordRead), 0); // none reached the instrument at address 5
    EXPECT_FALSE(rig.state.connected.load());
    EXPECT_FALSE(rig.view.online);
    EXPECT_TRUE(rig.folder.read("logfile.txt").contains("Errore: Lettura setup interrotta al record 0"));
    EXPECT_TRUE(rig.connection->TRecover().isActive()); // the recover timer takes over
}

TEST(Connection, RemovingAnotherAdapterOnlyRefreshesAndReopens)
{
    ConnectionRig rig("KRV", 1, 6, Build::A);
    ASSERT_TRUE(rig.ok());
    rig.open();
    ASSERT_TRUE(rig.online());
    const int idents = rig.seen(RequestKind::Ident);
    rig.watcher->inject_arrival("/dev/ttyUSB9");
    EXPECT_TRUE(rig.port.isOpen()) << "another adapter arriving leaves the instrument's line open";
    EXPECT_TRUE(rig.view.shown_ports.items.contains("/dev/ttyUSB9"));
    rig.watcher->inject_removal("/dev/ttyUSB9");
    EXPECT_TRUE(rig.port.isOpen());
    EXPECT_TRUE(rig.state.connected.load());
    EXPECT_EQ(rig.settings.porta, rig.link);
    EXPECT_EQ(rig.seen(RequestKind::Ident), idents); // no new connection sequence
    const int live = rig.view.live_updates;
    ASSERT_TRUE(wait_until([&] { return rig.view.live_updates > live; }, 10000));
}

TEST(Connection, StoreClearsTheFlagsOnlyWhenAcknowledged)
{
    ConnectionRig rig("KRV", 1, 6, Build::A);
    ASSERT_TRUE(rig.ok());
    rig.open();
    ASSERT_TRUE(rig.online());
    rig.state.setup_changed.store(true);
    rig.fault("drop:command:0");
    rig.connection->SB1Click();
    ASSERT_TRUE(wait_until([&] { return rig.engine->queue_empty() && rig.engine->link_idle(); }, 10000));
    EXPECT_TRUE(rig.state.setup_changed.load()); // never acknowledged: still unsaved
    rig.sim->clear_faults();
    rig.connection->SB1Click();
    ASSERT_TRUE(wait_until([&] { return !rig.state.setup_changed.load(); }, 10000));
    EXPECT_EQ(rig.stores_acknowledged, 1);
}

TEST_P(ConnectionShapes, PhasesFollowTheLineAndTheTechnician)
{
    ASSERT_TRUE(rig.ok());
    QList<LinkPhase> phases;
    QObject::connect(rig.connection.get(), &Connection::phaseChanged, rig.connection.get(),
                     [&](LinkPhase p) { phases << p; });
    EXPECT_EQ(rig.connection->phase(), LinkPhase::Idle);
    rig.open();
    ASSERT_TRUE(rig.online());
    EXPECT_EQ(phases, (QList<LinkPhase> {LinkPhase::Connecting, LinkPhase::Online}));

    // Five unanswered polls: lost, and the recover timer brings it back.
    phases.clear();
    rig.fault("silence=2500");
    ASSERT_TRUE(wait_until([&] { return rig.connection->phase() == LinkPhase::Lost; }, 10000));
    EXPECT_FALSE(rig.state.read_complete.load()); // what was read is stale once shown offline
    ASSERT_TRUE(wait_until([&] { return rig.connection->phase() == LinkPhase::Online; }, 10000));
    EXPECT_EQ(phases.first(), LinkPhase::Lost);
    EXPECT_TRUE(rig.online());

    // The technician's offline switch, and back.
    rig.connection->Offline1Click(true);
    EXPECT_EQ(rig.connection->phase(), LinkPhase::Offline);
    EXPECT_TRUE(rig.state.offline_mode.load());
    rig.connection->Offline1Click(false);
    EXPECT_FALSE(rig.state.offline_mode.load());
    ASSERT_TRUE(wait_until([&] { return rig.connection->phase() == LinkPhase::Online; }, 10000));

    // Unplugged: idle until the port comes back.
    rig.fault("unplug=800");
    ASSERT_TRUE(wait_until([&] { return rig.connection->phase() == LinkPhase::Idle; }, 10000));
    ASSERT_TRUE(wait_until([&] { return rig.connection->phase() == LinkPhase::Online; }, 10000));

    // Closing is final: nothing moves it any more.
    rig.connection->set_shutting_down();
    rig.connection->Offline1Click(true);
    EXPECT_EQ(rig.connection->phase(), LinkPhase::Closing);
}

INSTANTIATE_TEST_SUITE_P(Builds, ConnectionShapes, every_build_and_shape(), served_shape_name);
