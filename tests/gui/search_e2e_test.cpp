// The search window and the data window of the running configurator
// (offscreen) against simulated instruments on pseudo-terminals, with ports
// announced through the port watcher as the system would.

#include "gui/answer_modes.h"
#include "gui/shell_support.h"

#include "engine/simulated_instrument.h"
#include "link/connection.h"
#include "shell/app/data_form.h"
#include "shell/dialogs/data_window.h"
#include "shell/window/main_window.h"
#include "shell/dialogs/search_window.h"
#include "support/null_modem.h"
#include "support/qt_wait.h"
#include "support/sim_factory.h"

#include <QAction>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSvgRenderer>
#include <gtest/gtest.h>

namespace qv {
namespace {

using test::BoxAnswerer;
using test::ShellFolder;
using test::wait_until;
using sim::RequestKind;

// Joins a simulated instrument and a configurator through a link path in a temporary program
// folder. The constructor prepares the folder and starts the simulator, but the configurator
// exists only after start(), so search(), state(), online(), key(), announce() and choose() need
// that call first.
class SearchBench {
public:
    // `port` is the settings' port: the simulator's link, or "NO".
    explicit SearchBench(bool configured, Build build = Build::A, const char* family = "KRV", int address = 1,
                         bool ident_any_address = true, sim::rtu::AnswerMode answers = sim::rtu::AnswerMode::Echo)
        : build_(build)
    {
        folder.install_definitions();
        link = folder.file("ttyQV0");
        // Build B runs as 3 and 10, A and C as 1 and 6. The family is a separate argument, so a
        // bench made with Build::C alone still simulates a "KRV".
        const int program = build == Build::A ? 1 : build == Build::B ? 3 : 1;
        const int release = build == Build::A ? 6 : build == Build::B ? 10 : 6;
        sim = test::start_simulator(family, program, release, address, link, ident_any_address, {answers});
        // With "NO" the simulator still listens at the link, but the configurator starts without a
        // port, and a test has to announce the link and choose it.
        folder.write_settings_for(configured ? link : QStringLiteral("NO"));
    }
    ~SearchBench()
    {
        // A test may end before start() made the configurator. One that called finish() itself, to
        // read the saved settings, gets a second call here, so finish() must bear being repeated.
        if (configurator)
            configurator->finish();
        // The configurator goes first, so that its end of the line is gone before the simulator
        // behind it.
        configurator.reset();
        sim.reset();
    }
    bool start(const LineOverride& line = {})
    {
        configurator = std::make_unique<Configurator>(build_, false);
        // The override has to be in place between construction and start(), which opens the port.
        configurator->state.line_override = line;
        // A simulator that failed to start gives false here, so the ASSERT_TRUE around start()
        // covers both sides.
        return sim && configurator->start();
    }
    TFSearch& search() { return *configurator->search; }
    ConfiguratorState& state() { return configurator->state; }
    // A connection counts as online only when the parameters have been read too; tests that
    // compare counts or contents would otherwise race with the first read.
    bool online() const { return configurator->state.connected.load() && configurator->state.read_complete.load(); }
    // The count runs from the simulator's start, so tests take a value beforehand and compare with
    // it.
    int seen(RequestKind k) { return sim->with([k](sim::Instrument& in) { return in.requests_seen(k); }); }
    void key(int k, Qt::KeyboardModifiers mods)
    {
        // sendEvent delivers the key before it returns, so a test can check the window on the next
        // line without waiting.
        QKeyEvent e(QEvent::KeyPress, k, mods);
        QCoreApplication::sendEvent(configurator->form.get(), &e);
    }
    void announce(const QString& port) { configurator->data->watcher().inject_arrival(port); }
    // The technician picks an item of the port list.
    void choose(const QString& port)
    {
        // The port must already be listed, by the settings or by announce(): findText gives -1 for
        // an unknown one and the list would select nothing.
        QComboBox* list = search().CBPorta;
        list->setCurrentIndex(list->findText(port));
        // Setting the index from code does not emit activated, which Qt keeps for a user's choice,
        // so it is emitted by hand.
        emit list->activated(list->currentIndex());
    }
    // Looked up afresh at each call, because a new search replaces the card; null while there is
    // none.
    QPushButton* card_button() { return search().findChild<QPushButton*>("Btsel01"); }
    bool card_shown() { return card_button() && card_button()->isVisible(); }

