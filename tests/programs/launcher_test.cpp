// The Launcher offscreen over a scratch installation with stub programs:
// names and pictures from "img/list.dat", releases read from the program
// files without running them, and the hide-and-return around a started program.

#include "programs/stubs.h"

#include "launcher/launcher_window.h"
#include "launcher/picture_list.h"
#include "platform/process_list.h"
#include "platform/single_instance.h"
#include "platform/version_marker.h"
#include "support/qt_wait.h"

#include <QLabel>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <csignal>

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

} // namespace
} // namespace qv
