// The configurator's main window (offscreen) against the simulated
// instrument on a pseudo-terminal: start-up connects, reads everything and
// polls; the line goes silent or away and comes back; the technician works
// offline; a whole setup block is written back.

#include "gui/answer_modes.h"
#include "gui/shell_support.h"

#include "engine/simulated_instrument.h"
#include "link/connection.h"
#include "link/frames.h"
#include "shell/app/data_form.h"
#include "shell/app/form_link_view.h"
#include "shell/live/live_panel.h"
#include "shell/window/main_window.h"
#include "shell/window/status_line.h"
#include "support/qt_wait.h"
#include "support/sim_factory.h"

#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <cmath>
#include <QDir>
#include <QToolButton>
#include <gtest/gtest.h>

namespace qv {
namespace {

using test::BoxAnswerer;
using test::ShellFolder;
using test::wait_until;
using sim::RequestKind;

// A KRV program whose setup is 70 bytes: read as records of 32, 32 and 6.
const char kSeventyByteSetup[] =
    "[SETUP]=0\r\nCAL_CAPAC=41001\r\nCAL_SENSIT=41003\r\nCAL_VALDIV=11005\r\nCAL_DECIMAL=11006\r\n"
    "CAL_PRELOAD=41007\r\nCAL_ZERO=41009\r\nCAL_SPAN=61011\r\nCAL_ZERO_LINEAR=41013\r\nCOM_ADDRESS=11015\r\n"
    "COM_IPADDR1=11016\r\nCOM_IPADDR2=11017\r\nCOM_IPADDR3=11018\r\nCOM_IPADDR4=11019\r\nPAR_FULLSCALE=41020\r\n"
    "PAR_STABILITY=11022\r\nANA_ZERO=41023\r\nANA_FULLSCALE=41025\r\nSETPOINT1=41027\r\nSETPOINT2=41029\r\n"
    "G_CAL=41031\r\nG_USE=41033\r\nCHECK_SUM=21035\r\nFUN_STANDBY=21036\r\nFUN_PASSWORD=21037\r\n"
    "FLT_FACTOR=11038\r\nFLT_OUTRATE=11039\r\nFLT_NUMOLSDATA=11040\r\nPAR_ZEROTRACK=11041\r\n"
    "[CONFIG]=9000\r\nCFG_FIRMWARE=29001\r\nCFG_COMMAND=29002\r\nCFG_PUNTIZERO=49003\r\nCFG_PUNTIFS=49005\r\n"
    "[DATA]=9100\r\nWGT_STATUS=29101\r\nWGT_NETTO=59102\r\nWGT_PUNTI=49104\r\nWGT_PUNTICONV=49106\r\n";

class ConnectedWindow {
public:
    explicit ConnectedWindow(const char* family = "KRV", int program = 5, int release = 1, Build build = Build::A,
                             sim::rtu::AnswerMode answers = sim::rtu::AnswerMode::Echo)
        : build_(build)
    {
        // The shipped definition files plus the small one of this test.
        folder.install_definitions();
        folder.write("Config/KRV05_01.def", kSeventyByteSetup);

        link = folder.file("ttyQV0");
        sim = test::start_simulator(family, program, release, 1, link, true, {answers});
        // Port, baud rate, language, top, left, style, address, then the rest.
        folder.write_settings_for(link);
    }
    ~ConnectedWindow()
    {
        if (configurator)
            configurator->finish();
        configurator.reset();
        sim.reset();
    }
    bool start()
    {
        configurator = std::make_unique<Configurator>(build_, false);
        return sim && configurator->start();
    }
    bool online() const { return configurator->state.connected.load() && configurator->state.read_complete.load(); }
    int seen(RequestKind k) { return sim->with([k](sim::Instrument& in) { return in.requests_seen(k); }); }
    QString status() const { return configurator->form->SB1->text(0); }
    Connection& connection() { return *configurator->data->connection(); }