    Build build_;
    // Declared before the simulator and the configurator, so it is destroyed after both and the
    // link and settings files outlast their users.
    ShellFolder folder;
    QString link;
    std::unique_ptr<sim::SimulatedInstrument> sim;
    std::unique_ptr<Configurator> configurator;
};

// The parameter is the way the simulator answers, so the whole path from no port to a saved one
// runs once for each mode.
class SearchAnswers : public testing::TestWithParam<sim::rtu::AnswerMode> {};

TEST_P(SearchAnswers, NoPortAtStartThenTheTechnicianPicksTheInstrument)
{
    SearchBench w(false, Build::A, "KRV", 1, true, GetParam());
    ASSERT_TRUE(w.start());
    EXPECT_FALSE(w.state().connected.load());
    EXPECT_FALSE(w.search().isVisible());

    // F5 and "Connect" both show it. A stored speed the list lacks selects nothing.
    w.configurator->settings.velocita = "14400";
    w.key(Qt::Key_F5, Qt::NoModifier);
    ASSERT_TRUE(w.search().isVisible());
    EXPECT_EQ(w.search().CBBaud->currentIndex(), -1);
    w.search().close();
    ASSERT_FALSE(w.search().isVisible());
    w.configurator->form->findChild<QAction*>("Connect1")->trigger();
    ASSERT_TRUE(w.search().isVisible());
    EXPECT_EQ(w.search().CBPorta->currentText(), "NO");
    EXPECT_TRUE(w.search().CBBaud->isHidden());
    EXPECT_EQ(w.search().CBBaud->count(), 9);

    // The adapter appears while the window is open: listed and opened, not connected.
    w.announce(w.link);
    EXPECT_NE(w.search().CBPorta->findText(w.link), -1);
    EXPECT_FALSE(w.state().connected.load());

    w.choose(w.link);
    ASSERT_TRUE(wait_until([&] { return w.card_shown(); }, 10000));
    EXPECT_EQ(w.card_button()->text(), "CH: 1");
    EXPECT_EQ(w.search().findChildren<SearchCard*>().size(), 2); // the hidden template and the card
    EXPECT_TRUE(w.search().findChild<SearchCard*>("KRV")->isHidden());
    // Finding the instrument takes identification only; polling has to wait until the card is
    // clicked.
    EXPECT_EQ(w.seen(RequestKind::Poll), 0);

    w.card_button()->click();
    ASSERT_TRUE(wait_until([&] { return w.online(); }, 10000));
    EXPECT_FALSE(w.search().isVisible());
    EXPECT_GT(w.seen(RequestKind::RecordRead), 0);
    EXPECT_EQ(w.configurator->form->widgets().get<QLineEdit>("Eaddress")->text(), "1");
    w.configurator->finish();
    // finish() writes the settings, and the port is the first line of the file.
    EXPECT_TRUE(w.folder.read("QSetup.dat").startsWith(w.link.toLocal8Bit() + "\r\n"));
}

INSTANTIATE_TEST_SUITE_P(SearchWindow, SearchAnswers, testing::ValuesIn(test::kAnswerModes), test::answer_mode_case);

TEST(SearchWindow, PortOfTheCommandLineIsSavedOnlyOnceTheTechnicianPicksOne)
{
    {
        // The file says "NO" and only the override names the link, so the connection below can
        // come from nowhere else.
        SearchBench w(false);
        LineOverride line;
        line.porta = w.link;
        ASSERT_TRUE(w.start(line));
        ASSERT_TRUE(wait_until([&] { return w.online(); }, 10000));
        w.configurator->finish();
        EXPECT_TRUE(w.folder.read("QSetup.dat").startsWith("NO\r\n")) << "the file keeps its own port";
    }
    SearchBench w(false);
    LineOverride line;
    // Nothing exists at this path: start() must still succeed, offline, and leave the choice to
    // the search window.
    line.porta = w.folder.file("ttyGONE");
    ASSERT_TRUE(w.start(line));
    w.key(Qt::Key_F5, Qt::NoModifier);
    ASSERT_TRUE(w.search().isVisible());
    w.announce(w.link);
    w.choose(w.link);
    ASSERT_TRUE(wait_until([&] { return w.card_shown(); }, 10000));
    w.card_button()->click();
    ASSERT_TRUE(wait_until([&] { return w.online(); }, 10000));
    w.configurator->finish();
    EXPECT_TRUE(w.folder.read("QSetup.dat").startsWith(w.link.toLocal8Bit() + "\r\n")) << "picked, saved as usual";
}

TEST(SearchWindow, OpenedWhileConnectedShowsTheInstrumentAndHoldsTheLine)
{
    SearchBench w(true);
    ASSERT_TRUE(w.start());
    ASSERT_TRUE(w.online());
    // Taken once online, since connecting sends identifications of its own.
    const int idents = w.seen(RequestKind::Ident);
    w.key(Qt::Key_F5, Qt::NoModifier);
    ASSERT_TRUE(w.card_shown());
    EXPECT_EQ(w.card_button()->text(), "CH: 1");
    EXPECT_EQ(w.search().CBPorta->currentText(), w.link);
    EXPECT_EQ(w.search().CBBaud->currentText(), "115200");
    EXPECT_EQ(w.seen(RequestKind::Ident), idents) << "showing the connected instrument sends nothing";
    // No poll goes out while the window is open.
    const int polls = w.seen(RequestKind::Poll);
    // The wait is meant to run out: 800 ms without a new poll shows that the line is held.
    EXPECT_FALSE(wait_until([&] { return w.seen(RequestKind::Poll) > polls; }, 800));

    // Closed without a choice: the polls go on.
    w.search().close();
    EXPECT_FALSE(w.search().isVisible());
    // At least three new polls are required, so one request left over from before the hold cannot
    // pass for resumed polling.
    EXPECT_TRUE(wait_until([&] { return w.seen(RequestKind::Poll) > polls + 2; }, 10000));
    EXPECT_TRUE(w.online());
}

// What the program asks while the window holds the line waits for the
// window: neither the request nor a poll goes out until it closes, and then
// the request does.
TEST(SearchWindow, ARequestMadeWhileTheWindowIsOpenWaitsForItToClose)
{
    SearchBench w(true);
    ASSERT_TRUE(w.start());
    ASSERT_TRUE(w.online());
    Link& link = w.configurator->data->link();
    // Requests still queued from the connection would otherwise be counted after the values taken
    // below.
    ASSERT_TRUE(link.wait_queue_empty(10000));
    w.key(Qt::Key_F5, Qt::NoModifier);
    ASSERT_TRUE(w.card_shown());
    const int polls = w.seen(RequestKind::Poll);
    const int stores = w.seen(RequestKind::ConfigCommand);
    std::optional<Outcome> outcome;
    // The listener is attached after the request is made; the hold keeps the answer from coming in
    // between. The id picks this answer out from those of other requests.
    const RequestId id = link.config_command(w.state().profile().store_config_command);
    QObject::connect(&link, &Link::answered, [&](const Answer& a) {
        if (a.id == id)
            outcome = a.outcome;
    });
    // A page's edit is refused outright while the line is held.
    const RequestId edit = link.read(w.state().profile().firmware_code);
    // One wait watches both counters, so either a store command or a poll slipping out within 1.5
    // seconds fails the test.
    EXPECT_FALSE(wait_until([&] { return w.seen(RequestKind::ConfigCommand) > stores || w.seen(RequestKind::Poll) > polls; },
                            1500))
        << "the hold ended under the window";
    EXPECT_TRUE(w.state().hold_traffic.load());
    // The held request is still open, while the read made under the hold has already been closed.
    EXPECT_TRUE(link.is_open(id));
    EXPECT_FALSE(link.is_open(edit));

    w.search().close();
    EXPECT_TRUE(wait_until([&] { return outcome.has_value(); }, 10000));
    EXPECT_EQ(outcome, Outcome::Acknowledged);
    // Exactly one more: the held command is neither lost nor sent twice.
    EXPECT_EQ(w.seen(RequestKind::ConfigCommand), stores + 1);
    EXPECT_TRUE(wait_until([&] { return w.seen(RequestKind::Poll) > polls + 2; }, 10000));
}

TEST(SearchWindow, ScanPassesDeadPortsWithoutAMessageAndConnects)
{
    SearchBench w(false);
    ASSERT_TRUE(w.start());
    // A pseudo-terminal with nobody answering: it opens normally, so the scan has to give it up by
    // timeout, unlike the missing path below, which fails on opening.
    test::Pty silent;
    ASSERT_TRUE(silent.ok());
    BoxAnswerer boxes;
    w.key(Qt::Key_F5, Qt::NoModifier);
    w.announce(silent.slavePath());
    w.announce(w.folder.file("ttyA_gone")); // listed, but cannot be opened
    w.announce(w.link);

    w.search().btsearch->click();
    EXPECT_EQ(w.search().btsearch->text(), "STOP");
    ASSERT_TRUE(wait_until([&] { return w.card_shown(); }, 10000));
    EXPECT_EQ(w.card_button()->text(), "CH: 1");
    EXPECT_EQ(w.search().btsearch->text(), "Search");
    EXPECT_TRUE(w.search().PBsearch->isHidden());
    EXPECT_EQ(w.search().CBPorta->currentText(), w.link);
    EXPECT_TRUE(boxes.texts.isEmpty()) << boxes.texts.join(" | ").toStdString();
    // A port that failed during the scan must not leave the recovery timer running, or it would
    // compete with the search for the line.
    EXPECT_FALSE(w.configurator->data->connection()->TRecover().isActive());

    w.card_button()->click();
    ASSERT_TRUE(wait_until([&] { return w.online(); }, 10000));
    EXPECT_EQ(w.configurator->settings.porta, w.link);
}

TEST(SearchWindow, InstrumentAtAnotherAddressAndOneThatIgnoresAddressOne)
{
    {
        SCOPED_TRACE("answers identification at any address");
        // The card shows the address the instrument reports, 7, not the one it was asked at.
        SearchBench w(false, Build::A, "KRV", 7);
        ASSERT_TRUE(w.start());
        w.key(Qt::Key_F5, Qt::NoModifier);
        w.announce(w.link);
        w.choose(w.link);
        ASSERT_TRUE(wait_until([&] { return w.card_shown(); }, 10000));
        EXPECT_EQ(w.card_button()->text(), "CH: 7");
    }
    {
        SCOPED_TRACE("answers only its own address");
        SearchBench w(false, Build::A, "KRV", 5, false);
        ASSERT_TRUE(w.start());
        w.key(Qt::Key_F5, Qt::NoModifier);
        w.announce(w.link);
        w.search().btsearch->click();
        // The button reads "STOP" from the click on, so its return to "Search" marks the end of
        // the scan even when no card appears.
        ASSERT_TRUE(wait_until([&] { return w.search().btsearch->text() == "Search"; }, 10000));
        EXPECT_EQ(w.card_button(), nullptr);
        // "NO" sorts after the paths: the scan ends there, with nothing open.
        EXPECT_EQ(w.search().CBPorta->currentText(), "NO");
    }
}

TEST(SearchWindow, CloseStopsAProbeFirstAndChangingPortEndsTheConnection)
{
    SearchBench w(true);
    ASSERT_TRUE(w.start());
    ASSERT_TRUE(w.online());
    test::Pty silent;
    ASSERT_TRUE(silent.ok());
    w.key(Qt::Key_F5, Qt::NoModifier);
    // Both as the system lists adapters (a link given only by the settings is
    // followed only while it is the chosen port).
    w.announce(silent.slavePath());
    w.announce(w.link);

    // Another port chosen while connected: offline before anything is probed.
    std::optional<bool> connected_at_probe;
    // The progress bar's first step marks the start of the probe. The connection state is captured
    // at that moment, because checking after choose() could not tell which came first.
    QObject::connect(w.search().PBsearch, &QProgressBar::valueChanged, w.search().PBsearch, [&](int v) {
        if (v == 1 && !connected_at_probe)
            connected_at_probe = w.state().connected.load();
    });
    w.choose(silent.slavePath());
    ASSERT_TRUE(w.search().probing());
    ASSERT_TRUE(connected_at_probe.has_value());
    EXPECT_FALSE(*connected_at_probe);
    EXPECT_FALSE(w.configurator->form->widgets().get<QWidget>("Button1")->isEnabled());

    // The first close only stops the probe; the second hides.
    w.search().close();
    EXPECT_TRUE(w.search().isVisible());
    EXPECT_FALSE(w.search().probing());
    EXPECT_EQ(w.search().btsearch->text(), "Search");
    w.search().close();
    EXPECT_FALSE(w.search().isVisible());

    // "NO" shows offline at once.
    w.search().open_centred();
    w.choose(w.link);
    ASSERT_TRUE(wait_until([&] { return w.card_shown(); }, 10000));
    w.card_button()->click();
    ASSERT_TRUE(wait_until([&] { return w.online(); }, 10000));
    w.search().open_centred();
    w.choose("NO");
    EXPECT_FALSE(w.state().connected.load());
    EXPECT_EQ(w.configurator->settings.porta, "NO");
    EXPECT_FALSE(w.configurator->form->widgets().get<QWidget>("Button1")->isEnabled());
}

// Scales the built-in picture to the same 96 by 96 box and with the same smoothing as the card,
// because the test compares the images pixel by pixel.
QImage rendered(const QString& resource)
{
    QPixmap p;
    EXPECT_TRUE(p.load(":/instruments/" + resource)) << resource.toStdString();
    return p.scaled(96, 96, Qt::KeepAspectRatio, Qt::SmoothTransformation).toImage();
}

TEST(SearchWindow, CardPictureByFamilyFromTheFileOrBuiltIn)
{
    const struct Case {
        Build build;
        const char* prefix;
        const char* file;
        const char* resource;
    } cases[] = {{Build::A, "KRV", "img/image1.png", "KRV2250"}, {Build::A, "410", "img/image7.png", "KRV410"},
                 {Build::A, "626", "img/image3.png", "PLM626"},  {Build::B, "RBQ", "img/image1.png", "RBQ5204"},
                 {Build::C, "HZL", "img/icon.png", "HZL"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.prefix) + " " + c.resource);
        SearchBench w(false, c.build);
        ASSERT_TRUE(w.start());
        // The prefix is set by hand, so each family's picture is tested without connecting; the
        // simulator stays a "KRV" throughout.
        w.state().model_prefix = c.prefix;

        // The first number names the card's widgets, "Image01" and "Btsel01"; the second is the
        // address on its button.
        w.search().add_panel(1, 3);
        auto* image = w.search().findChild<QLabel*>("Image01");
        ASSERT_NE(image, nullptr);
        EXPECT_EQ(image->pixmap().toImage(), rendered(c.resource));
        EXPECT_EQ(w.card_button()->text(), "CH: 3");

        // A picture beside the program takes its place.
        QImage own(40, 40, QImage::Format_RGB32);
        own.fill(Qt::red);
        QDir().mkpath(w.folder.file("img"));
        ASSERT_TRUE(own.save(w.folder.file(c.file)));
        w.search().add_panel(1, 4);
        // The second add_panel replaced the card, so the earlier label pointer must not be used
        // again.
        image = w.search().findChild<QLabel*>("Image01");
        ASSERT_NE(image, nullptr);
        // The 40 by 40 red square is scaled up to 96, so 48, 48 is its middle, clear of any
        // smoothed edge.
        EXPECT_EQ(image->pixmap().toImage().pixelColor(48, 48), QColor(Qt::red));
        EXPECT_EQ(w.search().findChildren<QPushButton*>("Btsel01").size(), 1) << "one card at a time";
    }
}

TEST(DataWindow, ServiceKeyShowsTheImageAndItFollowsTheAnswers)
{
    SearchBench w(true);
    ASSERT_TRUE(w.start());
    ASSERT_TRUE(w.online());
    DataWindow* data = w.configurator->data->window();
    const ParameterModel& model = w.configurator->data->model();

    w.key(Qt::Key_F6, Qt::NoModifier);
    // Extra modifiers must not match either: only Ctrl with F6 opens the window.
    w.key(Qt::Key_F6, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_FALSE(data->isVisible());
    w.key(Qt::Key_F6, Qt::ControlModifier);
    ASSERT_TRUE(data->isVisible());
    EXPECT_EQ(data->windowTitle(), "Fdata");
    EXPECT_TRUE(data->Memo->isReadOnly());

    const QStringList lines = data->Memo->toPlainText().split('\n');
    const QByteArray image = model.image();
    // Each line holds 32 bytes as 64 hex digits, and one more takes the rest: 70 bytes give 70 /
    // 32 + 1 = 3 lines, the last with 6 bytes. An exact multiple ends in an empty line, which
    // mid() past the end matches.
    ASSERT_EQ(lines.size(), image.size() / 32 + 1);
    for (int i = 0; i < lines.size(); ++i)
        EXPECT_EQ(lines[i], QString::fromLatin1(image.mid(32 * i, 32).toHex().toUpper())) << "line " << i;

    // The weight in the data block changes, and the view follows.
    const QString before = data->Memo->toPlainText();
    w.sim->control("load 500");
    ASSERT_TRUE(wait_until([&] { return data->Memo->toPlainText() != before; }, 10000));
    // The first change may be seen while further answers are arriving, so the view is given time
    // to agree with the model instead of being compared once.
    ASSERT_TRUE(wait_until([&] { return data->Memo->toPlainText() == model.image_lines().join('\n'); }, 10000));

    data->BtClose->click();
    EXPECT_FALSE(data->isVisible());
}

} // namespace
} // namespace qv
