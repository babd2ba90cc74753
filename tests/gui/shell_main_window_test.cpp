// The main window on its own, over a fake link: close questions, pages,
// styles, button bars, colours, version and service keys.

#include "gui/shell_support.h"
#include "support/qt_wait.h"

#include "shell/window/main_window.h"
#include "weighing/output_test.h"

#include <QComboBox>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QStackedWidget>
#include <QToolButton>

#include <gtest/gtest.h>

namespace qv {
namespace {

using test::BoxAnswerer;
using test::FakeLink;
using test::ShellFolder;

// The member order matters: the form is given references to state, settings and link, so it is
// declared last, which builds it after them and destroys it before them.
struct Window {
    explicit Window(Build b) : state(b), form(state, settings, link, Branding{}) {}
    ConfiguratorState state;
    Impostazioni settings;
    FakeLink link;
    TForm1 form;

    // The result is null for a button the build does not have, as SetupBarTest allows for;
    // colour() dereferences it and may be asked just for buttons that exist.
    QToolButton* b(const char* name) { return form.button(name); }
    QColor colour(const char* name) { return b(name)->palette().color(QPalette::Button); }
};

// Counts the window's analogue refreshes; nothing else follows any step.
struct AnalogRefreshes : NoWindowSteps {
    // The counter lives in the test and is held by reference, so the test can read it while the
    // window owns no part of the counting.
    explicit AnalogRefreshes(int& n) : count(n) {}
    void analog_controls_update() override { ++count; }
    int& count;
};

// Green marks the button of the page being shown, white the buttons of the others.
const QColor kGreen(0, 0x80, 0);
const QColor kWhite(0xff, 0xff, 0xff);

// ---- closing ------------------------------------------------------------------

struct CloseCase {
    const char* name;
    Build build;
    bool port_open;
    bool connected;
    bool unsaved;
    const char* answer; // button pressed, "" = close box, nullptr = no box expected
    const char* question;
    // This flag stands for more than the result of close(): the test expects the link's shutdown,
    // QSetup.dat and the log entry to go with it.
    bool closes;
    // The full list in sending order; a missing, extra or swapped command fails the case.
    QStringList commands;
};

class CloseTest : public ::testing::TestWithParam<CloseCase> {};

// Sets up the three conditions that choose the question, queues the answer, closes the window and
// then compares what was asked, sent and stored. The flags have to be in place before close(),
// which picks its question from them.
TEST_P(CloseTest, QuestionsCommandsAndSettings)
{
    const CloseCase p = GetParam();
    ShellFolder folder;
    Window w(p.build);
    w.link.open = p.port_open;
    w.state.connected.store(p.connected);
    w.state.setup_changed.store(p.unsaved);
    w.form.show();
    std::deque<QString> answers;
    // A null answer leaves the queue empty, while "" is pushed and means the close box. Testing
    // the pointer and not the text keeps the two apart.
    if (p.answer)
        answers.push_back(p.answer);
    BoxAnswerer boxes(answers);

    // The message box runs inside this call, so the answerer has to exist beforehand. The result
    // is false when the window refused to close.
    const bool closed = w.form.close();

    EXPECT_EQ(closed, p.closes);
    // Without an expected question, no box may have appeared at all; with one, exactly one may
    // have, so a second "Are you sure?" after the storing question would fail.
    if (p.question) {
        ASSERT_EQ(boxes.texts.size(), 1);
        EXPECT_EQ(boxes.texts[0], p.question);
        EXPECT_EQ(boxes.titles[0], "Attention please!");
    } else {
        EXPECT_TRUE(boxes.texts.isEmpty());
    }
    EXPECT_EQ(w.link.calls, p.commands);
    EXPECT_EQ(w.link.shutdown, p.closes);
    EXPECT_EQ(QFile::exists(folder.file("QSetup.dat")), p.closes);
    const QByteArray log = folder.read("logfile.txt");
    EXPECT_EQ(log.contains("Applicazione: Chiusura"), p.closes);
}

// The storing question needs an open port, a connected instrument and unsaved data together. Both
// of its answers close the window and send X0,0 and X0,9; yes adds X0,7 and the build's store
// command, C162 or C161. "Are you sure?" sends nothing, and no leaves the window open. A closed
// port skips the question even with unsaved data.
INSTANTIATE_TEST_SUITE_P(
    Shutdown, CloseTest,
    ::testing::Values(
        CloseCase{"UnsavedYesStores", Build::A, true, true, true, "btSI", "Data not saved, do you want to save it?", true,
                  {"X0,0", "X0,9", "X0,7", "C162"}},
        CloseCase{"UnsavedNoClosesWithoutStoring", Build::A, true, true, true, "BtNO",
                  "Data not saved, do you want to save it?", true, {"X0,0", "X0,9"}},
        CloseCase{"UnsavedCloseBoxIsNo", Build::B, true, true, true, "", "Data not saved, do you want to save it?", true,
                  {"X0,0", "X0,9"}},
        CloseCase{"BuildCStoresWith161", Build::C, true, true, true, "btSI", "Data not saved, do you want to save it?",
                  true, {"X0,0", "X0,9", "X0,7", "C161"}},
        CloseCase{"NoChangesNoStaysOpen", Build::A, true, true, false, "BtNO", "Are you sure?", false, {}},
        CloseCase{"NoChangesYesCloses", Build::B, true, true, false, "btSI", "Are you sure?", true, {}},
        // Unsaved flags without an answering instrument only ask for sure.
        CloseCase{"NotConnectedAsksSure", Build::A, true, false, true, "btSI", "Are you sure?", true, {}},
        CloseCase{"NoPortAsksNothing", Build::A, false, true, true, nullptr, nullptr, true, {}}),
    [](const auto& info) { return std::string(info.param.name); });

// Once the link is shutting down, another close must be accepted without a question. QSetup.dat is
// not written on this path, and its absence shows that the normal closing steps were not run a
// second time.
TEST(MainWindowClose, SecondCloseDuringShutdownEndsAtOnce)
{
    ShellFolder folder;
    Window w(Build::A);
    w.link.shutdown = true; // the worker is being stopped
    w.form.show();
    BoxAnswerer boxes;
    EXPECT_TRUE(w.form.close());
    EXPECT_TRUE(boxes.texts.isEmpty());
    EXPECT_FALSE(QFile::exists(folder.file("QSetup.dat")));
}

// ---- styles and bars ----------------------------------------------------------------

TEST(MainWindowStyle, HomeAndToolsBarsFollowTheFactoryMarker)
{
    ShellFolder folder;
    Window w(Build::A);
    // Style 0 is the home bar. Without the marker file, Button12 is shown and Button13 is not.
    w.form.form_style(0);
    EXPECT_EQ(w.form.size(), QSize(460, 420));
    // isHidden() is asked instead of isVisible() because the form is never shown here: its
    // children would all count as not visible, whatever the style had chosen.
    for (const char* shown : {"BtSetup", "Button10", "Button11", "Button12"})
        EXPECT_FALSE(w.b(shown)->isHidden()) << shown;
    for (const char* hidden : {"Button13", "Button1", "Button5", "Button9", "Button12a"})
        EXPECT_TRUE(w.b(hidden)->isHidden()) << hidden;
    EXPECT_EQ(w.b("Button12")->x(), 275);

    // An empty file is enough, as its presence is what counts. It is created after the window, so
    // form_style() has to look for it at the time of the call.
    folder.write("Ovilamp.dll", "");
    w.form.form_style(2);
    EXPECT_EQ(w.form.size(), QSize(930, 630));
    EXPECT_FALSE(w.b("Button13")->isHidden());
    EXPECT_TRUE(w.b("Button12")->isHidden());
    EXPECT_TRUE(w.b("Button1")->isHidden());
    EXPECT_EQ(w.form.current_style, 2);
}

// One row is a build and program number with the bar expected for it. The hidden list may also
// name buttons that the build does not create.
struct SetupBar {
    Build build;
    int program;
    std::vector<std::pair<const char*, int>> at; // visible buttons and their lefts
    std::vector<const char*> hidden;
    QSize home;
};

class SetupBarTest : public ::testing::TestWithParam<SetupBar> {};

TEST_P(SetupBarTest, ButtonsAndPositions)
{
    const SetupBar p = GetParam();
    ShellFolder folder;
    Window w(p.build);
    // Set before the styles are applied, because the program number decides which buttons the
    // setup bar shows and where they go.
    w.state.version.program_number = p.program;
    // Home is applied first so that its size, which differs by build, can be checked; the setup
    // style must then resize the window to the same 930 by 630 in each build.
    w.form.form_style(0);
    EXPECT_EQ(w.form.size(), p.home);
    w.form.form_style(1);
    EXPECT_EQ(w.form.size(), QSize(930, 630));
    for (const auto& [name, left] : p.at) {
        // Stops the test on a missing button, since the lines after it use the pointer.
        ASSERT_NE(w.b(name), nullptr) << name;
        EXPECT_FALSE(w.b(name)->isHidden()) << name;
        EXPECT_EQ(w.b(name)->x(), left) << name;
    }
    // A button that does not exist and one that is hidden are equally good here, which lets one
    // list serve builds with different sets.
    for (const char* name : p.hidden)
        EXPECT_TRUE(!w.b(name) || w.b(name)->isHidden()) << name;
}

// The slots are 90 pixels apart, so a button left out moves the later ones by 90. For build A,
// program 8 drops the slot at 545 and Button7 goes from 635 to 545. Build B has no Button4, so
// Button5 stands at 365 where build A has it at 455.
INSTANTIATE_TEST_SUITE_P(
    Builds, SetupBarTest,
    ::testing::Values(
        // No analogue output chosen: "Logger" takes the analogue slot.
        SetupBar{Build::A, 1, {{"Button1", 95}, {"Button4", 365}, {"Button5", 455}, {"Button12a", 545},
                               {"Button7", 635}, {"Button8", 725}, {"Button9", 815}},
                 {"Button6", "Button10", "Button11", "Button12", "Button13"}, {460, 420}},
        // The two-channel model: neither, and the last three move left.
        SetupBar{Build::A, 8, {{"Button5", 455}, {"Button7", 545}, {"Button8", 635}, {"Button9", 725}},
                 {"Button6", "Button12a"}, {460, 420}},
        SetupBar{Build::B, 3, {{"Button3", 275}, {"Button5", 365}, {"Button12a", 455}, {"Button7", 545},
                               {"Button8", 635}, {"Button9", 725}},
                 {"Button4", "Button6"}, {390, 420}},
        // Build B's two-channel program keeps the same bar.
        SetupBar{Build::B, 6, {{"Button3", 275}, {"Button5", 365}, {"Button12a", 455}, {"Button7", 545},
                               {"Button8", 635}, {"Button9", 725}},
                 {"Button4", "Button6"}, {390, 420}},
        // Build C has no two-channel case.
        SetupBar{Build::C, 8, {{"Button4", 365}, {"Button12a", 545}, {"Button9", 815}}, {"Button6"}, {390, 550}}));

// Two rules that look alike but differ: the calibration page follows the two-channel model in
// builds A and B, whereas the refresh is skipped in build A alone. Build B with program 6 shows
// the difference, with page 21 and still three refreshes.
TEST(MainWindowStyle, AnalogueControlsAtEachStyleAndTheTwoChannelCalibrationPage)
{
    struct Case {
        Build build;
        int program;
        int refreshes; // over three style changes
        int calibra;   // the page "Calibra" opens
    };
    // Only build A leaves a two-channel model's analogue controls alone.
    const Case cases[] = {{Build::A, 8, 0, 21}, {Build::A, 1, 3, 1}, {Build::B, 6, 3, 21}, {Build::B, 3, 3, 1},
                          {Build::C, 1, 3, 1}};
    for (const Case& c : cases) {
        ShellFolder folder;
        int refreshes = 0;
        AnalogRefreshes steps(refreshes); // before the window, which holds it
        Window w(c.build);
        w.state.version.program_number = c.program;
        // The model is named by prefix and program number together, so each build gets a prefix to
        // go with its number.
        w.state.model_prefix = c.build == Build::A ? "KRV" : c.build == Build::B ? "RBQ" : "HZL";
        w.form.set_steps(&steps);
        // Each style change is expected to refresh once, which makes 3 for the three styles, or 0
        // where the refresh is skipped.
        for (int style : {1, 2, 0})
            w.form.form_style(style);
        EXPECT_EQ(refreshes, c.refreshes) << int(c.build) << '/' << c.program;
        // Page 1 is requested for each case; current_page tells whether the window put page 21 in
        // its place.
        w.form.AbilPannel(1);
        EXPECT_EQ(w.form.current_page, c.calibra) << int(c.build) << '/' << c.program;
    }
}

TEST(MainWindowStyle, AnalogueOutputShowsAnalogInsteadOfLogger)
{
    ShellFolder folder;
    Window w(Build::A);
    // The window does not build this box itself, so the test makes one. The page is its parent and
    // deletes it, and the object name is what identifies it.
    auto* cb = new QComboBox(w.form.page(13));
    cb->setObjectName("CBanalog");
    w.form.widgets().add(cb); // as the pages announce the controls they build
    cb->addItems({"None", "0-10 V"});
    // Index 1 is a real output, as against "None" at index 0. It is selected before form_style(),
    // which reads the choice while laying out the bar.
    cb->setCurrentIndex(1);
    w.form.form_style(1);
    EXPECT_FALSE(w.b("Button6")->isHidden());
    // The same slot at 545 that "Logger" has for build A when no output is chosen; the two buttons
    // share it, so one must be hidden whenever the other shows.
    EXPECT_EQ(w.b("Button6")->x(), 545);
    EXPECT_TRUE(w.b("Button12a")->isHidden());
}

// ---- pages -------------------------------------------------------------------------

TEST(MainWindowPages, EveryPageOfTheBuildIsInTheStack)
{
    for (Build b : {Build::A, Build::B, Build::C}) {
        Window w(b);
        QStringList names;
        for (int i = 0; i < w.form.pages->count(); ++i)
            names << w.form.pages->widget(i)->objectName();
        // Build B lacks GB_4 and build C lacks GB_21. Build A has both, which is why it counts 15
        // pages and the others 14.
        EXPECT_EQ(names.contains("GB_4"), b != Build::B);
        EXPECT_EQ(names.contains("GB_21"), b != Build::C);
        EXPECT_EQ(names.size(), b == Build::A ? 15 : 14);
        EXPECT_EQ(w.form.pages->width(), b == Build::C ? 914 : 910);
    }
}

TEST(MainWindowPages, AbilPannelShowsOnePageAndColoursItsButton)
{
    ShellFolder folder;
    Window w(Build::A);
    w.form.form_style(1);
    // Besides switching the stack, AbilPannel() recolours the buttons and changes the caption of
    // BtSetup, so each call below is checked for what it sets and for what it takes back.
    w.form.AbilPannel(3);
    EXPECT_EQ(w.form.current_page, 3);
    EXPECT_EQ(w.form.pages->currentWidget()->objectName(), "GB_3");
    EXPECT_EQ(w.colour("Button3"), kGreen);
    EXPECT_EQ(w.b("BtSetup")->text(), "Home");
    EXPECT_EQ(w.b("Bthome")->text(), "Home");

    // Page 12 can be reached from two buttons, one on each bar. Both turn green together, and
    // leaving the page must turn both white again.
    w.form.AbilPannel(12);
    EXPECT_EQ(w.colour("Button3"), kWhite);
    EXPECT_EQ(w.colour("Button12"), kGreen);
    EXPECT_EQ(w.colour("Button12a"), kGreen);
    w.form.AbilPannel(4);
    EXPECT_EQ(w.colour("Button12"), kWhite);
    EXPECT_EQ(w.colour("Button12a"), kWhite);

    // On page 0 the button offers the way in and reads "Setup"; on the pages opened above it reads
    // "Home".
    w.form.AbilPannel(0);
    EXPECT_EQ(w.form.pages->currentWidget()->objectName(), "GB_0");
    EXPECT_EQ(w.colour("Button4"), kWhite);
    EXPECT_EQ(w.b("BtSetup")->text(), "Setup");
}

TEST(MainWindowPages, TwoChannelCalibrationAndTheSamePageClick)
{
    ShellFolder folder;
    Window w(Build::A);
    w.state.version.program_number = 8; // KRV program 8
    // Page 1 is requested and page 21 opens, yet Button1 is the one coloured: the colour goes with
    // the button's page number, not with the page that replaced it.
    w.form.AbilPannel(1);
    EXPECT_EQ(w.form.current_page, 21);
    EXPECT_EQ(w.form.pages->currentWidget()->objectName(), "GB_21");
    EXPECT_EQ(w.colour("Button1"), kGreen);

    // The same page again changes nothing but still ends a running test.
    w.form.analog_test_active = true;
    // Starts an output test, which sends "X1,8". The test is then active and has to be ended by
    // the next page call.
    w.form.output_test().send_mask(1);
    w.form.AbilPannel(1);
    EXPECT_EQ(w.form.current_page, 21);
    // After the start command come X0,0 and X0,9, sent by the second AbilPannel(1). Returning
    // early because the page is unchanged, before ending the test, would leave the outputs under
    // test.
    EXPECT_EQ(w.link.calls, QStringList({"X1,8", "X0,0", "X0,9"}));
    EXPECT_FALSE(w.form.analog_test_active);
    EXPECT_FALSE(w.form.output_test().active());

    // Leaving page 21 must still find Button1 to turn it white, although no button carries the
    // number 21.
    w.form.AbilPannel(2);
    EXPECT_EQ(w.colour("Button1"), kWhite);
    EXPECT_EQ(w.colour("Button2"), kGreen);
}

TEST(MainWindowPages, SetupButtonOpensFunctionsUnlessConnected)
{
    ShellFolder folder;
    Window w(Build::B);
    // With no instrument connected and offline mode off, Setup leads to page 7 and switches to the
    // setup style.
    w.b("BtSetup")->click();
    EXPECT_EQ(w.form.current_page, 7);
    EXPECT_EQ(w.form.current_style, 1);
    // Going home resets both page and style, so the next click on BtSetup starts from the same
    // place as the first.
    w.b("Bthome")->click();
    EXPECT_EQ(w.form.current_page, 0);
    EXPECT_EQ(w.form.current_style, 0);
    // The one condition changed between the two clicks; it alone moves the target from page 7 to
    // page 1.
    w.state.offline_mode.store(true);
    w.b("BtSetup")->click();
    EXPECT_EQ(w.form.current_page, 1);
}

TEST(MainWindowPages, CommunicationsPageTakesTheAddressSnapshot)
{
    ShellFolder folder;
    for (Build b : {Build::A, Build::C}) {
        Window w(b);
        // The address is typed before the page opens, because the snapshot is taken at that
        // moment. Build C takes none and keeps the empty text.
        w.form.findChild<QLineEdit*>("Eaddress")->setText("12");
        w.form.AbilPannel(5);
        EXPECT_EQ(w.form.comm_address_snapshot, b == Build::C ? "" : "12");
    }
}

// ---- the two bars ---------------------------------------------------------------------

TEST(MainWindowBars, TheNavigationBarComesOverTheLivePanelOnHover)
{
    ShellFolder folder;
    Window w(Build::A);
    // The form has to be shown here, since isVisible() on a bar is false as long as its window is
    // not on screen.
    w.form.show();
    w.form.hide_nav_bar(false);
    EXPECT_FALSE(w.form.SP1->isVisible());
    QEvent enter(QEvent::Enter);
    // The events are sent by hand, so the test does not depend on where the real pointer is.
    // Entering SP2 must bring up SP1 within the call itself.
    QCoreApplication::sendEvent(w.form.SP2, &enter);
    EXPECT_TRUE(w.form.SP1->isVisible());
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(w.form.SP1, &leave);
    // Hiding is allowed to come later than the leave event, so the test polls while events are
    // processed instead of checking at once.
    EXPECT_TRUE(test::wait_until([&] { return !w.form.SP1->isVisible(); }, 10000));
    // Leaving the whole window does the same.
    QCoreApplication::sendEvent(w.form.SP2, &enter);
    ASSERT_TRUE(w.form.SP1->isVisible());
    QCoreApplication::sendEvent(&w.form, &leave);
    EXPECT_TRUE(test::wait_until([&] { return !w.form.SP1->isVisible(); }, 10000));
}

// ---- colour, version, keys -------------------------------------------------------------

TEST(MainWindowColour, BlackIsRefusedAndResetRestoresTheDefault)
{
    ShellFolder folder;
    Window w(Build::A);
    auto* cs1 = w.form.findChild<QComboBox*>("Cs1");
    ASSERT_NE(cs1, nullptr);
    // The stored values keep red in the lowest byte, so 0x0000FF is pure red and not blue.
    const int red = cs1->findData(0x0000FF);
    // findData() gives -1 when the value is missing; asking for more than 0 also rules out the
    // first entry.
    ASSERT_GT(red, 0);
    w.form.Cs1Select(red);
    EXPECT_EQ(w.form.window_colour(), QColor(0xff, 0, 0));

    // Black opens a modal box inside Cs1Select(), so the answerer must be ready before the call or
    // nothing would close the box.
    BoxAnswerer boxes({"btOK"});
    w.form.Cs1Select(cs1->findData(0x000000));
    ASSERT_EQ(boxes.texts.size(), 1);
    EXPECT_EQ(boxes.texts[0], "Black is not a color!");
    EXPECT_EQ(boxes.titles[0], "Error!!");
    // The refused choice must leave the previous red in place, neither black nor the default.
    EXPECT_EQ(w.form.window_colour(), QColor(0xff, 0, 0));

    w.form.ResColorClick();
    // 15389113 is 0xEAD1B9. With red in the lowest byte that reads as red 0xB9, green 0xD1 and
    // blue 0xEA, the colour the next line checks.
    EXPECT_EQ(to_colour_value(w.form.window_colour()), 15389113);
    EXPECT_EQ(w.form.window_colour(), QColor(0xB9, 0xD1, 0xEA));
}

// The number says how many leading parts are wanted, so 3 turns 1, 3, 7, 0 into "1.3.7". Parts are
// joined as plain numbers, zeros included, and an absent version gives an empty text.
struct VersionCase {
    std::optional<VersionNumbers> version;
    int num;
    const char* text;
};

class VersionTest : public ::testing::TestWithParam<VersionCase> {};

TEST_P(VersionTest, Parts)
{
    const VersionCase p = GetParam();
    EXPECT_EQ(GetAppVersion(p.num, p.version), p.text);
}

INSTANTIATE_TEST_SUITE_P(GetAppVersion, VersionTest,
                         ::testing::Values(VersionCase{VersionNumbers{1, 3, 7, 0}, 3, "1.3.7"},
                                           VersionCase{VersionNumbers{1, 3, 7, 0}, 4, "1.3.7.0"},
                                           VersionCase{VersionNumbers{1, 3, 7, 0}, 1, "1"},
                                           VersionCase{VersionNumbers{2, 10, 0, 15}, 2, "2.10"},
                                           VersionCase{std::nullopt, 3, ""}));

TEST(MainWindowVersion, CaptionCarriesTheProductAndThreeParts)
{
    ShellFolder folder;
    Window w(Build::A);
    // A fixed version replaces the program's own, so the expected captions stay the same from one
    // release to the next. It must be set before a caption is built.
    w.form.set_version_source(VersionNumbers{1, 3, 7, 0});
    w.form.set_version_caption();
    EXPECT_EQ(w.form.windowTitle(), "Quantivera Ver.1.3.7");
    // update_caption() uses another layout than set_version_caption(): it puts the port between
    // product and revision, and "NO" where no port is set.
    w.form.update_caption();
    EXPECT_EQ(w.form.windowTitle(), "Quantivera - NO - Rev.1.3.7");
    // The port is put into the state, and the caption is then rebuilt from it by the explicit
    // call.
    w.state.set_porta(w.settings, "/dev/ttyUSB0");
    w.form.update_caption();
    EXPECT_EQ(w.form.windowTitle(), "Quantivera - /dev/ttyUSB0 - Rev.1.3.7");
}

// Sends the key straight to the target and returns once it is handled, so callers can check the
// effect on the next line without focus or waiting.
void key(QWidget* target, int k, Qt::KeyboardModifiers mods, QEvent::Type type = QEvent::KeyPress)
{
    QKeyEvent e(type, k, mods);
    QCoreApplication::sendEvent(target, &e);
}

TEST(MainWindowKeys, ServiceKeysNeedTheModifierAlone)
{
    ShellFolder folder;
    Window w(Build::A);
    w.form.form_style(0);
    int search = 0;
    int data = 0;
    QObject::connect(&w.form, &TForm1::searchRequested, [&] { ++search; });
    QObject::connect(&w.form, &TForm1::dataWindowRequested, [&] { ++data; });

    key(&w.form, Qt::Key_F5, Qt::ShiftModifier);
    EXPECT_EQ(search, 1);

    // Shift held along with Ctrl must make the key do nothing, so Button12 is still there.
    key(&w.form, Qt::Key_F7, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_FALSE(w.b("Button12")->isHidden());
    // Ctrl alone makes F7 a switch: the first press swaps Button12 for Button13, the second hides
    // Button13 again.
    key(&w.form, Qt::Key_F7, Qt::ControlModifier);
    EXPECT_FALSE(w.b("Button13")->isHidden());
    EXPECT_TRUE(w.b("Button12")->isHidden());
    key(&w.form, Qt::Key_F7, Qt::ControlModifier);
    EXPECT_TRUE(w.b("Button13")->isHidden());

    // The wrong modifier comes first, so the count of 1 after Ctrl+F6 can come from that press
    // alone.
    key(&w.form, Qt::Key_F6, Qt::AltModifier);
    EXPECT_EQ(data, 0);
    key(&w.form, Qt::Key_F6, Qt::ControlModifier);
    EXPECT_EQ(data, 1);
}

TEST(MainWindowKeys, AnalogueCalibrationKeyOpensTheGroupAndReadsTheTrims)
{
    struct Case {
        Build build;
        QStringList reads; // each build's own trim codes
    };
    for (const Case& c : {Case {Build::A, {"R172", "R173"}}, Case {Build::B, {"R153", "R154"}},
                          Case {Build::C, {"R184", "R185"}}}) {
        ShellFolder folder;
        Window w(c.build);
        // The group is found by its object name through the widget list, so both the name and
        // add() are needed before the key is sent.
        auto* group = new QGroupBox(w.form.page(6));
        group->setObjectName("Gbanacal");
        w.form.widgets().add(group); // as the pages announce the controls they build
        // Starts closed, because the key reads the trims just when it opens the group.
        group->hide();
        key(&w.form, Qt::Key_F8, Qt::ControlModifier);
        EXPECT_FALSE(group->isHidden());
        // Both button bars are locked while the group is open, so the page cannot be left through
        // them.
        EXPECT_FALSE(w.form.SP1->isEnabled());
        EXPECT_FALSE(w.form.SP2->isEnabled());
        // The second trim is read once the first was answered.
        ASSERT_TRUE(test::wait_until([&] { return w.link.calls.size() >= 2; }, 10000)) << build_letter(c.build);
        // Each build has two codes of its own, and the order counts: the first trim is read before
        // the second.
        EXPECT_EQ(w.link.calls, c.reads) << build_letter(c.build);
        // Already open: nothing more is read.
        key(&w.form, Qt::Key_F8, Qt::ControlModifier);
        // The condition is never true, so this simply lets events run for 50 ms. A wrongly
        // repeated read would have time to arrive before the count is checked.
        test::wait_until([] { return false; }, 50);
        EXPECT_EQ(w.link.calls.size(), 2) << build_letter(c.build);
    }
}

} // namespace
} // namespace qv