    Build build_;
    ShellFolder folder;
    QString link;
    std::unique_ptr<sim::SimulatedInstrument> sim;
    std::unique_ptr<Configurator> configurator;
};

// Every connection reads the setup records, whose answers' header the instrument words as it likes.
class ConnectionAnswers : public testing::TestWithParam<sim::rtu::AnswerMode> {};

TEST_P(ConnectionAnswers, StartUpIdentifiesReadsSetupAsRecordsAndPolls)
{
    ConnectedWindow w("KRV", 5, 1, Build::A, GetParam());
    ASSERT_TRUE(w.start());
    ASSERT_TRUE(w.online());
    EXPECT_EQ(w.configurator->state.model_label, "Progr.05 Rel.0.1");
    EXPECT_TRUE(w.configurator->state.def_path.endsWith("Config/KRV05_01.def"));
    EXPECT_EQ(w.configurator->data->model().fine_byte(SETUP), 70);
    // The records asked for: 32, 32 and 6 bytes.
    const QStringList frames = w.sim->with([](sim::Instrument& in) { return in.last_frames(50); });
    QStringList records;
    for (const QString& f : frames)
        if (f.startsWith("01 14"))
            records << f.left(8);
    EXPECT_EQ(records, (QStringList {"01 14 20", "01 14 20", "01 14 06"}));
    EXPECT_TRUE(w.configurator->form->windowTitle().contains(" - " + w.link + " - Rev."));
    EXPECT_TRUE(w.configurator->form->findChild<QToolButton*>("Button1")->isEnabled());
    const int polls = w.seen(RequestKind::Poll);
    ASSERT_TRUE(wait_until([&] { return w.seen(RequestKind::Poll) >= polls + 3; }, 10000));
    // Green "Tx OK" after the answered reads, "Ready" once the status timer ran out.
    ASSERT_TRUE(wait_until([&] { return w.status() == "Status:Ready"; }, 10000)) << w.status().toStdString();
    // A fresh connection writes nothing.
    EXPECT_EQ(w.seen(RequestKind::Write) + w.seen(RequestKind::Command) + w.seen(RequestKind::RecordWrite), 0);
}

TEST_P(ConnectionAnswers, SilenceShowsOfflineAndAnswersBringItBack)
{
    ConnectedWindow w("KRV", 5, 1, Build::A, GetParam());
    ASSERT_TRUE(w.start());
    ASSERT_TRUE(w.online());
    ASSERT_TRUE(wait_until([&] { return w.status().startsWith("Status:") && w.status() != "Status: Offline"; }, 10000));
    int records = w.seen(RequestKind::RecordRead);
    w.sim->add_faults(*sim::parse_faults("silence=2500", nullptr));
    ASSERT_TRUE(wait_until([&] { return w.status() == "Status: Offline"; }, 10000));
    EXPECT_FALSE(w.configurator->state.connected.load());
    ASSERT_TRUE(wait_until([&] { return w.online(); }, 10000));
    ASSERT_TRUE(wait_until([&] { return w.status().startsWith("Status:") && w.status() != "Status: Offline"; }, 10000));
    EXPECT_TRUE(w.configurator->form->findChild<QToolButton*>("Button1")->isEnabled());
    // Back online means the setup was read again.
    EXPECT_GE(w.seen(RequestKind::RecordRead), records + 3);

    // The device disappears and returns under the same path.
    ASSERT_TRUE(wait_until([&] { return w.status() != "Status: Offline"; }, 10000));
    records = w.seen(RequestKind::RecordRead);
    w.sim->add_faults(*sim::parse_faults("unplug=700", nullptr));
    ASSERT_TRUE(wait_until([&] { return w.status() == "Status: Offline"; }, 10000));
    ASSERT_TRUE(wait_until([&] { return w.online(); }, 10000));
    EXPECT_EQ(w.configurator->settings.porta, w.link);
    EXPECT_GE(w.seen(RequestKind::RecordRead), records + 3);
}

INSTANTIATE_TEST_SUITE_P(ConnectionWindow, ConnectionAnswers, testing::ValuesIn(test::kAnswerModes),
                         test::answer_mode_case);

TEST(ConnectionWindow, OfflineMenuStopsTrafficAndUncheckingReconnects)
{
    ConnectedWindow w;
    ASSERT_TRUE(w.start());
    ASSERT_TRUE(w.online());
    auto* offline = w.configurator->form->findChild<QAction*>("Offline1");
    ASSERT_TRUE(offline);
    offline->setChecked(true);
    EXPECT_FALSE(w.configurator->data->port().isOpen());
    EXPECT_TRUE(w.configurator->form->findChild<QToolButton*>("Button1")->isEnabled()); // pages stay usable
    EXPECT_FALSE(w.configurator->form->findChild<QAction*>("Connect1")->isEnabled());
    const int polls = w.seen(RequestKind::Poll);
    wait_until([] { return false; }, 700);
    EXPECT_EQ(w.seen(RequestKind::Poll), polls);

    offline->setChecked(false);
    ASSERT_TRUE(wait_until([&] { return w.online(); }, 10000));
    EXPECT_TRUE(w.configurator->form->findChild<QAction*>("Connect1")->isEnabled());
}

TEST(ConnectionWindow, SetupBlockWrittenAndRetryQuestion)
{
    ConnectedWindow w;
    ASSERT_TRUE(w.start());
    ASSERT_TRUE(w.online());
    ParameterModel& model = w.configurator->data->model();
    ASSERT_EQ(model.encode_value(*model.voce_di_codice(8), "12345"), ParameterModel::StoreResult::Ok);
    {
        BoxAnswerer boxes({"btSI"});
        w.connection().write_setup_block();
        EXPECT_EQ(boxes.texts, QStringList {"Are you sure to write data on instrument?"});
    }
    EXPECT_EQ(w.seen(RequestKind::RecordWrite), 3);
    EXPECT_EQ(w.sim->control("get CAL_CAPAC"), "12345");
    EXPECT_EQ(w.sim->with([](sim::Instrument& in) { return in.setup_stores(); }), 1);

    // Unanswered records: NO abandons, YES retries half a second later.
    w.sim->add_faults(*sim::parse_faults("drop:record-write:0", nullptr));
    {
        BoxAnswerer boxes({"btSI", "BtNO"});
        w.connection().write_setup_block();
        EXPECT_EQ(boxes.texts.value(1), "Communication error, retry?");
        EXPECT_EQ(w.connection().wait_state(), 0);
    }
    bool written = false;
    QObject::connect(&w.connection(), &Connection::setupWriteFinished, &w.connection(), [&](bool ok) { written = ok; });
    {
        BoxAnswerer boxes({"btSI", "btSI"});
        w.connection().write_setup_block();
        EXPECT_EQ(w.connection().wait_state(), 4);
        w.sim->clear_faults();
        ASSERT_TRUE(wait_until([&] { return written; }, 10000));
        EXPECT_EQ(boxes.texts.size(), 2); // the retry asks no first question again
    }
}

TEST(ConnectionWindow, StatusLineClickStoresOnlyWhenAcknowledged)
{
    ConnectedWindow w;
    ASSERT_TRUE(w.start());
    ASSERT_TRUE(w.online());
    w.configurator->state.setup_changed.store(true);
    w.configurator->data->view()->refresh_save_panel();
    EXPECT_EQ(w.configurator->form->SB1->text(1), "Some data are not saved! (Click Here)");
    emit w.configurator->form->SB1->clicked(1);
    ASSERT_TRUE(wait_until([&] { return !w.configurator->state.setup_changed.load(); }, 10000));
    EXPECT_EQ(w.configurator->form->SB1->text(1), "Data saved successfully");
    EXPECT_EQ(w.sim->with([](sim::Instrument& in) { return in.setup_stores(); }), 1);
}

} // namespace
} // namespace qv

