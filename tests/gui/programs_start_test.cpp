// Every program of the installation starts, shows its window and ends
// cleanly when asked to, leaving its start and end in the log.

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <string>
#include <tuple>
#include <vector>

namespace {

struct Program {
    const char* relative_path;
    bool writes_log;
};

class ProgramStart : public ::testing::TestWithParam<Program> {};

TEST_P(ProgramStart, StartsAndEndsCleanly)
{
    const Program p = GetParam();
    const QString source = QString(QV_DIST_DIR) + "/" + p.relative_path;
    ASSERT_TRUE(QFile::exists(source)) << source.toStdString();

    // Run a copy in a scratch folder: the programs write beside themselves.
    QTemporaryDir dir;
    const QString exe = dir.filePath(QFileInfo(source).fileName());
    ASSERT_TRUE(QFile::copy(source, exe));

    QProcess proc;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    // A lock folder of its own, so a configurator the user has open (or a
    // test running beside this one) is not taken for a first copy.
    env.insert("XDG_RUNTIME_DIR", dir.path());
    proc.setProcessEnvironment(env);
    proc.start(exe, {});
    ASSERT_TRUE(proc.waitForStarted(5000));
    EXPECT_FALSE(proc.waitForFinished(1500)) << "ended on its own: " << proc.readAllStandardError().constData();
    proc.terminate();
    ASSERT_TRUE(proc.waitForFinished(5000));
    EXPECT_EQ(proc.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(proc.exitCode(), 0);

    if (p.writes_log) {
        QFile log(dir.filePath("logfile.txt"));
        ASSERT_TRUE(log.open(QIODevice::ReadOnly));
        const QByteArray text = log.readAll();
        EXPECT_TRUE(text.contains(" - Applicazione: Avvio\r\n"));
        EXPECT_TRUE(text.contains(" - Applicazione: Chiusura\r\n"));
    }
}

INSTANTIATE_TEST_SUITE_P(Installation, ProgramStart,
                         ::testing::Values(Program{"Launcher", false}, Program{"Krv/Quantivera", true},
                                           Program{"Rbq/Quantivera", true}, Program{"Hzl/Quantivera", true}),
                         [](const auto& info) {
                             return QString(info.param.relative_path).replace('/', '_').toStdString();
                         });

} // namespace

#include "engine/simulated_instrument.h"
#include "gui/shell_support.h"
#include "support/process_signals.h"
#include "support/qt_wait.h"
#include "support/sim_factory.h"

namespace {

// A termination signal while the configurator is connected and polling ends
// it without a question: a logout, a closed terminal or a service manager
// has nobody to answer "Are you sure?". Its polls stop, the settings are
// written and the end is logged.
TEST(ProgramEnd, TerminatedWhileConnectedEndsAtOnce)
{
    struct Build {
        const char* folder;
        const char* family;
        int program, release;
    };
    for (const Build b : {Build {"Krv", "KRV", 1, 6}, Build {"Rbq", "RBQ", 3, 10}, Build {"Hzl", "HZL", 1, 6}})
        for (const int signal : {SIGTERM, SIGINT, SIGHUP}) {
            SCOPED_TRACE(std::string(b.folder) + " " + sigabbrev_np(signal));
            qv::test::ShellFolder folder;
            folder.install_definitions();
            const QString link = folder.file("ttyQV0");
            auto sim = qv::test::start_simulator(b.family, b.program, b.release, 1, link);
            ASSERT_TRUE(sim);
            folder.write_settings_for(link);
            const QString exe = folder.file("Quantivera");
            ASSERT_TRUE(QFile::copy(QString(QV_DIST_DIR) + '/' + b.folder + "/Quantivera", exe));

            QProcess proc;
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            env.insert("QT_QPA_PLATFORM", "offscreen");
            env.insert("XDG_RUNTIME_DIR", folder.file("."));
            proc.setProcessEnvironment(env);
            proc.start(exe, {});
            ASSERT_TRUE(proc.waitForStarted(5000));
            const auto polls = [&] {
                return sim->with([](qv::sim::Instrument& in) { return in.requests_seen(qv::sim::RequestKind::Poll); });
            };
            ASSERT_TRUE(qv::test::wait_until([&] { return polls() >= 5; }, 15000)) << proc.readAllStandardError().constData();

            ::kill(pid_t(proc.processId()), signal);
            ASSERT_TRUE(proc.waitForFinished(3000));
            EXPECT_EQ(proc.exitStatus(), QProcess::NormalExit);
            EXPECT_EQ(proc.exitCode(), 0);
            const QByteArray log = folder.read("logfile.txt");
            EXPECT_TRUE(log.endsWith(" - Applicazione: Chiusura\r\n")) << log.right(200).constData();
            EXPECT_EQ(folder.read("QSetup.dat").count("\r\n"), 15);
            // Nothing polls any more.
            const int after = polls();
            qv::test::wait_until([] { return false; }, 300);
            EXPECT_EQ(polls(), after);
        }
}

} // namespace

namespace {

// A configurator copy (build folder `build`) in a scratch folder, started as
// a separate process against a simulated instrument.
struct RunningCopy {
    explicit RunningCopy(qv::test::ShellFolder& f, const char* build = "Krv") : folder(f)
    {
        exe = folder.file("Quantivera");
        if (!QFile::exists(exe))
            QFile::copy(QString(QV_DIST_DIR) + '/' + build + "/Quantivera", exe);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("QT_QPA_PLATFORM", "offscreen");
        env.insert("XDG_RUNTIME_DIR", folder.file("."));
        proc.setProcessEnvironment(env);
    }
    bool start()
    {
        proc.start(exe, {});
        return proc.waitForStarted(5000);
    }
    qv::test::ShellFolder& folder;
    QString exe;
    QProcess proc;
};

// Whatever the program is doing when the signal comes, a box waiting for an
// answer included, it ends within two seconds through the unattended end.
// Before its first window every build takes each of the three signals.
TEST(ProgramEnd, TerminatedInEveryStateEndsWithinTwoSeconds)
{
    enum class State { JustStarted, MissingDefinitionBox, DuplicateCopyBox, FullRead };
    struct Case {
        std::string name;
        State state;
        const char* build; // its folder
        const char* family;
        int program, release;
        int signal;
    };
    std::vector<Case> cases;
    for (const auto& [build, family, program, release] :
         {std::tuple {"Krv", "KRV", 1, 6}, std::tuple {"Rbq", "RBQ", 3, 10}, std::tuple {"Hzl", "HZL", 1, 6}})
        for (const int signal : {SIGTERM, SIGINT, SIGHUP})
            cases.push_back({std::string("as soon as it catches the signal, before its window: ") + build + " SIG" +
                                 sigabbrev_np(signal),
                             State::JustStarted, build, family, program, release, signal});
    cases.push_back({"box of a missing definition", State::MissingDefinitionBox, "Krv", "KRV", 1, 6, SIGTERM});
    cases.push_back({"second copy's box", State::DuplicateCopyBox, "Krv", "KRV", 1, 6, SIGTERM});
    cases.push_back({"during the full read", State::FullRead, "Krv", "KRV", 1, 6, SIGTERM});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        qv::test::ShellFolder folder;
        folder.install_definitions();
        const QString link = folder.file("ttyQV0");
        auto sim = qv::test::start_simulator(c.family, c.program, c.release, 1, link);
        ASSERT_TRUE(sim);
        // Without the instrument's definition file its box comes up at identification.
        if (c.state == State::MissingDefinitionBox)
            ASSERT_TRUE(QFile::remove(folder.file("Config/KRV01_06.def")));
        folder.write_settings_for(link);
        const auto seen = [&](qv::sim::RequestKind k) {
            return sim->with([k](qv::sim::Instrument& in) { return in.requests_seen(k); });
        };
        if (c.state == State::FullRead)
            sim->add_faults(*qv::sim::parse_faults("late=400:record-read:0", nullptr));

        RunningCopy first(folder, c.build);
        ASSERT_TRUE(first.start());
        std::unique_ptr<RunningCopy> second;
        QProcess* target = &first.proc;
        switch (c.state) {
        case State::JustStarted:
            ASSERT_TRUE(qv::test::wait_until([&] { return qv::test::catches(first.proc.processId(), c.signal); }, 15000));
            break;
        case State::MissingDefinitionBox:
            ASSERT_TRUE(qv::test::wait_until([&] { return seen(qv::sim::RequestKind::Ident) >= 1; }, 15000));
            break;
        case State::FullRead:
            ASSERT_TRUE(qv::test::wait_until([&] { return seen(qv::sim::RequestKind::RecordRead) >= 1; }, 15000));
            break;
        case State::DuplicateCopyBox:
            ASSERT_TRUE(qv::test::wait_until([&] { return seen(qv::sim::RequestKind::Poll) >= 1; }, 15000));
            second = std::make_unique<RunningCopy>(folder);
            ASSERT_TRUE(second->start());
            target = &second->proc;
            break;
        }
        // Give the box its time to come up; the end must not depend on it.
        if (c.state != State::JustStarted)
            qv::test::wait_until([] { return false; }, 1000);
        const QByteArray settings_before = folder.read("QSetup.dat");

        ::kill(pid_t(target->processId()), c.signal);
        ASSERT_TRUE(target->waitForFinished(2000)) << "still running two seconds after the signal";
        EXPECT_EQ(target->exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(target->exitCode(), 0);
        if (second) {
            EXPECT_EQ(folder.read("QSetup.dat"), settings_before) << "a second copy writes no settings";
            EXPECT_EQ(first.proc.state(), QProcess::Running);
            first.proc.terminate();
            ASSERT_TRUE(first.proc.waitForFinished(3000));
        }
        const QByteArray log = folder.read("logfile.txt");
        EXPECT_TRUE(log.endsWith(" - Applicazione: Chiusura\r\n")) << log.right(300).constData();
        EXPECT_EQ(folder.read("QSetup.dat").count("\r\n"), 15);
    }
}

} // namespace
