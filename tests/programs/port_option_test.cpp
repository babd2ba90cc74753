// --port and --baud rule one run of build A: it connects to the simulated
// instrument named on the command line and polls it, and the settings file
// keeps the port it had, since the technician picked none.

#include "support/qt_wait.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <csignal>

namespace {

using qv::test::wait_until;

// A portable copy of build A's folder: writable, so it is its own data folder.
bool copy_build_a(const QString& to)
{
    const QString from = QStringLiteral(QV_DIST_DIR "/Krv");
    QDir().mkpath(to + "/Config");
    for (const QFileInfo& f : QDir(from + "/Config").entryInfoList(QDir::Files))
        if (!QFile::copy(f.absoluteFilePath(), to + "/Config/" + f.fileName()))
            return false;
    return QFile::copy(from + "/Quantivera", to + "/Quantivera");
}

int polls_seen(QProcess& sim)
{
    sim.write("counters\n");
    int polls = -1;
    wait_until([&] { return sim.canReadLine(); }, 15000);
    while (sim.canReadLine()) {
        const auto m = QRegularExpression("\\bpoll=(\\d+)").match(QString::fromLatin1(sim.readLine()));
        if (m.hasMatch())
            polls = m.captured(1).toInt();
    }
    return polls;
}

TEST(PortOption, ConnectsForThisRunAndLeavesTheSavedPortAlone)
{
    QTemporaryDir dir;
    const QString program = dir.filePath("Krv");
    ASSERT_TRUE(copy_build_a(program));
    QFile settings(program + "/QSetup.dat");
    ASSERT_TRUE(settings.open(QIODevice::WriteOnly));
    settings.write("/dev/ttyQV-saved\r\n9600\r\nEnglish\r\n10\r\n10\r\n0\r\n1\r\n\r\n\r\n\r\n15389113\r\n1.0\r\n0\r\n1000\r\n0\r\n");
    settings.close();

    const QString link = dir.filePath("ttyKRV");
    QProcess sim;
    sim.start(QStringLiteral(QV_SIM), {"--family", "KRV", "--program", "1", "--release", "12", "--link", link,
                                       "--data", QStringLiteral(QV_SOURCE_DIR "/data")});
    ASSERT_TRUE(sim.waitForStarted(30000));
    ASSERT_TRUE(wait_until([&] { return QFileInfo(link).isSymLink(); }, 30000));

    QProcess configurator;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("XDG_RUNTIME_DIR", dir.path());
    configurator.setProcessEnvironment(env);
    configurator.setProcessChannelMode(QProcess::ForwardedChannels);
    configurator.start(program + "/Quantivera", {"--port", link, "--baud", "115200"});
    ASSERT_TRUE(configurator.waitForStarted(30000));
    EXPECT_TRUE(wait_until([&] { return polls_seen(sim) >= 3; }, 60000)) << "build A never polled the simulator";

    // Once the program has ended by itself its id reads 0, and a signal to 0
    // would end this test's whole process group (ctest and the CI script).
    const qint64 pid = configurator.processId();
    ASSERT_GT(pid, 0) << "build A ended before the signal";
    ::kill(pid_t(pid), SIGTERM);
    ASSERT_TRUE(configurator.waitForFinished(30000));
    ASSERT_TRUE(settings.open(QIODevice::ReadOnly));
    const QList<QByteArray> lines = settings.readAll().split('\n');
    ASSERT_GE(lines.size(), 2);
    EXPECT_EQ(lines[0].trimmed(), "/dev/ttyQV-saved");
    EXPECT_EQ(lines[1].trimmed(), "9600");
    EXPECT_TRUE(QFile::exists(program + "/logfile.txt"));
    sim.write("quit\n");
    sim.waitForFinished(10000);
}

} // namespace