namespace qv {
namespace {

TEST(LivePanelWindow, WeightLampsAndGraphFollowTheLoad)
{
    ConnectedWindow w;
    ASSERT_TRUE(w.start());
    ASSERT_TRUE(w.online());
    w.sim->control("noise 0");
    w.sim->control("load 4321");
    QLabel* display = w.configurator->form->LbPeso;
    auto* stable = w.configurator->form->findChild<QLabel*>("Pan_stabile");
    ASSERT_TRUE(stable);
    ASSERT_TRUE(wait_until([&] { return display->text() == "4321" && stable->property("lit").toBool(); }, 10000))
        << display->text().toStdString();

    // While the load moves the stable lamp goes dark, then the display follows.
    w.sim->control("load 6000");
    ASSERT_TRUE(wait_until([&] { return !stable->property("lit").toBool(); }, 10000));
    ASSERT_TRUE(wait_until([&] { return display->text() == "6000"; }, 10000));

    // Beyond the full scale: overload.
    w.sim->control("load 11000");
    ASSERT_TRUE(wait_until([&] { return display->text() == " O-L "; }, 10000)) << display->text().toStdString();

    // The line goes silent: nothing of the last poll stays shown as true.
    w.sim->control("load 4321");
    ASSERT_TRUE(wait_until([&] { return display->text() == "4321" && stable->property("lit").toBool(); }, 10000));
    const int polls_before = w.seen(RequestKind::Poll);
    w.sim->add_faults(*sim::parse_faults("silence=2500", nullptr));
    ASSERT_TRUE(wait_until([&] { return w.status() == "Status: Offline"; }, 10000));
    EXPECT_FALSE(stable->property("lit").toBool());
    EXPECT_EQ(display->text(), "------");
    // Back online, the lamp lights only from a poll of the new connection.
    ASSERT_TRUE(wait_until([&] { return w.online(); }, 10000));
    ASSERT_TRUE(wait_until([&] { return stable->property("lit").toBool(); }, 10000));
    EXPECT_GT(w.seen(RequestKind::Poll), polls_before);
    EXPECT_EQ(display->text(), "4321");

    // Every refresh added a point to the weight graph.
    LivePanel* panel = w.configurator->data->view()->live_panel();
    ASSERT_TRUE(panel);
    EXPECT_GT(panel->weight_points(0), 10);
    EXPECT_LE(panel->weight_points(0), 301);
    EXPECT_TRUE(w.configurator->form->findChild<QWidget*>("Chart1"));

    // The filter graph starts once the first calibration point gives its factor.
    auto* sig1 = w.configurator->form->findChild<QLineEdit*>("e_sig1");
    auto* weight1 = w.configurator->form->findChild<QLineEdit*>("Epeso1a");
    if (sig1 && weight1) {
        EXPECT_EQ(panel->filter_points(1), 0);
        sig1->setText("1.0000");
        weight1->setText("5000");
        ASSERT_TRUE(wait_until([&] { return panel->filter_points(1) > 3; }, 10000));
        EXPECT_GT(panel->filter_points(0), 3); // no second point: the filtered series runs too
    }
}

} // namespace
} // namespace qv

