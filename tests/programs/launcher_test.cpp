// The Launcher offscreen over a scratch installation with stub programs:
// names and pictures from "img/list.dat", releases read from the program
// files without running them, and the hide-and-return around a started program.

#include "programs/stubs.h"

#include "launcher/launcher_window.h"
#include "launcher/picture_list.h"
#include "platform/process_list.h"
#include "platform/quit_on_signal.h"
#include "platform/single_instance.h"
#include "platform/version_marker.h"
#include "support/qt_wait.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QKeyEvent>
#include <QLabel>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <unistd.h>

namespace qv {
namespace {

using test::wait_until;

constexpr int kLong = 30000;

QString text(const TSplitForm& w, const QString& name)
{
    auto* l = w.findChild<QLabel*>(name);
    return l ? l->text() : QStringLiteral("<no %1>").arg(name);
}

QByteArray read(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<none>");
}

bool tile_hidden(const TSplitForm& w, int tile)
{
    return w.findChild<QWidget*>(QStringLiteral("gp%1").arg(tile))->isHidden();
}

class Installation {
public:
    QString path(const QString& rel) const { return dir.filePath(rel); }
    void write(const QString& rel, const QByteArray& bytes) const
    {
        QDir().mkpath(QFileInfo(path(rel)).absolutePath());
        QFile f(path(rel));
        f.open(QIODevice::WriteOnly);
        f.write(bytes);
    }
    void picture(const QString& name) const
    {
        QDir().mkpath(path("img"));
        QFile::copy(QStringLiteral(QV_SOURCE_DIR "/data/launcher/img/KRV 2250.png"), path("img/" + name));
    }
    QTemporaryDir dir;
};

TEST(LauncherVersions, DistProgramsCarryTheProjectVersion)
{
    for (const char* p : {"Krv/Quantivera", "Rbq/Quantivera", "Hzl/Quantivera", "Launcher"})
        EXPECT_EQ(format_version(read_file_version(QStringLiteral(QV_DIST_DIR "/") + p), 4), "1.0.0.1") << p;
}

struct ListCase {
    const char* what;
    const char* list;          // nullptr: no list file
    QStringList pictures;      // files present in img/
    QStringList names;         // name labels of tiles 1..6
    bool tile3_hidden, tile6_hidden;
};

class LauncherList : public ::testing::TestWithParam<ListCase> {};

TEST_P(LauncherList, NamesPicturesAndHiddenTiles)
{
    const ListCase& c = GetParam();
    Installation inst;
    if (c.list)
        inst.write("img/list.dat", c.list);
    for (const QString& p : c.pictures)
        inst.picture(p);
    TSplitForm w(inst.dir.path());
    w.FormCreate();
    const char* labels[] = {"Lb_krv", "Lb_plm3n", "Lb_410", "Lb_rbq", "Lb_hzl", "Lb_VLTA"};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(text(w, labels[i]), c.names[i]) << "tile " << i + 1;
    EXPECT_EQ(tile_hidden(w, 3), c.tile3_hidden);
    EXPECT_EQ(tile_hidden(w, 6), c.tile6_hidden);
    for (int t : {1, 2, 4, 5})
        EXPECT_FALSE(tile_hidden(w, t)) << "tile " << t;
}

const QStringList kAllPictures {"KRV 2250.png", "KRV 38.png", "KRV 410.png", "RBQ 5204.png", "HZL 9015.png", "JQ4.png"};
const char kFullList[] = "KRV 2250.png\r\nKRV 38.png\r\nKRV 410.png\r\nRBQ 5204.png\r\nHZL 9015.png\r\nJQ4.png\r\n";

INSTANTIATE_TEST_SUITE_P(
    Files, LauncherList,
    ::testing::Values(
        ListCase {"missing", nullptr, {}, {"KRV 2250", "KRV 38", "KRV 410", "RBQ 5204", "HZL 9015", "JQ4"}, false, false},
        ListCase {"full", kFullList, kAllPictures, {"KRV 2250", "KRV 38", "KRV 410", "RBQ 5204", "HZL 9015", "JQ4"}, false, false},
        ListCase {"short", "A one.png\nB.png\n", kAllPictures, {"A one", "B", "", "", "", ""}, true, true},
        ListCase {"no_dot", "KRV 2250\nKRV 38.png\nKRV 410.png\nRBQ\nHZL 9015.png\nJQ4.png", kAllPictures,
                  {"", "KRV 38", "KRV 410", "", "HZL 9015", "JQ4"}, false, false},
        ListCase {"tile3_picture_missing", kFullList, {"KRV 2250.png", "JQ4.png"},
                  {"KRV 2250", "KRV 38", "KRV 410", "RBQ 5204", "HZL 9015", "JQ4"}, true, false},
        ListCase {"tile6_picture_missing", kFullList, {"KRV 410.png"},
                  {"KRV 2250", "KRV 38", "KRV 410", "RBQ 5204", "HZL 9015", "JQ4"}, false, true}),
    [](const auto& info) { return std::string(info.param.what); });

// Releases come from the files' markers; nothing is started to read them.
TEST(LauncherVersions, OnlyRbqAndAZebuStub)
{
    Installation inst;
    // At 2.0.1.105, so the label cannot be its design text "Rel.1.0.0".
    ASSERT_TRUE(test::install_stub(inst.path("Rbq/Quantivera"), QV_STUB_ZEBU));
    ASSERT_TRUE(test::install_stub(inst.path("JQ4/ZEBU02"), QV_STUB_ZEBU));
    TSplitForm w(inst.dir.path());
    w.FormCreate();
    for (const char* l : {"Lbver1", "Lbver2", "Lbver3", "Lbver5"})
        EXPECT_EQ(text(w, l), "Not Installed") << l;
    EXPECT_EQ(text(w, "Lbver4"), "Rel.2.0.1");
    EXPECT_EQ(text(w, "Lbver6"), "Rel.105");
    EXPECT_TRUE(test::stub_starts(inst.path("Rbq/Quantivera")).isEmpty());
    EXPECT_TRUE(test::stub_starts(inst.path("JQ4/ZEBU02")).isEmpty());

    // A program file without a marker.
    Installation bare;
    bare.write("Hzl/Quantivera", QByteArray(4096, 'x'));
    TSplitForm w2(bare.dir.path());
    w2.FormCreate();
    EXPECT_EQ(text(w2, "Lbver5"), "Rel.?");

    // A click on a tile whose program is missing does nothing.
    w.show();
    w.start_tile(1);
    EXPECT_FALSE(w.waiting());
    EXPECT_TRUE(w.isVisible());
}

// Hidden from the click until the started program appeared and ended.
TEST(LauncherStart, HiddenWhileTheProgramRuns)
{
    Installation inst;
    const QString zebu = inst.path("JQ4/ZEBU02");
    ASSERT_TRUE(test::install_stub(zebu, QV_STUB_ZEBU));
    TSplitForm w(inst.dir.path());
    w.FormCreate();
    w.show();
    w.start_tile(6);
    EXPECT_FALSE(w.isVisible());
    ASSERT_TRUE(wait_until([&] { return !test::stub_starts(zebu).isEmpty(); }, kLong));
    EXPECT_EQ(test::stub_args(zebu, test::stub_starts(zebu).first()), QStringList());
    ASSERT_TRUE(wait_until([] { return process_running("ZEBU02"); }, kLong));
    EXPECT_FALSE(w.isVisible());
    test::stop_stub(zebu);
    EXPECT_TRUE(wait_until([&] { return w.isVisible(); }, kLong));
    EXPECT_FALSE(w.waiting());
}

// A program that ends at once, or a file that cannot be started, never
// leaves the Launcher hidden.
TEST(LauncherStart, ComesBackWhenTheProgramEndsAtOnceOrCannotStart)
{
    Installation inst;
    const QString zebu = inst.path("JQ4/ZEBU02");
    ASSERT_TRUE(test::install_stub(zebu, QV_STUB_ZEBU));
    inst.write("JQ4/ZEBU02.exit-now", "");
    inst.write("Krv/Quantivera", "not a program");
    QFile::setPermissions(inst.path("Krv/Quantivera"), QFileDevice::ReadOwner); // not executable
    TSplitForm w(inst.dir.path());
    w.FormCreate();
    w.show();

    w.start_tile(1);
    EXPECT_TRUE(w.isVisible());
    EXPECT_FALSE(w.waiting());

    w.start_tile(6);
    EXPECT_FALSE(w.isVisible());
    EXPECT_TRUE(wait_until([&] { return w.isVisible(); }, kLong));
    EXPECT_EQ(test::stub_starts(zebu).size(), 1);
}

// Build C clicked while build A runs: the second configurator refuses, A's
// settings stay as they were, and the Launcher waits for both to end.
TEST(LauncherStart, SecondConfiguratorRefusesAndTheLauncherWaitsForBoth)
{
    Installation inst;
    for (const char* p : {"Krv/Quantivera", "Hzl/Quantivera"}) {
        QDir().mkpath(inst.path(QFileInfo(p).path()));
        ASSERT_TRUE(QFile::copy(QStringLiteral(QV_DIST_DIR "/") + p, inst.path(p)));
    }
    const QByteArray settings = "NO\r\n115200\r\nEnglish\r\n10\r\n10\r\n0\r\n1\r\n\r\n\r\n\r\n15389113\r\n1.0\r\n0\r\n1000\r\n0\r\n";
    inst.write("Krv/QSetup.dat", settings);
    // A lock folder of the test's own; the configurators inherit it.
    QTemporaryDir runtime;
    const QByteArray saved_runtime = qgetenv("XDG_RUNTIME_DIR");
    qputenv("XDG_RUNTIME_DIR", runtime.path().toLocal8Bit());

    TSplitForm w(inst.dir.path());
    w.FormCreate();
    w.show();
    // Build A "by hand", as the technician would have it open.
    QProcess a;
    a.start(inst.path("Krv/Quantivera"), {});
    ASSERT_TRUE(a.waitForStarted(kLong));
    ASSERT_TRUE(wait_until([&] { return QFile::exists(inst.path("Krv/logfile.txt")); }, kLong));

    // A holds the one lock of all builds: a second copy is refused.
    SingleInstance probe;
    EXPECT_FALSE(probe.acquire("Quantivera_SEM"));
    const QByteArray a_settings = read(inst.path("Krv/QSetup.dat"));

    w.start_tile(5);
    EXPECT_FALSE(w.isVisible());
    // C's "Program is already running" box waits offscreen for nobody; it
    // is ended here, as the technician's OK would end it.
    ASSERT_TRUE(wait_until([&] { return processes_named(inst.path("Hzl/Quantivera")).size() == 1; }, kLong));
    const pid_t c = processes_named(inst.path("Hzl/Quantivera")).first();
    ::kill(c, SIGTERM);
    ASSERT_TRUE(wait_until([&] { return !pid_alive(c); }, kLong));
    EXPECT_FALSE(QFile::exists(inst.path("Hzl/logfile.txt"))); // a refused copy writes nothing
    EXPECT_FALSE(QFile::exists(inst.path("Hzl/QSetup.dat")));
    EXPECT_EQ(read(inst.path("Krv/QSetup.dat")), a_settings);
    ASSERT_TRUE(w.waiting());
    EXPECT_FALSE(w.isVisible()); // A still runs

    a.terminate();
    ASSERT_TRUE(a.waitForFinished(kLong));
    EXPECT_TRUE(wait_until([&] { return w.isVisible(); }, kLong));
    if (saved_runtime.isEmpty())
        qunsetenv("XDG_RUNTIME_DIR");
    else
        qputenv("XDG_RUNTIME_DIR", saved_runtime);
}

// A termination signal while the Launcher waits for a configurator it
// started (idle, the program itself: tests/programs/termination_signal_test.cpp).
// Its wait is a timer, not a loop of its own, so the handler the program
// installs ends its main loop at once with code 0; the configurator it only
// started runs on. Each signal is its own test: the handler takes one signal
// per process.
class LauncherWaiting : public ::testing::TestWithParam<int> {};

TEST_P(LauncherWaiting, ATerminationSignalEndsItAtOnce)
{
    if (termination_requested())
        GTEST_SKIP() << "an earlier case of this process took the signal: run each case alone, as ctest does";
    // Under nohup SIGHUP stays ignored, as the program leaves it then; the
    // test sends it, so the handler has to take it here.
    ::signal(SIGHUP, SIG_DFL);
    Installation inst;
    const QString configurator = inst.path("Krv/Quantivera");
    ASSERT_TRUE(test::install_stub(configurator));
    quit_event_loop_on_termination_signals();
    TSplitForm w(inst.dir.path());
    w.FormCreate();
    w.show();
    w.start_tile(1);
    ASSERT_TRUE(wait_until([&] { return !test::stub_starts(configurator).isEmpty(); }, kLong));
    const pid_t started = test::stub_starts(configurator).first();
    // Hidden, waiting for it to end.
    ASSERT_TRUE(wait_until([&] { return process_running("Quantivera"); }, kLong));
    ASSERT_TRUE(w.waiting());
    EXPECT_FALSE(w.isVisible());

    QElapsedTimer since;
    since.start();
    ::kill(::getpid(), GetParam());
    // Stands in for the program's main loop; a handler that fails must not hang the test.
    QEventLoop loop;
    QTimer::singleShot(10000, &loop, [&loop] { loop.exit(1); });
    const int rc = loop.exec();
    EXPECT_EQ(rc, 0) << "the main loop's exit code";
    EXPECT_LT(since.elapsed(), 2000) << "still running two seconds after the signal";
    EXPECT_TRUE(pid_alive(started)) << "the configurator is not the Launcher's to end";
    test::stop_stub(configurator);
    EXPECT_TRUE(wait_until([&] { return !pid_alive(started); }, kLong));
}

INSTANTIATE_TEST_SUITE_P(Signals, LauncherWaiting, ::testing::Values(SIGTERM, SIGINT, SIGHUP),
                         [](const ::testing::TestParamInfo<int>& i) { return std::string("SIG") + sigabbrev_np(i.param); });

// The Launcher waits for what it started: a program of the same name that
// another user runs from the installation, or that this user runs from
// somewhere else, must not keep it hidden once its own has ended.
struct UnrelatedCase {
    const char* what;
    bool other_user; // the stand-in runs the installation's own file as "nobody"
};

class LauncherUnrelated : public ::testing::TestWithParam<UnrelatedCase> {};

TEST_P(LauncherUnrelated, ComesBackWhenItsOwnEnds)
{
    const UnrelatedCase& c = GetParam();
    if (c.other_user && ::getuid() != 0)
        GTEST_SKIP() << "starting a process as another user needs root";
    Installation inst;
    const QString own = inst.path("Krv/Quantivera");
    ASSERT_TRUE(test::install_stub(own));
    QTemporaryDir elsewhere;
    const QString stand_in = c.other_user ? own : elsewhere.filePath("Krv/Quantivera");
    QProcess other;
    if (c.other_user) {
        // The other user may run the file but writes nothing beside it.
        for (const QString& d : {inst.dir.path(), inst.path("Krv")})
            QFile::setPermissions(d, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner |
                                         QFileDevice::ReadGroup | QFileDevice::ExeGroup | QFileDevice::ReadOther |
                                         QFileDevice::ExeOther);
        QFile::setPermissions(own, QFile::permissions(own) | QFileDevice::ExeOther | QFileDevice::ReadOther);
        other.start("setpriv", {"--reuid=nobody", "--regid=nogroup", "--clear-groups", own});
    } else {
        ASSERT_TRUE(test::install_stub(stand_in));
        other.start(stand_in, {});
    }
    ASSERT_TRUE(other.waitForStarted(kLong));
    ASSERT_TRUE(wait_until([&] { return processes_named(stand_in).size() == 1; }, kLong)) << "the stand-in runs";
    const pid_t stand_in_pid = processes_named(stand_in).first();

    TSplitForm w(inst.dir.path());
    w.FormCreate();
    w.show();
    w.start_tile(1);
    ASSERT_TRUE(wait_until([&] { return !test::stub_starts(own).isEmpty(); }, kLong));
    const pid_t started = test::stub_starts(own).first();
    ASSERT_TRUE(wait_until([&] { return pid_alive(started); }, kLong));
    EXPECT_TRUE(w.waiting());
    EXPECT_FALSE(w.isVisible());

    // Its own ends; the stand-in, of the same name, runs on.
    ASSERT_EQ(::kill(started, SIGTERM), 0);
    EXPECT_TRUE(wait_until([&] { return w.isVisible(); }, kLong)) << "still hidden after its own program ended";
    EXPECT_FALSE(w.waiting());
    EXPECT_TRUE(pid_alive(stand_in_pid)) << "the stand-in ended too early to show anything";
    EXPECT_TRUE(process_running("Quantivera"));

    ::kill(stand_in_pid, SIGTERM);
    EXPECT_TRUE(other.waitForFinished(kLong));
}

INSTANTIATE_TEST_SUITE_P(StandIns, LauncherUnrelated,
                         ::testing::Values(UnrelatedCase {"same_user_elsewhere", false},
                                           UnrelatedCase {"other_user_same_file", true}),
                         [](const auto& info) { return std::string(info.param.what); });

// The keyboard: the arrows move among the visible tiles (left and right in
// their order, up and down to the nearest tile of the other row), Enter
// starts the tile's program.
struct KeyCase {
    const char* what;
    bool tile3_hidden;
    int from;
    int key;
    int to;
};

class LauncherKeys : public ::testing::TestWithParam<KeyCase> {};

void press(TSplitForm& w, int key)
{
    QWidget* target = w.focusWidget() ? w.focusWidget() : &w;
    QKeyEvent down(QEvent::KeyPress, key, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &down);
    QKeyEvent up(QEvent::KeyRelease, key, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &up);
}

TEST_P(LauncherKeys, ArrowsMoveAmongTheTiles)
{
    const KeyCase& c = GetParam();
    Installation inst;
    inst.write("img/list.dat", kFullList);
    for (const QString& p : kAllPictures)
        if (!(c.tile3_hidden && p == "KRV 410.png"))
            inst.picture(p);
    TSplitForm w(inst.dir.path());
    w.FormCreate();
    w.show();
    ASSERT_TRUE(wait_until([&] { return w.focused_tile() != 0; }, kLong));
    EXPECT_EQ(w.focused_tile(), 1) << "the first tile has the keyboard when the Launcher opens";
    while (w.focused_tile() != c.from) {
        const int before = w.focused_tile();
        press(w, Qt::Key_Right);
        ASSERT_NE(w.focused_tile(), before) << "could not reach tile " << c.from;
    }
    press(w, c.key);
    EXPECT_EQ(w.focused_tile(), c.to);
}

// Rows of three; without tile 3 the tiles flow up, so tile 4 ends the first row.
INSTANTIATE_TEST_SUITE_P(
    Tiles, LauncherKeys,
    ::testing::Values(KeyCase {"right", false, 1, Qt::Key_Right, 2}, KeyCase {"right_to_next_row", false, 3, Qt::Key_Right, 4},
                      KeyCase {"right_at_the_end", false, 6, Qt::Key_Right, 6}, KeyCase {"left", false, 5, Qt::Key_Left, 4},
                      KeyCase {"left_at_the_start", false, 1, Qt::Key_Left, 1}, KeyCase {"down", false, 2, Qt::Key_Down, 5},
                      KeyCase {"up", false, 6, Qt::Key_Up, 3}, KeyCase {"down_from_the_last_row", false, 4, Qt::Key_Down, 4},
                      KeyCase {"hidden_tile_skipped", true, 2, Qt::Key_Right, 4},
                      KeyCase {"down_with_a_hidden_tile", true, 1, Qt::Key_Down, 5}),
    [](const auto& info) { return std::string(info.param.what); });

TEST(LauncherStart, EnterStartsTheFocusedTile)
{
    Installation inst;
    const QString zebu = inst.path("JQ4/ZEBU02");
    ASSERT_TRUE(test::install_stub(zebu, QV_STUB_ZEBU));
    TSplitForm w(inst.dir.path());
    w.FormCreate();
    w.show();
    ASSERT_TRUE(wait_until([&] { return w.focused_tile() == 1; }, kLong));
    for (int i = 0; i < 5; ++i)
        press(w, Qt::Key_Right);
    ASSERT_EQ(w.focused_tile(), 6);
    press(w, Qt::Key_Return);
    EXPECT_FALSE(w.isVisible());
    ASSERT_TRUE(wait_until([&] { return !test::stub_starts(zebu).isEmpty(); }, kLong));
    EXPECT_TRUE(w.waiting());
    test::stop_stub(zebu);
    EXPECT_TRUE(wait_until([&] { return w.isVisible(); }, kLong));
}

// The Launcher's texts follow the configurators: the language of the
// settings saved last, from that build's language file (without it the
// configurator shows English too); no settings at all: the configurators'
// default language, on the same condition.
struct LanguageCase {
    const char* what;
    QStringList settings;      // "Folder:Language", oldest first
    QStringList language_files; // "Folder/Name.lng"
    const char* language;
    const char* not_installed;
};

class LauncherLanguage : public ::testing::TestWithParam<LanguageCase> {};

void write_settings(const Installation& inst, const QString& folder, const QString& language, const QDateTime& when)
{
    const QString rel = folder + "/QSetup.dat";
    inst.write(rel, "NO\r\n115200\r\n" + language.toLatin1() + "\r\n10\r\n10\r\n0\r\n1\r\n");
    QFile f(inst.path(rel));
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    ASSERT_TRUE(f.setFileTime(when, QFileDevice::FileModificationTime));
}

TEST_P(LauncherLanguage, TextsInTheConfiguratorsLanguage)
{
    const LanguageCase& c = GetParam();
    Installation inst;
    ASSERT_TRUE(test::install_stub(inst.path("Rbq/Quantivera")));
    for (const QString& f : c.language_files)
        inst.write(f, read(QStringLiteral(QV_SOURCE_DIR "/data/common/") + QFileInfo(f).fileName()));
    QDateTime when = QDateTime::currentDateTime().addSecs(-3600);
    for (const QString& s : c.settings) {
        write_settings(inst, s.section(':', 0, 0), s.section(':', 1), when);
        when = when.addSecs(60);
    }
    TSplitForm w(inst.dir.path());
    w.FormCreate();
    EXPECT_EQ(w.language(), c.language);
    for (const char* l : {"Lbver1", "Lbver5", "Lbver6"})
        EXPECT_EQ(text(w, l), c.not_installed) << l;
    EXPECT_TRUE(text(w, "Lbver4").startsWith("Rel.")) << "an installed program reads its release in any language";
}

INSTANTIATE_TEST_SUITE_P(
    Settings, LauncherLanguage,
    ::testing::Values(
        LanguageCase {"nothing_yet", {}, {}, "English", "Not Installed"},
        LanguageCase {"default_with_its_file", {}, {"Rbq/Italiano.lng"}, "Italiano", "Non installato"},
        LanguageCase {"english_chosen", {"Rbq:English"}, {"Rbq/Italiano.lng", "Rbq/English.lng"}, "English", "Not Installed"},
        LanguageCase {"newest_settings_win", {"Rbq:English", "Hzl:Italiano"}, {"Rbq/Italiano.lng", "Hzl/Italiano.lng"},
                      "Italiano", "Non installato"},
        LanguageCase {"older_settings_lose", {"Hzl:Italiano", "Rbq:English"}, {"Rbq/Italiano.lng", "Hzl/Italiano.lng"},
                      "English", "Not Installed"},
        LanguageCase {"chosen_without_its_file", {"Rbq:Italiano"}, {"Hzl/Italiano.lng"}, "English", "Not Installed"}),
    [](const auto& info) { return std::string(info.param.what); });

// A language changed in the configurator shows when the Launcher comes back.
TEST(LauncherStart, ComesBackInTheLanguageChosenMeanwhile)
{
    Installation inst;
    const QString rbq = inst.path("Rbq/Quantivera");
    ASSERT_TRUE(test::install_stub(rbq));
    inst.write("Rbq/Italiano.lng", read(QStringLiteral(QV_SOURCE_DIR "/data/common/Italiano.lng")));
    write_settings(inst, "Rbq", "English", QDateTime::currentDateTime().addSecs(-60));
    TSplitForm w(inst.dir.path());
    w.FormCreate();
    w.show();
    ASSERT_EQ(text(w, "Lbver1"), "Not Installed");
    w.start_tile(4);
    ASSERT_TRUE(wait_until([&] { return !test::stub_starts(rbq).isEmpty(); }, kLong));
    write_settings(inst, "Rbq", "Italiano", QDateTime::currentDateTime());
    test::stop_stub(rbq);
    ASSERT_TRUE(wait_until([&] { return w.isVisible(); }, kLong));
    EXPECT_EQ(text(w, "Lbver1"), "Non installato");
    EXPECT_EQ(w.language(), "Italiano");
}

} // namespace
} // namespace qv
