// Build A's window (offscreen) with its instrument behind a real ser2net,
// as behind a serial device server in a plant: the settings name the line
// by its address, start-up connects through it and reads everything, an
// edit is stored, a server that ends mid-poll takes the window offline and
// the next one brings it back by itself; the search window takes a network
// line typed by the technician and saves it as it saves a local port.

#include "gui/pages_window.h"

#include "link/connection.h"
#include "shell/window/main_window.h"
#include "shell/dialogs/search_window.h"
#include "shell/window/status_line.h"
#include "support/ser2net.h"

#include <QAction>
#include <QComboBox>
#include <QInputDialog>
#include <QPushButton>
#include <QTimer>
#include <gtest/gtest.h>

namespace qv {
namespace {

using sim::RequestKind;
using test::BoxAnswerer;
using test::Ser2net;
using test::wait_until;

#define SKIP_WITHOUT_SER2NET()                                                                                            \
    do {                                                                                                                  \
        if (!Ser2net::installed())                                                                                        \
            GTEST_SKIP() << "ser2net is not installed (scripts/install-deps.sh installs it)";                           \
    } while (0)

const QStringList kBase = {"CAL_CAPAC 25000", "CAL_DECIMAL 2", "CAL_VALDIV 1", "PAR_STABILITY 3"};

// The pages window with the settings naming the ser2net in front of the instrument.
class NetworkWindow : public test::PagesWindow {
public:
    explicit NetworkWindow(Ser2net::Mode mode) : test::PagesWindow(Build::A, "KRV", 1, 6, kBase), server(sim->slave_path(), mode) {}
    ~NetworkWindow()
    {
        // The program ends before its server does, as a technician closes it.
        if (configurator)
            configurator->finish();
        configurator.reset();
    }
    bool start_through_server()
    {
        if (!server.start())
            return false;
        folder.write_settings_for(server.address());
        return start();
    }
    bool online() const { return configurator->state.connected.load() && configurator->state.read_complete.load(); }
    QString status() const { return configurator->form->SB1->text(0); }
    int seen(RequestKind k) { return sim->with([k](sim::Instrument& in) { return in.requests_seen(k); }); }