namespace qv {
namespace {

TEST(LivePanelWindow, TwoChannelModelLightsEachChannelsLamps)
{
    ConnectedWindow w("KRV", 8, 10);
    ASSERT_TRUE(w.start());
    ASSERT_TRUE(w.online());
    w.sim->control("noise 0");
    w.sim->control("load 3000");
    w.sim->control("load2 1500");
    auto* stable_a = w.configurator->form->findChild<QLabel*>("Pan_stabileA");
    auto* net_b = w.configurator->form->findChild<QLabel*>("Pan_NETB");
    ASSERT_TRUE(stable_a && net_b);
    ASSERT_TRUE(wait_until([&] { return stable_a->property("lit").toBool(); }, 10000));
    EXPECT_FALSE(w.configurator->form->findChild<QWidget*>("Pan_lampsAB")->isHidden());
    EXPECT_TRUE(w.configurator->form->findChild<QWidget*>("Pan_lamps")->isHidden());
    EXPECT_FALSE(net_b->property("lit").toBool());
    // A tare of both channels (each carrying a load) lights both net lamps.
    w.configurator->data->link().command(0, 2);
    ASSERT_TRUE(wait_until([&] { return net_b->property("lit").toBool(); }, 10000));
    EXPECT_TRUE(w.configurator->form->findChild<QLabel*>("Pan_NETA")->property("lit").toBool());
}

} // namespace
} // namespace qv

namespace qv {
namespace {

TEST(LivePanelWindow, BuildBTwoChannelShowsTheTotal)
{
    ConnectedWindow w("RBQ", 6, 8, Build::B);
    ASSERT_TRUE(w.start());
    ASSERT_TRUE(w.online());
    w.sim->control("noise 0");
    w.sim->control("load 1200");
    w.sim->control("load2 300");
    auto* total = w.configurator->form->findChild<QLabel*>("LbPesoT");
    ASSERT_TRUE(total);
    const int d = w.configurator->data->model().decimali(0);
    ASSERT_EQ(d, w.configurator->data->model().decimali(1)); // the simulator's default
    const QString expected = QLocale::c().toString(1500 / std::pow(10.0, d), 'f', d);
    ASSERT_TRUE(wait_until([&] { return total->text() == expected; }, 10000)) << total->text().toStdString();
    // A channel that cannot show a weight blanks the total.
    w.sim->control("load2 1000000");
    ASSERT_TRUE(wait_until([&] { return total->text() == "-----"; }, 10000)) << total->text().toStdString();
}

} // namespace
} // namespace qv

namespace qv {
namespace {

TEST(LivePanelWindow, BuildBTouchPointFollowsTheScreen)
{
    ConnectedWindow w("RBQ", 3, 10, Build::B);
    ASSERT_TRUE(w.start());
    ASSERT_TRUE(w.online());
    LivePanel* panel = w.configurator->data->view()->live_panel();
    ASSERT_TRUE(panel);
    w.sim->control("set VAL_TS_X 100");
    w.sim->control("set VAL_TS_Y 28");
    ASSERT_TRUE(wait_until([&] { return panel->touch_point() == QPointF(100, 100); }, 10000));
    // 255 means no touch: the last point stays.
    w.sim->control("set VAL_TS_X 255");
    w.sim->control("set VAL_TS_Y 255");
    wait_until([] { return false; }, 400);
    EXPECT_EQ(panel->touch_point(), QPointF(100, 100));
}

} // namespace
} // namespace qv
