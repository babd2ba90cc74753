// The instrument behind a real ser2net, as behind a serial device server:
// the link reads everything and stores through a raw TCP line and a
// Telnet RFC 2217 line in each of the instrument's wordings; a backup and
// its restore travel the network; the device search sets each rate on the
// server's serial port; a server that goes away takes the connection
// offline and the next one brings it back; an address nobody serves is a
// port that cannot be opened. Each test starts its own ser2net on the
// loopback address and ends it.

#include "link/configurator_state.h"
#include "support/connection_rig.h"
#include "support/link_rig.h"
#include "support/ser2net.h"
#include "support/served.h"
#include "weighing/backup.h"
#include "weighing/device_search.h"

#include "platform/baud_table.h"

#include <QFile>

#include <gtest/gtest.h>

#include <tuple>

using namespace qv;
using namespace qv::test;
using sim::RequestKind;

namespace qv::sim::rtu {
// The wording by name in the test's description.
inline void PrintTo(AnswerMode m, std::ostream* os)
{
    *os << qv::test::mode_name(m);
}
} // namespace qv::sim::rtu

namespace {

#define SKIP_WITHOUT_SER2NET()                                                                                            \
    do {                                                                                                                  \
        if (!Ser2net::installed())                                                                                        \
            GTEST_SKIP() << "ser2net is not installed (scripts/install-deps.sh installs it)";                           \
    } while (0)

const char* mode_text(Ser2net::Mode m)
{
    return m == Ser2net::Mode::Raw ? "tcp" : "rfc2217";
}

// The link rig with its port moved from the pseudo-terminal to a ser2net in front of it.
struct NetworkLink {
    NetworkLink(Ser2net::Mode mode, sim::rtu::AnswerMode answers, const Served& served = kServed[0])
        : rig(served.family, served.program, served.release, served.build, {}, answers),
          server(rig.sim ? rig.sim->slave_path() : QString(), mode)
    {
    }
    bool start()
    {
        if (!rig.ok() || !server.start())
            return false;
        rig.port.close();
        rig.port.setDeviceName(server.address());
        rig.state.set_porta(rig.settings, server.address());
        return rig.port.open();
    }
    LinkRig rig;
    Ser2net server;
};

using LineAndWording = std::tuple<Ser2net::Mode, sim::rtu::AnswerMode>;

std::string line_and_wording(const testing::TestParamInfo<LineAndWording>& info)
{
    return std::string(mode_text(std::get<0>(info.param))) + "_" + mode_name(std::get<1>(info.param));
}

auto every_line_and_wording()
{
    return testing::Combine(testing::Values(Ser2net::Mode::Raw, Ser2net::Mode::Rfc2217), testing::ValuesIn(kAnswerModes));
}

class OverSer2net : public testing::TestWithParam<LineAndWording> {};

TEST_P(OverSer2net, ReadsEverythingPollsEditsAndStores)
{
    SKIP_WITHOUT_SER2NET();
    const auto [mode, answers] = GetParam();
    NetworkLink net(mode, answers);
    ASSERT_TRUE(net.start()) << net.rig.port.errorString().toStdString() << net.server.output().toStdString();
    LinkRig& rig = net.rig;
    EXPECT_TRUE(rig.port.isNetwork());
    ASSERT_TRUE(rig.connect());
    EXPECT_EQ(rig.state.model_label, "Progr.01 Rel.0.6");

    // The setup read in records and the configuration block are the instrument's own.
    const int setup = rig.model.fine_byte(SETUP);
    const int config = rig.model.fine_byte(CONFIG) - setup;
    EXPECT_EQ(rig.model.image().left(setup), rig.sim->with([&](sim::Instrument& in) { return in.model().image().left(setup); }));
    EXPECT_EQ(rig.model.image().mid(setup, config), rig.sim->with([](sim::Instrument& in) { return in.block(CONFIG); }));

    const int live = rig.view.live_updates;
    ASSERT_TRUE(wait_until([&] { return rig.view.live_updates >= live + 5; }, 10000));

    // An edit, then the store: both acknowledged, the instrument holds and keeps it.
    const auto entry = rig.model.voce_di_codice(profile(Build::A).trim.offset);
    ASSERT_TRUE(entry);
    const RequestId write = rig.engine->write(profile(Build::A).trim.offset, "321");
    ASSERT_TRUE(rig.engine->wait_answered(write, 10000));
    const int stores = rig.sim->with([](sim::Instrument& in) { return in.setup_stores(); });
    const RequestId store = rig.engine->command(0, rig.state.profile().store_setup_command);
    std::optional<Answer> stored;
    QObject::connect(rig.engine.get(), &Link::answered, rig.engine.get(), [&](const Answer& a) {
        if (a.id == store)
            stored = a;
    });
    ASSERT_TRUE(wait_until([&] { return stored.has_value(); }, 10000));
    EXPECT_TRUE(stored->ok()) << outcome_text(*stored).toStdString();
    EXPECT_EQ(rig.sim->with([](sim::Instrument& in) { return in.value("USR_OFFANA").value_or(QString()); }), "321");
    EXPECT_EQ(rig.sim->with([](sim::Instrument& in) { return in.setup_stores(); }), stores + 1);
    // Nothing went unanswered or garbled on the way.
    EXPECT_FALSE(rig.folder.read("logfile.txt").contains("Errore:")) << rig.folder.read("logfile.txt").toStdString();
}

// The window as the backup and restore see it: every question answered YES.
struct YesView : BackupView {
    bool ask(const QString& text, int kind) override
    {
        (kind == 0 ? questions : messages) << text;
        return kind == 0;
    }
    void show_setup() override {}
    void refill_pages() override {}
    void restored() override { ++restores; }
    void stop_recover() override {}
    void start_recover() override {}
    QStringList questions, messages;
    int restores = 0;
};

bool run(Procedure& p)
{
    p.start();
    return p.wait(30000) && p.finished_ok();
}

TEST_P(OverSer2net, ABackupAndItsRestoreTravelTheNetwork)
{
    SKIP_WITHOUT_SER2NET();
    const auto [mode, answers] = GetParam();
    NetworkLink net(mode, answers);
    ASSERT_TRUE(net.start()) << net.rig.port.errorString().toStdString();
    LinkRig& rig = net.rig;
    ASSERT_TRUE(rig.connect());
    const int s = rig.model.fine_byte(SETUP);
    auto held = [&] { return rig.sim->with([](sim::Instrument& in) { return in.block(SETUP); }); };

    // The instrument as it is now, read afresh and saved.
    QByteArray saved_setup = held();
    for (int i = 4; i < s; i += 7)
        saved_setup[i] = char(0x20 + i % 50);
    ASSERT_TRUE(rig.sim->with([&](sim::Instrument& in) { return in.set_block(SETUP, saved_setup); }));
    YesView view;
    BackupRead read(*rig.engine, rig.model, rig.state, view);
    rig.state.backup_interrotto = true;
    ASSERT_TRUE(run(read)) << view.messages.join('|').toStdString();
    EXPECT_EQ(rig.model.image().left(s), saved_setup);
    const QString path = rig.folder.file("network.mem");
    ASSERT_TRUE(scrivi_backup(path, rig.model, rig.state));

    // The instrument changes; the file puts it back.
    QByteArray other = saved_setup;
    for (int i = 3; i < s; i += 5)
        other[i] = char(other[i] ^ 0x55);
    ASSERT_TRUE(rig.sim->with([&](sim::Instrument& in) { return in.set_block(SETUP, other); }));
    const int stores = rig.sim->with([](sim::Instrument& in) { return in.setup_stores(); });
    Restore restore(*rig.engine, rig.model, rig.state, view, path);
    ASSERT_TRUE(run(restore)) << view.messages.join('|').toStdString();
    EXPECT_EQ(held(), (*backup::read_whole(path, nullptr)).left(s));
    EXPECT_EQ(held().mid(2), saved_setup.mid(2)); // all but the checksum the file carries
    EXPECT_EQ(rig.sim->with([](sim::Instrument& in) { return in.setup_stores(); }), stores + 1);
    EXPECT_EQ(rig.seen(RequestKind::RecordWrite), (s + 31) / 32);
    EXPECT_EQ(view.restores, 1);
}

INSTANTIATE_TEST_SUITE_P(Lines, OverSer2net, every_line_and_wording(), line_and_wording);

// As a search over rates does (the port reopened at each): the server's
// serial port takes each rate before anything is sent at it, and the
// instrument, which only hears its own rate, is found there alone.
TEST(Rfc2217, TheDeviceSearchSetsEachRateOnTheServersPort)
{
    SKIP_WITHOUT_SER2NET();
    NetworkLink net(Ser2net::Mode::Rfc2217, sim::rtu::AnswerMode::Echo);
    ASSERT_TRUE(net.start()) << net.rig.port.errorString().toStdString();
    LinkRig& rig = net.rig;
    const QString pty = rig.sim->slave_path();
    ASSERT_EQ(terminal_baud(pty), 115200);
    constexpr int kInstrumentBaud = 19200;

    QList<int> found_at;
    for (std::size_t i = 0; i < kSearchBauds.size(); ++i) {
        const int baud = QString::fromLatin1(kSearchBauds[i]).toInt();
        if (!is_line_rate(baud) || baud == 28800) // a rate the terminal has no constant for
            continue;
        SCOPED_TRACE(baud);
        rig.port.close();
        ASSERT_TRUE(rig.port.setBaudRate(baud));
        ASSERT_TRUE(rig.port.open()) << rig.port.errorString().toStdString();
        ASSERT_TRUE(wait_until([&] { return terminal_baud(pty) == baud; }, 5000)) << terminal_baud(pty);
        rig.sim->set_baud(baud);
        if (baud == kInstrumentBaud)
            rig.sim->clear_faults();
        else
            rig.fault("silence=600000");
        DeviceSearch search(*rig.engine, rig.model, rig.state.profile().address_code);
        search.set_try_wait(search_try_wait_ms(int(i)));
        ASSERT_TRUE(run(search));
        if (search.found())
            found_at << baud;
    }
    EXPECT_EQ(found_at, QList<int> {kInstrumentBaud});

    // A rate set while the line is open reaches the server's port too.
    ASSERT_TRUE(rig.port.setBaudRate(57600));
    ASSERT_TRUE(wait_until([&] { return terminal_baud(pty) == 57600; }, 5000)) << terminal_baud(pty);
}

// The headless connection behind ser2net: what the program does when the
// server goes and comes back, and with an address nobody serves.
class ConnectionOverSer2net : public testing::TestWithParam<Ser2net::Mode> {};

TEST_P(ConnectionOverSer2net, AServerEndedMidPollGoesOfflineAndTheNextOneBringsItBack)
{
    SKIP_WITHOUT_SER2NET();
    ConnectionRig rig("KRV", 1, 6, Build::A);
    ASSERT_TRUE(rig.ok());
    Ser2net server(rig.sim->slave_path(), GetParam());
    ASSERT_TRUE(server.start());
    rig.state.set_porta(rig.settings, server.address());
    rig.connection->impostacom();
    ASSERT_TRUE(wait_until([&] { return rig.online(); }, 10000));
    const int polls = rig.seen(RequestKind::Poll);
    ASSERT_TRUE(wait_until([&] { return rig.seen(RequestKind::Poll) >= polls + 3; }, 10000));

    server.kill();
    ASSERT_TRUE(wait_until([&] { return !rig.state.connected.load(); }, 10000));
    EXPECT_FALSE(rig.view.online);
    EXPECT_TRUE(rig.folder.read("logfile.txt").contains("Errore: USB rimossa!!"));
    // The line stays the technician's choice while its server is away.
    EXPECT_EQ(rig.settings.porta, server.address());

    const int records = rig.seen(RequestKind::RecordRead);
    ASSERT_TRUE(server.restart()) << server.output().toStdString();
    ASSERT_TRUE(wait_until([&] { return rig.online(); }, 20000));
    EXPECT_EQ(rig.settings.porta, server.address());
    EXPECT_GT(rig.seen(RequestKind::RecordRead), records); // read again as at any reconnection
    const int after = rig.seen(RequestKind::Poll);
    EXPECT_TRUE(wait_until([&] { return rig.seen(RequestKind::Poll) >= after + 3; }, 10000));
}

TEST_P(ConnectionOverSer2net, AnAddressNobodyServesIsAPortThatCannotBeOpened)
{
    ConnectionRig rig("KRV", 1, 6, Build::A);
    ASSERT_TRUE(rig.ok());
    const QString address = QStringLiteral("%1://127.0.0.1:%2").arg(mode_text(GetParam())).arg(free_tcp_port());
    rig.state.set_porta(rig.settings, address);
    rig.connection->impostacom();
    EXPECT_FALSE(rig.port.isOpen());
    EXPECT_FALSE(rig.state.connected.load());
    EXPECT_EQ(rig.settings.porta, "NO");
    EXPECT_TRUE(rig.folder.read("logfile.txt").contains("Errore: Apertura della porta"));
    EXPECT_TRUE(rig.port.errorString().startsWith(address + ": ")) << rig.port.errorString().toStdString();
    EXPECT_TRUE(rig.port.errorString().contains("refused")) << rig.port.errorString().toStdString();
    // Not a device node: no permission question about it.
    EXPECT_TRUE(rig.view.questions.isEmpty()) << rig.view.questions.join('|').toStdString();
}

INSTANTIATE_TEST_SUITE_P(Lines, ConnectionOverSer2net, testing::Values(Ser2net::Mode::Raw, Ser2net::Mode::Rfc2217),
                         [](const testing::TestParamInfo<Ser2net::Mode>& info) { return mode_text(info.param); });

} // namespace