    Ser2net server;
};

class NetworkWindowLines : public testing::TestWithParam<Ser2net::Mode> {};

TEST_P(NetworkWindowLines, StartUpReadsEverythingThroughTheServerAndAnEditIsStored)
{
    SKIP_WITHOUT_SER2NET();
    NetworkWindow w(GetParam());
    ASSERT_TRUE(w.start_through_server()) << w.server.output().toStdString();
    EXPECT_TRUE(w.configurator->form->windowTitle().contains(" - " + w.server.address() + " - Rev."))
        << w.configurator->form->windowTitle().toStdString();
    const ParameterModel& model = w.configurator->data->model();
    const int setup = model.fine_byte(SETUP);
    EXPECT_EQ(model.image().left(setup), w.sim->with([&](sim::Instrument& in) { return in.model().image().left(setup); }));
    EXPECT_EQ(w.text("Estab"), "3");
    EXPECT_EQ(w.text("Eportata_max"), "250.00");
    const int polls = w.seen(RequestKind::Poll);
    ASSERT_TRUE(wait_until([&] { return w.seen(RequestKind::Poll) >= polls + 3; }, 10000));

    w.leave("Estab", "4");
    ASSERT_TRUE(wait_until([&] { return w.writes() == 1; }, 10000));
    EXPECT_EQ(w.value("PAR_STABILITY"), "4");
    ASSERT_TRUE(wait_until([&] { return w.configurator->form->SB1->text(1) == "Some data are not saved! (Click Here)"; }, 10000));
    emit w.configurator->form->SB1->clicked(1);
    ASSERT_TRUE(wait_until([&] { return w.configurator->form->SB1->text(1) == "Data saved successfully"; }, 10000));
    w.sim->control("power-cycle");
    EXPECT_EQ(w.value("PAR_STABILITY"), "4");
    w.configurator->finish();
    EXPECT_TRUE(w.folder.read("QSetup.dat").startsWith(w.server.address().toLocal8Bit() + "\r\n"));
}

TEST_P(NetworkWindowLines, AServerEndedMidPollShowsOfflineAndTheNextOneBringsItBack)
{
    SKIP_WITHOUT_SER2NET();
    NetworkWindow w(GetParam());
    ASSERT_TRUE(w.start_through_server()) << w.server.output().toStdString();
    ASSERT_TRUE(wait_until([&] { return w.status().startsWith("Status:") && w.status() != "Status: Offline"; }, 10000));
    const int polls = w.seen(RequestKind::Poll);
    ASSERT_TRUE(wait_until([&] { return w.seen(RequestKind::Poll) >= polls + 2; }, 10000));

    w.server.kill();
    ASSERT_TRUE(wait_until([&] { return w.status() == "Status: Offline"; }, 10000)) << w.status().toStdString();
    EXPECT_FALSE(w.configurator->state.connected.load());

    const int records = w.seen(RequestKind::RecordRead);
    ASSERT_TRUE(w.server.restart()) << w.server.output().toStdString();
    ASSERT_TRUE(wait_until([&] { return w.online(); }, 20000));
    ASSERT_TRUE(wait_until([&] { return w.status() != "Status: Offline"; }, 10000));
    EXPECT_EQ(w.configurator->settings.porta, w.server.address());
    EXPECT_GE(w.seen(RequestKind::RecordRead), records + 3); // read again, as at any reconnection
}

INSTANTIATE_TEST_SUITE_P(Lines, NetworkWindowLines, testing::Values(Ser2net::Mode::Raw, Ser2net::Mode::Rfc2217),
                         [](const testing::TestParamInfo<Ser2net::Mode>& info) {
                             return info.param == Ser2net::Mode::Raw ? "tcp" : "rfc2217";
                         });

// The technician adds the line by its address ("+"), mistyped first; the
// window probes it as a port picked from the list, the instrument's card
// connects, and the address is saved with the settings.
TEST(NetworkSearchWindow, ATypedNetworkLineIsProbedConnectedAndSaved)
{
    SKIP_WITHOUT_SER2NET();
    NetworkWindow w(Ser2net::Mode::Rfc2217);
    ASSERT_TRUE(w.server.start()) << w.server.output().toStdString();
    w.folder.write_settings_for("NO");
    w.configurator = std::make_unique<Configurator>(Build::A, false);
    ASSERT_TRUE(w.configurator->start());
    TFSearch& search = *w.configurator->search;
    w.configurator->form->findChild<QAction*>("Connect1")->trigger();
    ASSERT_TRUE(search.isVisible());
    // Its help shows how a network line is named.
    EXPECT_TRUE(search.btnetwork->toolTip().contains("tcp://HOST:PORT")) << search.btnetwork->toolTip().toStdString();
    EXPECT_TRUE(search.btnetwork->toolTip().contains("rfc2217://HOST:PORT"));

    // The dialog of "+": first a name with no port, then the address.
    QStringList labels;
    QStringList typed {"rfc2217://127.0.0.1", w.server.address()};
    QTimer answer;
    answer.setInterval(10);
    QObject::connect(&answer, &QTimer::timeout, [&] {
        auto* dialog = qobject_cast<QInputDialog*>(QApplication::activeModalWidget());
        if (!dialog || !dialog->isVisible() || typed.isEmpty() || labels.size() > 2)
            return;
        labels << dialog->labelText();
        dialog->setTextValue(typed.takeFirst());
        dialog->accept();
    });
    answer.start();
    search.btnetwork->click();
    answer.stop();
    ASSERT_EQ(labels.size(), 2);
    EXPECT_TRUE(labels[0].contains("tcp://HOST:PORT"));
    EXPECT_TRUE(labels[1].contains("no port")) << labels[1].toStdString();

    ASSERT_TRUE(wait_until([&] {
        auto* card = search.findChild<QPushButton*>("Btsel01");
        return card && card->isVisible();
    }, 10000));
    EXPECT_EQ(search.CBPorta->currentText(), w.server.address());
    search.findChild<QPushButton*>("Btsel01")->click();
    ASSERT_TRUE(wait_until([&] { return w.online(); }, 10000));

    // The line stays on the list when it is rebuilt.
    w.configurator->form->findChild<QAction*>("Connect1")->trigger();
    ASSERT_TRUE(search.isVisible());
    EXPECT_EQ(search.CBPorta->currentText(), w.server.address());
    search.close();
    w.configurator->finish();
    EXPECT_TRUE(w.folder.read("QSetup.dat").startsWith(w.server.address().toLocal8Bit() + "\r\n"));
}

TEST(NetworkSearchWindow, AnAddressNobodyServesIsSaidAtOnce)
{
    NetworkWindow w(Ser2net::Mode::Raw);
    w.folder.write_settings_for("NO");
    w.configurator = std::make_unique<Configurator>(Build::A, false);
    ASSERT_TRUE(w.configurator->start());
    TFSearch& search = *w.configurator->search;
    w.configurator->form->findChild<QAction*>("Connect1")->trigger();
    ASSERT_TRUE(search.isVisible());
    const QString nobody = QStringLiteral("tcp://127.0.0.1:%1").arg(test::free_tcp_port());
    BoxAnswerer boxes;
    QString why;
    ASSERT_TRUE(search.add_network_line(nobody, &why)) << why.toStdString();
    ASSERT_TRUE(wait_until([&] { return !boxes.texts.isEmpty(); }, 10000));
    EXPECT_EQ(boxes.texts.value(0), nobody + " not Available");
    EXPECT_FALSE(w.configurator->state.connected.load());
    EXPECT_EQ(w.configurator->settings.porta, "NO");
    EXPECT_EQ(search.findChild<QPushButton*>("Btsel01"), nullptr);
}

} // namespace
} // namespace qv
