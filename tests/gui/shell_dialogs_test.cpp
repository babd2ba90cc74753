// The message box, the DATALOGGER window, the About box and the progress
// window.

#include "gui/shell_support.h"
#include "support/qt_wait.h"

#include "shell/dialogs/logrx_window.h"
#include "shell/window/small_windows.h"

#include <QFontMetrics>
#include <QProgressBar>

#include <QLineEdit>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace qv {
namespace {

using test::BoxAnswerer;
using test::ShellFolder;

// One row is a box kind, one press and what must come of it. The list of visible children holds
// icons as well as buttons and is compared as an ordered list, so a new row must name them in the
// order the probe below scans them: btSI, BtNO, btOK, then the images.
struct Answer {
    const char* name;
    int tipo;
    const char* press; // "" = close box
    bool result;
    const char* title;
    std::vector<const char*> buttons; // visible
};

class DomandaTest : public ::testing::TestWithParam<Answer> {};

TEST_P(DomandaTest, ResultTitleAndButtons)
{
    const Answer p = GetParam();
    ShellFolder folder;
    QWidget owner;
    QStringList visible;
    BoxAnswerer boxes({p.press});
    // Look at the box while it is up, before the answer lands.
    QTimer peek;
    // The lambda runs inside the modal loop that domanda() keeps going until the box is answered.
    // The isEmpty() test keeps the first snapshot, so later ticks cannot add the same names twice.
    QObject::connect(&peek, &QTimer::timeout, [&] {
        if (auto* box = qobject_cast<TFbox*>(QApplication::activeModalWidget()); box && visible.isEmpty())
            for (const char* n : {"btSI", "BtNO", "btOK", "Image1", "Image2", "Image3"})
                if (box->findChild<QWidget*>(n)->isVisible())
                    visible << n;
    });
    // Started before domanda(), because that call does not return until the box is gone and there
    // would be nothing left to look at.
    peek.start(1);
    EXPECT_EQ(domanda(&owner, "Continue?", p.tipo, std::nullopt), p.result);
    // An assertion that stops the test, since the next lines index the first title and text.
    ASSERT_EQ(boxes.titles.size(), 1);
    EXPECT_EQ(boxes.titles[0], p.title);
    EXPECT_EQ(boxes.texts[0], "Continue?");
    QStringList expected;
    for (const char* b : p.buttons)
        expected << b;
    EXPECT_EQ(visible, expected);
}

// Kind 0 asks with two buttons, kinds 1 and 2 only inform, and 7 stands for a number outside that
// range, which must look like kind 2. In these rows btSI alone yields true: OK and the close box
// both give false, so a caller cannot read an acknowledged message as a yes.
INSTANTIATE_TEST_SUITE_P(
    Kinds, DomandaTest,
    ::testing::Values(Answer{"QuestionYes", 0, "btSI", true, "Attention please!", {"btSI", "BtNO", "Image1"}},
                      Answer{"QuestionNo", 0, "BtNO", false, "Attention please!", {"btSI", "BtNO", "Image1"}},
                      Answer{"QuestionCloseBoxIsNo", 0, "", false, "Attention please!", {"btSI", "BtNO", "Image1"}},
                      Answer{"ErrorOk", 1, "btOK", false, "Error!!", {"btOK", "Image2"}},
                      Answer{"InformationOk", 2, "btOK", false, "Information", {"btOK", "Image3"}},
                      Answer{"OtherKindIsInformation", 7, "", false, "Information", {"btOK", "Image3"}}),
    [](const auto& info) { return std::string(info.param.name); });

// Two boxes in a row within one test: the yes given to the first must not carry over into the
// result of the second.
TEST(Domanda, OkAfterAYesIsStillFalse)
{
    ShellFolder folder;
    BoxAnswerer boxes({"btSI", "btOK"});
    EXPECT_TRUE(domanda(nullptr, "Store?", 0, std::nullopt));
    EXPECT_FALSE(domanda(nullptr, "Stored.", 2, std::nullopt));
    EXPECT_EQ(boxes.titles.size(), 2);
}

TEST(Domanda, WidthFollowsTheWidestLine)
{
    ShellFolder folder;
    TFbox box(nullptr);
    const QFontMetrics fm(box.font());

    // A short text falls back to the minimum text width of 250, so the box is 250 - 1 + 80 = 329
    // pixels wide.
    box.prepara("Saved", 2);
    EXPECT_EQ(box.width(), 250 - 1 + 80);

    // The long line sits between two short ones, so measuring just the first or the last line
    // would give the wrong width.
    const QString wide = "The instrument did not answer on the selected port and address";
    const QString text = "First\n" + wide + "\nlast";
    // The same box is prepared again with another kind and text, so width and positions must be
    // worked out afresh and not kept from "Saved".
    box.prepara(text, 0);
    const int widest = fm.horizontalAdvance(wide);
    // Guards the test itself: with a font so narrow that the line stayed under the minimum, the
    // next check would not show that the width follows the text.
    ASSERT_GT(widest, 250);
    EXPECT_EQ(box.width(), widest - 1 + 80);
    const int W = box.width();
    // The division is rounded down before the factor 3 is applied. With W = 500 the step is 403 /
    // 4 = 100, so the buttons stand at 100 and 300, not at 302, and the icon at 449 / 2 = 224.
    EXPECT_EQ(box.btSI->x(), (W - 97) / 4);
    EXPECT_EQ(box.BtNO->x(), 3 * ((W - 97) / 4));
    EXPECT_EQ(box.Image1->x(), (W - 51) / 2);
    // Three lines do not fit the label's two: the buttons move below them.
    EXPECT_GE(box.btSI->y(), box.lbquery->geometry().bottom());
}

// ---- DATALOGGER ---------------------------------------------------------------------

TEST(DataLoggerWindow, WritesWholeLinesAndKeepsTheRestPending)
{
    ShellFolder folder;
    ConfiguratorState state(Build::A);
    const QString target = folder.file("capture.csv");
    folder.write("capture.csv", "old content that must go\r\n");
    auto download = std::make_unique<MemoryDownload>(target, [&](bool lent) {
        state.port_released.store(lent);
        state.logger_window_active = lent;
    });
    // The download is started while the test still owns it; after the std::move below this pointer
    // is null. The callback must have been called with true by the time the window is up.
    ASSERT_TRUE(download->start());
    auto* w = new TFlogrx(std::move(download), nullptr);
    // The window has no parent and is not deleted here. The QPointer turns null when the object
    // dies, which is how the last check sees it.
    QPointer<TFlogrx> alive(w);
    w->show();
    EXPECT_TRUE(state.logger_window_active);
    EXPECT_EQ(folder.read("capture.csv"), "");

    // One complete line and the start of another arrive in one piece. The count and the file take
    // the first; "56" waits in memory for its line end.
    w->ricevi("12;34\r\n56");
    EXPECT_EQ(w->lbnline->text(), "1");
    EXPECT_EQ(w->in_sospeso(), "56");
    EXPECT_FALSE(w->btExitlog->isEnabled());
    EXPECT_EQ(w->PB1->maximum(), 0) << "marquee while lines arrive";
    EXPECT_EQ(folder.read("capture.csv"), "12;34\r\n");

    // A carriage return without its line feed does not end a line, so the count stays at 1 until
    // the "\n" comes separately and "5678\r\n" is written whole.
    w->ricevi("78\r");
    EXPECT_EQ(w->lbnline->text(), "1");
    w->ricevi("\n");
    EXPECT_EQ(w->lbnline->text(), "2");
    EXPECT_EQ(folder.read("capture.csv"), "12;34\r\n5678\r\n");

    // Half a second after the last line the file is closed and EXIT is back.
    ASSERT_TRUE(test::wait_until([&] { return w->btExitlog->isEnabled(); }, 10000));
    EXPECT_EQ(w->PB1->maximum(), 100);
    EXPECT_EQ(w->PB1->value(), 100);
    // A late line is appended, not lost.
    w->ricevi("9\r\n");
    EXPECT_EQ(folder.read("capture.csv"), "12;34\r\n5678\r\n9\r\n");
    EXPECT_FALSE(w->btExitlog->isEnabled());

    // The late line disabled EXIT again, and click() does nothing on a disabled button, so the
    // quiet period has to pass once more first.
    ASSERT_TRUE(test::wait_until([&] { return w->btExitlog->isEnabled(); }, 10000));
    w->btExitlog->click();
    EXPECT_FALSE(state.port_released.load());
    EXPECT_FALSE(state.logger_window_active);
    EXPECT_TRUE(test::wait_until([&] { return alive.isNull(); }, 10000)) << "frees itself";
}

TEST(DataLoggerWindow, LineFeedAloneAndEmptyLines)
{
    ShellFolder folder;
    auto download = std::make_unique<MemoryDownload>(folder.file("lines.txt"), nullptr);
    ASSERT_TRUE(download->start());
    TFlogrx w(std::move(download), nullptr);
    w.show();
    // Lines without text count and are stored too: three line ends make three lines, two of them
    // empty.
    w.ricevi("\r\n\r\nA\r\n");
    EXPECT_EQ(w.righe(), 3);
    EXPECT_EQ(folder.read("lines.txt"), "\r\n\r\nA\r\n");
    w.close();
}

// ---- About box ------------------------------------------------------------------------

TEST(AboutBox, TheLastPairOfAboutTxtWins)
{
    ShellFolder folder;
    {
        TFAbout box(nullptr);
        EXPECT_FALSE(box.link_caption().isEmpty());
        EXPECT_FALSE(box.link_address().isEmpty());
    }
    // The file is read as pairs of lines, a caption followed by its address, and the later pair
    // replaces the earlier one.
    folder.write("about.txt", "First Ltd\r\nhttps://first.example\r\nSecond Srl\r\nhttps://second.example\r\n");
    {
        TFAbout box(nullptr);
        EXPECT_EQ(box.windowTitle(), "About..");
        EXPECT_EQ(box.link_caption(), "Second Srl");
        EXPECT_EQ(box.link_address(), "https://second.example");
    }
    // With an odd number of lines the last caption has no partner. Its address must be empty, and
    // must not stay at the one from the pair before.
    folder.write("about.txt", "Odd Co\r\nhttps://odd.example\r\nCaption only\r\n");
    TFAbout box(nullptr);
    EXPECT_EQ(box.link_caption(), "Caption only");
    EXPECT_EQ(box.link_address(), "");
}

TEST(AboutBox, ShowsWhereTheProgramIsAndWhereItWrites)
{
    ShellFolder folder;
    {
        TFAbout box(nullptr);
        const QString own = QDir(folder.file({})).absolutePath() + u'/';
        EXPECT_EQ(box.EProgramFolder->text(), own);
        EXPECT_EQ(box.EDataFolder->text(), own) << "a writable folder is its own data folder";
    }
    QTemporaryDir user_data;
    // qgetenv() returns a null array for a variable that is not set and an empty one for a
    // variable set to nothing. The isNull() test at the end relies on that to put back the exact
    // former state.
    const QByteArray saved = qgetenv("XDG_DATA_HOME");
    qputenv("XDG_DATA_HOME", user_data.path().toLocal8Bit());
    // A read-only program folder moves the data folder below XDG_DATA_HOME, keeping the folder's
    // last name, "Rbq". The variable has to be set before the box is built.
    set_program_folder(QStringLiteral("/opt/quantivera/Rbq"), FolderAccess::ReadOnly);
    TFAbout box(nullptr);
    EXPECT_EQ(box.EProgramFolder->text(), "/opt/quantivera/Rbq/");
    EXPECT_TRUE(box.EDataFolder->text().startsWith(user_data.path() + u'/')) << box.EDataFolder->text().toStdString();
    EXPECT_TRUE(box.EDataFolder->text().endsWith("/Rbq/"));
    // The environment belongs to the whole process, so a value left behind would reach the tests
    // that run after this one.
    if (saved.isNull())
        qunsetenv("XDG_DATA_HOME");
    else
        qputenv("XDG_DATA_HOME", saved);
}

// ---- progress window ---------------------------------------------------------------------

TEST(ProgressWindow, CentredOnTheMainWindowOrTheSplash)
{
    ShellFolder folder;
    QWidget main;
    main.setGeometry(100, 80, 600, 400);
    TSplashScreen splash;
    splash.move(10, 20);
    splash.show();
    // A null first argument makes the function create the window. The main window is not shown
    // yet, so the splash serves as the reference.
    TPbar* bar = place_progress_window(nullptr, &main, &splash);
    const QRect s = splash.frameGeometry();
    // The window counts as 363 by 42 pixels. Over a 400 by 300 splash at (10, 20) it would stand
    // at 10 + 37 / 2 = 28 and 20 + 258 / 2 = 149.
    EXPECT_EQ(bar->pos(), QPoint(s.left() + (s.width() - 363) / 2, s.top() + (s.height() - 42) / 2));
    EXPECT_TRUE(bar->isVisible()) << "the splash is showing";

    main.show();
    // The splash is still up, yet a visible main window takes precedence. Passing the existing bar
    // moves it and hands back the same pointer instead of making a second one.
    EXPECT_EQ(place_progress_window(bar, &main, &splash), bar);
    const QRect m = main.frameGeometry();
    EXPECT_EQ(bar->pos(), QPoint(m.left() + (m.width() - 363) / 2, m.top() + (m.height() - 42) / 2));
    bar->close();
}

} // namespace
} // namespace qv
