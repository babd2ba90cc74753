// Start-up and shutdown of a whole configurator in this process: the
// settings file, the branding, the single instance and the customer logo.

#include "gui/shell_support.h"

#include "platform/single_instance.h"
#include "shell/app/data_form.h"
#include "shell/window/main_window.h"
#include "shell/window/small_windows.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QStackedWidget>

#include <gtest/gtest.h>

#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

namespace qv {
namespace {

using test::BoxAnswerer;
using test::ShellFolder;

// Splits at the line feed only, so each entry keeps its carriage return and callers compare with
// "NO\r". The empty piece after a final line break is dropped: "a\r\nb\r\n" gives two entries, not
// three.
QList<QByteArray> crlf_lines(const QByteArray& text)
{
    QList<QByteArray> lines = text.split('\n');
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

// One start without a settings file: the build, the branding file it finds, and the name and
// colour it must end up with.
struct FirstRun {
    Build build;
    const char* std_cfg;       // nullptr: no branding file
    const char* product;       // expected product name
    const char* formcolor;     // expected default colour
};

class FirstRunTest : public ::testing::TestWithParam<FirstRun> {};

TEST_P(FirstRunTest, DefaultsNoPortAndFifteenLinesAtExit)
{
    const FirstRun p = GetParam();
    // Must come before the Configurator: its constructor redirects the program folder and
    // XDG_RUNTIME_DIR to temporary folders, and its destructor undoes that after the Configurator
    // is gone.
    ShellFolder folder;
    if (p.std_cfg)
        folder.write("img/std.cfg", p.std_cfg);
    {
        Configurator c(p.build, false);
        ASSERT_TRUE(c.start());
        const Impostazioni& fd = c.settings;
        EXPECT_EQ(fd.porta, "NO");
        EXPECT_EQ(fd.velocita, "115200");
        EXPECT_EQ(fd.address, "1");
        EXPECT_EQ(fd.lingua, "Italiano");
        EXPECT_EQ(fd.formcolor, p.formcolor);
        EXPECT_FALSE(c.data->port().isOpen());
        EXPECT_EQ(c.state.product_name, p.product);
        // Opening the (absent) port at start-up names it in the caption.
        EXPECT_TRUE(c.form->windowTitle().startsWith(QString(p.product) + " - NO - Rev.")) << c.form->windowTitle().toStdString();
        // The setting is decimal text, so the colour the window really has is turned back into a
        // number and compared with the parsed text.
        EXPECT_EQ(to_colour_value(c.form->window_colour()), QString(p.formcolor).toLongLong());
        EXPECT_TRUE(c.form->isVisible());
        EXPECT_EQ(c.form->current_page, 0);
        // No port: closing asks nothing.
        BoxAnswerer boxes;
        // A modal box would stop the test inside close(). The answerer's timer would record and
        // dismiss it, so an unwanted question shows up as a title instead of a hang.
        EXPECT_TRUE(c.form->close());
        EXPECT_TRUE(boxes.titles.isEmpty());
        c.finish();
    }
    const QByteArray saved = folder.read("QSetup.dat");
    const QList<QByteArray> lines = crlf_lines(saved);
    // Fatal on purpose: the checks below index up to 14 and would run past the end of a shorter
    // list.
    ASSERT_EQ(lines.size(), 15) << saved.constData();
    for (const QByteArray& l : lines)
        EXPECT_TRUE(l.endsWith('\r'));
    // Also proves that the last line is terminated, because crlf_lines gives 15 entries whether or
    // not a final line feed follows.
    EXPECT_EQ(saved.count("\r\n"), 15);
    EXPECT_EQ(lines[0], "NO\r");
    EXPECT_EQ(lines[1], "115200\r");
    EXPECT_EQ(lines[2], "Italiano\r");
    EXPECT_EQ(lines[5], "0\r");
    EXPECT_EQ(lines[6], "1\r");
    EXPECT_EQ(lines[10], QByteArray(p.formcolor) + "\r");
    EXPECT_EQ(lines[14], "0\r");
    const QByteArray log = folder.read("logfile.txt");
    EXPECT_TRUE(log.contains(" - Applicazione: Avvio\r\n"));
    EXPECT_TRUE(log.contains(" - Applicazione: Chiusura\r\n"));
}

// The colour expected in the second case, 13421772, is the fifth line of its branding file. The
// build B file stops after four lines, so its name is taken while the colour stays at 15389113.
INSTANTIATE_TEST_SUITE_P(
    Builds, FirstRunTest,
    ::testing::Values(FirstRun{Build::A, nullptr, "Quantivera", "15389113"},
                      FirstRun{Build::A, "Bilancia\r\n8388736\r\n16711935\r\n12632256\r\n13421772\r\n", "Bilancia", "13421772"},
                      FirstRun{Build::B, "Bilancia\r\n1\r\n2\r\n3\r\n", "Bilancia", "15389113"},
                      // Build C is never branded.
                      FirstRun{Build::C, "Bilancia\r\n1\r\n2\r\n3\r\n13421772\r\n", "Quantivera", "15389113"}));

TEST(ShellStartup, NegativeCoordinatesAreSavedAsZeroAndTheRestKept)
{
    ShellFolder folder;
    // The fourth and fifth lines, -40 and -1200, are the window position. The port is "NO", so
    // closing asks nothing and no answerer is needed.
    folder.write("QSetup.dat", "NO\r\n9600\r\nEnglish\r\n-40\r\n-1200\r\n1\r\n7\r\n/home/tech/backups\r\n"
                               "fw-folder\r\nlog.csv\r\n8421504\r\n2.5\r\n1\r\n500\r\n1\r\n");
    {
        Configurator c(Build::A, false);
        ASSERT_TRUE(c.start());
        EXPECT_EQ(c.form->pos(), QPoint(0, 0));
        EXPECT_EQ(c.state.device_address.load(), 7);
        EXPECT_EQ(to_colour_value(c.form->window_colour()), 8421504);
        c.form->close();
        c.finish();
    }
    const QList<QByteArray> lines = crlf_lines(folder.read("QSetup.dat"));
    ASSERT_EQ(lines.size(), 15);
    EXPECT_EQ(lines[3], "0\r");
    EXPECT_EQ(lines[4], "0\r");
    EXPECT_EQ(lines[1], "9600\r");
    EXPECT_EQ(lines[2], "English\r");
    EXPECT_EQ(lines[7], "/home/tech/backups\r");
    EXPECT_EQ(lines[8], "fw-folder\r");
    EXPECT_EQ(lines[10], "8421504\r");
    EXPECT_EQ(lines[11], "2.5\r");
}

// Reads the file directly, without a Configurator. A file of two lines still counts as read, and
// the fields beyond its end stay empty; they don't get the defaults of a first run, where the
// language is "Italiano".
TEST(ShellStartup, ShortSettingsFileLeavesMissingFieldsEmpty)
{
    ShellFolder folder;
    folder.write("QSetup.dat", "NO\r\n19200\r\n");
    const auto s = read_settings(folder.file("QSetup.dat"));
    ASSERT_TRUE(s);
    EXPECT_EQ(s->velocita, "19200");
    EXPECT_TRUE(s->lingua.isEmpty());
    EXPECT_TRUE(s->logactive.isEmpty());
}

// Any build refuses while the lock is held: with the default product name
// all three share "Quantivera_SEM".
class SecondInstanceTest : public ::testing::TestWithParam<Build> {};

TEST_P(SecondInstanceTest, RefusedAndTheFirstsSettingsStayUntouched)
{
    ShellFolder folder;
    const QByteArray settings = "COM7\r\n9600\r\nEnglish\r\n10\r\n20\r\n1\r\n3\r\n\r\n\r\n\r\n255\r\n1.0\r\n0\r\n1000\r\n0\r\n";
    folder.write("QSetup.dat", settings);
    // Declared outside the inner block so that the lock stays held until the refused Configurator
    // has been destroyed.
    SingleInstance first;
    ASSERT_TRUE(first.acquire("Quantivera_SEM"));
    {
        Configurator c(GetParam(), false);
        // Has to exist before start(), which puts up the refusal as a modal box; the timer answers
        // it from within the box's own event loop.
        BoxAnswerer boxes;
        EXPECT_FALSE(c.start());
        EXPECT_TRUE(c.state.duplicate_instance);
        ASSERT_EQ(boxes.texts.size(), 1);
        EXPECT_EQ(boxes.texts[0], "Program is already running");
        EXPECT_FALSE(c.form->isVisible());
        EXPECT_FALSE(c.data->port().isOpen());
        // The refused instance goes through the normal closing steps too, so the comparison below
        // shows that these write neither settings nor log entries for a duplicate.
        c.form->close();
        c.finish();
    }
    EXPECT_EQ(folder.read("QSetup.dat"), settings);
    EXPECT_FALSE(folder.read("logfile.txt").contains("Applicazione"));
}

INSTANTIATE_TEST_SUITE_P(Builds, SecondInstanceTest, ::testing::Values(Build::A, Build::C));

TEST(ShellStartup, LockOfAKilledProcessDoesNotBlockTheNextStart)
{
    ShellFolder folder;
    const QByteArray path = QFile::encodeName(SingleInstance::lock_path("Quantivera_SEM"));
    // The pipe orders the two processes: the parent blocks in read() until the child has tried to
    // take the lock and sent 'y' or 'n', so the probe can't run too early.
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Only async-signal-safe calls here: take the lock, report, wait.
        SingleInstance held;
        const char ok = held.acquire_path(QString::fromLocal8Bit(path)) ? 'y' : 'n';
        (void)!write(ready[1], &ok, 1);
        // The child must never return into the test runner or destroy `held`. It sleeps until it
        // is killed, so the lock is never released by the program's own code.
        for (;;)
            pause();
    }
    // With the parent's copy of the write end closed, a child that dies before reporting makes
    // read() return 0 instead of blocking forever.
    close(ready[1]);
    char ok = 0;
    ASSERT_EQ(read(ready[0], &ok, 1), 1);
    close(ready[0]);
    ASSERT_EQ(ok, 'y');

    SingleInstance probe;
    EXPECT_FALSE(probe.acquire("Quantivera_SEM")) << "the child holds the lock";
    kill(child, SIGKILL);
    int status = 0;
    // Waits until the child has really ended, since kill() only sends the signal; starting earlier
    // could still meet the held lock.
    waitpid(child, &status, 0);

    Configurator c(Build::A, false);
    EXPECT_TRUE(c.start());
    EXPECT_FALSE(c.state.duplicate_instance);
    c.form->close();
    c.finish();
}

// Expected window heights: home_height for the home style at start, setup_height for styles 1 and
// 2.
struct LogoCase {
    bool logo;
    int home_height;
    int setup_height;
};

class LogoTest : public ::testing::TestWithParam<LogoCase> {};

TEST_P(LogoTest, WindowHeightsAndPagePlace)
{
    const LogoCase p = GetParam();
    ShellFolder folder;
    if (p.logo) {
        QImage img(300, 80, QImage::Format_RGB32);
        img.fill(Qt::darkBlue);
        // The picture has to be in place before the start, as QImage::save does not create the
        // folder.
        QDir().mkpath(folder.file("img"));
        ASSERT_TRUE(img.save(folder.file("img/logo.png")));
    }
    Configurator c(Build::A, false);
    ASSERT_TRUE(c.start());
    TForm1& f = *c.form;
    // The logo pushes everything below it down by 100, whatever the picture's own height (80
    // here). The pages move from 120 to 220 and shrink from 430 to 330, so their lower edge stays
    // at 550, while the window grows by 100.
    const int shift = p.logo ? 100 : 0;
    EXPECT_EQ(f.logo_height, shift);
    EXPECT_EQ(f.height(), p.home_height);
    EXPECT_EQ(f.width(), 460);
    EXPECT_EQ(f.pages->geometry(), QRect(8, 120 + shift, 910, 430 - shift));
    EXPECT_EQ(f.SP1->y(), 8 + shift);
    EXPECT_EQ(f.SP2->y(), 8 + shift);
    EXPECT_EQ(f.Pan_Logo->isVisible(), p.logo);
    f.form_style(1);
    EXPECT_EQ(f.height(), p.setup_height);
    EXPECT_EQ(f.width(), 930);
    f.form_style(2);
    EXPECT_EQ(f.height(), p.setup_height);
    f.close();
    c.finish();
}

// The key-lock pictures come from the program folder; one that cannot be
// read is logged, the keys before it show theirs and the later ones keep the
// built-in picture.
TEST(ShellStartup, AnUnreadableKeyPictureIsLoggedAndTheOthersStay)
{
    ShellFolder folder;
    QDir().mkpath(folder.file("img"));
    QImage key(24, 24, QImage::Format_RGB32);
    key.fill(Qt::red);
    for (int k : {1, 3})
        ASSERT_TRUE(key.save(folder.file(QStringLiteral("img/key%1.png").arg(k))));
    {
        // The block closes the file, which flushes the bytes to disk before the Configurator looks
        // for it.
        QFile bad(folder.file("img/key2.png"));
        ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
        bad.write("not a picture");
    }
    Configurator c(Build::A, false);
    ASSERT_TRUE(c.start());
    // Converts to RGB32 so that a pixel compares exactly with QColor::rgb(). A missing label gives
    // a null image of size 0 by 0, which fails the checks on key 1 without a crash.
    auto picture = [&](int k) {
        auto* img = c.form->widgets().get<QLabel>(QStringLiteral("Img_key%1").arg(k));
        return img ? img->pixmap().toImage().convertToFormat(QImage::Format_RGB32) : QImage();
    };
    EXPECT_EQ(picture(1).size(), QSize(24, 24));
    EXPECT_EQ(picture(1).pixel(5, 5), QColor(Qt::red).rgb());
    EXPECT_NE(picture(3).size(), QSize(24, 24)) << "a key after the bad one keeps its own picture";
    c.form->close();
    c.finish();
    EXPECT_TRUE(folder.read("logfile.txt").contains("Application: Global error img/key2.png: "))
        << folder.read("logfile.txt").constData();
}

TEST(ShellStartup, ProgressWindowFollowsTheMainWindowOnceShown)
{
    ShellFolder folder;
    Configurator c(Build::B, false);
    ASSERT_TRUE(c.start());
    TForm1& f = *c.form;
    f.progress_show(40);
    f.progress_set(12);
    TPbar* pbar = nullptr;
    // The test finds the progress window by type among the application's top-level windows.
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* p = qobject_cast<TPbar*>(w))
            pbar = p;
    ASSERT_NE(pbar, nullptr);
    EXPECT_EQ(pbar->PB1->maximum(), 40);
    EXPECT_EQ(pbar->PB1->value(), 12);
    const QRect g = f.frameGeometry();
    // Centred on the main window's frame, with 363 by 42 as the progress window's size. The
    // division drops the remainder: a frame 460 wide puts it (460 - 363) / 2 = 48 from the left
    // edge.
    EXPECT_EQ(pbar->pos(), QPoint(g.left() + (g.width() - 363) / 2, g.top() + (g.height() - 42) / 2));
    // Becomes null when the window is destroyed, which the plain pointer can't show.
    QPointer<TPbar> alive(pbar);
    f.progress_close();
    EXPECT_FALSE(pbar->isVisible());
    // A deferred deletion waits for an event loop, and none runs here, so it is delivered by hand.
    // Until this call the window is only hidden and `pbar` may still be used; afterwards it may
    // not.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(alive.isNull());
    f.close();
    c.finish();
}

// Both heights differ by the logo's 100: 420 becomes 520 and 630 becomes 730.
INSTANTIATE_TEST_SUITE_P(Logo, LogoTest, ::testing::Values(LogoCase{true, 520, 730}, LogoCase{false, 420, 630}));

} // namespace
} // namespace qv
