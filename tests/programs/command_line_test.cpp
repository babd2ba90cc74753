// Every program's command line: --help and --version print and end with 0,
// without a display; a wrong option prints the usage on stderr and ends
// with 2, with nothing on stdout.

#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "qv_version.h"

namespace {

// Runs each built program as a separate process and judges it only by exit code, stdout and
// stderr. The parameterized tests put the same demands on every entry of the program list, while
// the plain tests at the end check options that belong to one program. Most go through one helper
// that waits for the end and collects the output; the last test drives the simulator's stdin
// itself.
struct Program {
    const char* name;
    QString path;
};

std::vector<Program> programs()
{
    return {{"Launcher", QStringLiteral(QV_LAUNCHER)},
            {"BuildA", QStringLiteral(QV_DIST_DIR "/Krv/Quantivera")},
            {"BuildB", QStringLiteral(QV_DIST_DIR "/Rbq/Quantivera")},
            {"BuildC", QStringLiteral(QV_DIST_DIR "/Hzl/Quantivera")},
            {"Simulator", QStringLiteral(QV_SIM)}};
}

struct Outcome {
    // Stays -1 when the program does not start, runs out of time or crashes, so it can match
    // neither 0 nor 2.
    int code = -1;
    QString out;
    QString err;
};

Outcome run(const QString& program, const QStringList& args, bool display)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The child inherits the test's environment, where a platform setting such as offscreen would
    // hide a program that needs a display just to print its help.
    if (!display) {
        env.remove("QT_QPA_PLATFORM");
        env.remove("DISPLAY");
        env.remove("WAYLAND_DISPLAY");
    }
    QProcess p;
    p.setProcessEnvironment(env);
    p.start(program, args);
    Outcome r;
    if (!p.waitForStarted(30000) || !p.waitForFinished(60000))
        return r;
    // The exit code means something only after a normal exit; a crash is mapped to -1.
    r.code = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = QString::fromLocal8Bit(p.readAllStandardOutput());
    r.err = QString::fromLocal8Bit(p.readAllStandardError());
    return r;
}

class CommandLine : public testing::TestWithParam<Program> {};

TEST_P(CommandLine, HelpAndVersionPrintAndEndWithoutADisplay)
{
    const Outcome help = run(GetParam().path, {"--help"}, false);
    EXPECT_EQ(help.code, 0) << help.err.toStdString();
    EXPECT_TRUE(help.out.startsWith("Usage: ")) << help.out.toStdString();
    EXPECT_TRUE(help.out.contains("--version"));

    const Outcome version = run(GetParam().path, {"--version"}, false);
    EXPECT_EQ(version.code, 0) << version.err.toStdString();
    // The leading space makes the version a whole word: if it were 1.2, an output ending in 11.2
    // would fail.
    EXPECT_TRUE(version.out.trimmed().endsWith(QStringLiteral(" " QV_VERSION_STRING))) << version.out.toStdString();
}

TEST_P(CommandLine, UnknownOptionPrintsTheUsageOnStderrAndEndsWithTwo)
{
    // Covers both an unknown option and a positional argument.
    for (const QStringList& args : {QStringList {"--no-such-option"}, QStringList {"stray"}}) {
        const Outcome r = run(GetParam().path, args, true);
        EXPECT_EQ(r.code, 2) << args.join(' ').toStdString() << ": " << r.err.toStdString();
        EXPECT_TRUE(r.err.contains("Usage: ")) << r.err.toStdString();
        EXPECT_TRUE(r.out.isEmpty()) << r.out.toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(Programs, CommandLine, testing::ValuesIn(programs()),
                         [](const testing::TestParamInfo<Program>& i) { return std::string(i.param.name); });

TEST(CommandLine, ConfiguratorRefusesARateTheLineCannotTake)
{
    const Outcome r = run(QStringLiteral(QV_DIST_DIR "/Krv/Quantivera"), {"--port", "/dev/null", "--baud", "14400"}, true);
    EXPECT_EQ(r.code, 2);
    EXPECT_TRUE(r.err.contains("115200")) << r.err.toStdString();
}

TEST(CommandLine, SimulatorWordsItsAnswersAsToldAndRefusesAnUnknownWording)
{
    const Outcome bad = run(QStringLiteral(QV_SIM), {"--answers", "loud"}, true);
    EXPECT_EQ(bad.code, 2);
    EXPECT_TRUE(bad.err.contains("--answers")) << bad.err.toStdString();
    EXPECT_TRUE(bad.out.isEmpty());

    QTemporaryDir dir;
    for (const char* mode : {"minimal", "mixed=5", "echo"}) {
        QProcess p;
        p.start(QStringLiteral(QV_SIM), {"--answers", mode, "--link", dir.filePath("tty")});
        ASSERT_TRUE(p.waitForStarted(30000)) << mode;
        // Both commands are queued at once; quit ends the process, without which the wait below
        // would time out.
        p.write("answers\nquit\n");
        ASSERT_TRUE(p.waitForFinished(30000)) << mode;
        EXPECT_EQ(p.exitCode(), 0) << mode;
        const QStringList lines = QString::fromLocal8Bit(p.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
        // Exactly two lines: for mixed=5, the link's path, then "mixed=5" with its number kept.
        EXPECT_EQ(lines, (QStringList {dir.filePath("tty"), mode})) << mode;
    }
}

} // namespace
