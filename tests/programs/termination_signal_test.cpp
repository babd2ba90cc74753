// SIGTERM, SIGINT and SIGHUP end the Launcher and the simulator program
// normally and soon, as a desktop logout, a closed terminal or a service
// manager sends them: exit code 0, and the simulator takes its device link
// away.

#include "support/process_signals.h"
#include "support/qt_wait.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <csignal>
#include <cstring>

namespace {

using qv::test::catches;
using qv::test::wait_until;

// One run: "sim" picks the simulator, and any other name starts the launcher.
struct Case {
    const char* program;
    int signal;
};

class TerminationSignal : public testing::TestWithParam<Case> {};

TEST_P(TerminationSignal, EndsNormallyWithinTwoSeconds)
{
    const Case c = GetParam();
    QTemporaryDir dir;
    const QString link = dir.filePath("ttyQV0");
    const bool sim = QByteArray(c.program) == "sim";
    QProcess p;
    p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    if (sim)
        p.start(QStringLiteral(QV_SIM), {"--family", "KRV", "--link", link, "--data", QStringLiteral(QV_SOURCE_DIR "/data")});
    else
        p.start(QStringLiteral(QV_LAUNCHER), {});
    ASSERT_TRUE(p.waitForStarted(30000));
    // Until the program has its handler in place, the signal's default action would kill it, and
    // exitStatus() would report a crash instead of a normal exit.
    ASSERT_TRUE(wait_until([&] { return catches(p.processId(), c.signal); }, 30000));
    // The link has to exist before the signal, or its absence at the end would prove nothing.
    if (sim)
        ASSERT_TRUE(wait_until([&] { return QFileInfo(link).isSymLink(); }, 30000));

    ::kill(pid_t(p.processId()), c.signal);
    ASSERT_TRUE(p.waitForFinished(2000)) << "still running 2 s after the signal";
    EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(p.exitCode(), 0);
    // isSymLink() looks at the link itself, so one left dangling by the ended simulator still
    // counts as present.
    if (sim)
        EXPECT_FALSE(QFileInfo(link).isSymLink()) << "the device link outlived the simulator";
}

// Test names must be unique and may not contain punctuation such as a dash. sigabbrev_np gives the
// signal name without its SIG prefix, so {"sim", SIGTERM} becomes simTERM.
INSTANTIATE_TEST_SUITE_P(Programs, TerminationSignal,
                         testing::Values(Case {"sim", SIGTERM}, Case {"sim", SIGINT}, Case {"sim", SIGHUP},
                                         Case {"launcher", SIGTERM}, Case {"launcher", SIGINT}, Case {"launcher", SIGHUP}),
                         [](const testing::TestParamInfo<Case>& i) {
                             return std::string(i.param.program) + sigabbrev_np(i.param.signal);
                         });

} // namespace
