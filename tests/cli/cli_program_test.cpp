// The program around the commands: its command line, what it links, the
// port it holds, the search over several ports, the end on a signal, the
// definition-file check and its messages' language.
#include "cli/cli_rig.h"
#include "platform/serial_port.h"
#include "support/qt_wait.h"

#include <QElapsedTimer>
#include <QRegularExpression>

#include <csignal>

namespace qv::test {
namespace {

// The address, build and definition that the search test expects of kServed[0] are 1, A and
// KRV01_06.def. Tests that name FLT_FACTOR rely on this entry, so reordering kServed changes what
// they run against.
const Served& krv()
{
    return kServed[0];
}

TEST(CliProgram, LinksQtCoreAndNothingOfTheWindows)
{
    // ldd resolves dependencies recursively, so a GUI library pulled in through another library is
    // listed too. It inspects the built program at QV_CLI, not the copy a CliInstall makes.
    QProcess ldd;
    ldd.start(QStringLiteral("ldd"), {QStringLiteral(QV_CLI)});
    ASSERT_TRUE(ldd.waitForFinished(30000));
    const QString libs = QString::fromUtf8(ldd.readAllStandardOutput());
    // This check comes first for a reason: if ldd printed nothing, the absence checks below would
    // all pass without proving anything.
    EXPECT_TRUE(libs.contains("libQt6Core")) << libs.toStdString();
    for (const char* gui : {"libQt6Gui", "libQt6Widgets", "libQt6Charts", "libQt6Svg"})
        EXPECT_FALSE(libs.contains(QLatin1String(gui))) << gui;
}

TEST(CliProgram, CommandLineMistakesAreUsageErrorsAndHelpIsOnStdout)
{
    struct Case {
        QStringList args;
        int rc;
        const char* out; // expected on stdout (empty: stdout stays empty)
        const char* err; // expected on stderr
    };
    // Rows that name /dev/null give the command a port, so the complaint cannot be "No port
    // given". Their exit is still 2 and not the 3 of a port failure, so the bad argument has to be
    // reported ahead of any trouble with the port.
    const Case cases[] = {
        {{"--version"}, 0, "quantivera-cli 1.", ""},
        {{"--help"}, 0, "Commands:", ""},
        {{}, 2, "", "a command is needed"},
        {{"frobnicate"}, 2, "", "unknown command 'frobnicate'"},
        {{"dump", "--baud", "12345"}, 2, "", "--baud must be one of"},
        {{"dump", "--build", "D"}, 2, "", "--build takes A, B or C"},
        {{"dump", "--address", "300"}, 2, "", "--address takes 1 to 247"},
        {{"dump", "--format", "xml", "--port", "/dev/null"}, 2, "", "--format takes text, json or csv"},
        {{"dump", "--frobnicate"}, 2, "", "Unknown option"},
        {{"get"}, 2, "", "missing NAME"},
        {{"set", "FLT_FACTOR", "--port", "/dev/null"}, 2, "", "set takes NAME=VALUE"},
        {{"identify", "extra"}, 2, "", "unexpected argument 'extra'"},
        {{"monitor", "--count", "0", "--port", "/dev/null"}, 2, "", "--count takes"},
        {{"dump"}, 2, "", "No port given"},
    };
    CliInstall install;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.join(' ').toStdString());
        const CliRun r = install.run(c.args);
        EXPECT_EQ(r.rc, c.rc) << r.err.toStdString();
        if (*c.out)
            EXPECT_TRUE(r.out.contains(QLatin1String(c.out))) << r.out.toStdString();
        else
            EXPECT_TRUE(r.out.isEmpty()) << r.out.toStdString();
        EXPECT_TRUE(r.err.contains(QLatin1String(c.err))) << r.err.toStdString();
    }
    // A bare "get" above is a usage error, yet "get --help" must exit 0. Help therefore has to be
    // answered before required arguments and the port are checked.
    for (const char* command : {"identify", "search", "dump", "get", "set", "backup", "restore", "diff", "monitor", "check-def"}) {
        const CliRun r = install.run({QLatin1String(command), "--help"});
        EXPECT_EQ(r.rc, 0) << command;
        EXPECT_TRUE(r.out.startsWith(QStringLiteral("Usage: quantivera-cli %1").arg(command))) << r.out.toStdString();
        EXPECT_TRUE(r.out.contains("--port")) << command;
    }
}

TEST(CliPort, WithoutAnInstrumentOrAPortTheExitIsThree)
{
    CliInstall install;
    // The simulator keeps its link, so the port itself can be opened. The drop fault below then
    // leaves requests unanswered, which separates a silent line from a port that cannot be used.
    SimOnLink silent(krv(), sim::rtu::AnswerMode::Echo);
    ASSERT_TRUE(silent.sim);
    silent.sim->add_faults(*sim::parse_faults("drop:any:0", nullptr));
    // The file is created empty and closed at once. Its path exists, so the program has to notice
    // that it is no serial device instead of reporting it missing.
    QFile plain(install.path("not-a-port"));
    ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
    plain.close();
    struct Case {
        QString port;
        const char* said;
    };
    const Case cases[] = {
        {silent.link(), "No instrument answered on"},
        {install.path("missing"), "not Available"},
        {plain.fileName(), "is not a serial device"},
    };
    // Three ports times two commands make six runs. Exit 3 is shared by all the causes, so the
    // text on stderr is what tells them apart, and it must name the port.
    for (const Case& c : cases)
        for (const char* command : {"identify", "dump"}) {
            SCOPED_TRACE(std::string(command) + " " + c.port.toStdString());
            const CliRun r = install.run({QLatin1String(command), "--port", c.port});
            EXPECT_EQ(r.rc, 3);
            EXPECT_TRUE(r.err.contains(QLatin1String(c.said))) << r.err.toStdString();
            EXPECT_TRUE(r.err.contains(c.port)) << r.err.toStdString();
            EXPECT_TRUE(r.out.isEmpty());
        }
}

TEST(CliPort, APortAnotherProgramHoldsIsRefusedByName)
{
    CliInstall install;
    SimOnLink sim(krv(), sim::rtu::AnswerMode::Echo);
    ASSERT_TRUE(sim.sim);
    {
        // A configurator holds its port as SerialPort opens it.
        SerialPort held;
        // The inner scope matters: held lets the port go at the closing brace, and the monitor
        // started afterwards could not open it otherwise.
        held.setDeviceName(sim.link());
        ASSERT_TRUE(held.open());
        const CliRun r = install.run({"identify", "--port", sim.link()});
        EXPECT_EQ(r.rc, 3);
        EXPECT_TRUE(r.err.contains(sim.link() + " is in use by another program")) << r.err.toStdString();
    }
    // And this program holds it alike while it runs.
    QProcess monitor;
    // Started directly because CliInstall::run waits for the program to end, and this monitor has
    // to stay alive while a second program tries the port.
    monitor.start(install.program(), {"monitor", "--port", sim.link()});
    ASSERT_TRUE(monitor.waitForStarted(10000));
    QByteArray out;
    // Two complete lines prove that the monitor has opened the port and is getting answers.
    // Starting the second program right after waitForStarted would race with that opening.
    ASSERT_TRUE(wait_until([&] {
        monitor.waitForReadyRead(20);
        out += monitor.readAllStandardOutput();
        return out.count('\n') >= 2;
    }, 30000));
    const CliRun second = install.run({"identify", "--port", sim.link()});
    EXPECT_EQ(second.rc, 3);
    EXPECT_TRUE(second.err.contains("is in use by another program")) << second.err.toStdString();
    ::kill(pid_t(monitor.processId()), SIGTERM);
    ASSERT_TRUE(monitor.waitForFinished(10000));
    // Being stopped is the ordinary end of a monitor, so SIGTERM gives it 0, unlike a dump that is
    // cut short.
    EXPECT_EQ(monitor.exitCode(), 0);
    // Let go at its end: the port is free again.
    EXPECT_EQ(install.run({"identify", "--port", sim.link()}).rc, 0);
}

// SIGTERM in the middle of the command: the program ends at once, stdout
// holds only whole lines (a dump prints nothing until it has everything).
class CliSignal : public testing::TestWithParam<const char*> {};

TEST_P(CliSignal, SigtermEndsItWithinTwoSecondsWithNothingHalfWritten)
{
    const QString command = QLatin1String(GetParam());
    CliInstall install;
    SimOnLink sim(krv(), sim::rtu::AnswerMode::Echo);
    ASSERT_TRUE(sim.sim);
    // A slow line keeps the setup read going long enough to be cut.
    sim.sim->set_baud(9600);
    QProcess p;
    p.start(install.program(), {command, "--port", sim.link(), "--baud", "9600"});
    ASSERT_TRUE(p.waitForStarted(10000));
    QByteArray out, err;
    // Each readAll call empties the process's buffer, so the pieces are appended. The short wait
    // lets Qt take in new data without holding up wait_until's own check.
    const auto read = [&] {
        p.waitForReadyRead(10);
        out += p.readAllStandardOutput();
        err += p.readAllStandardError();
    };
    // The two commands show progress in different places. A dump keeps stdout empty until it is
    // complete, so its progress message on stderr marks the right moment; a monitor is under way
    // once three lines are out.
    const bool dump = command == QLatin1String("dump");
    ASSERT_TRUE(wait_until([&] {
        read();
        return dump ? err.contains("Reading the setup: 0 of") : out.count('\n') >= 3;
    }, 30000)) << err.toStdString();

    // The clock starts just before the signal, so start-up and the wait for progress do not count.
    // The 10 second wait below bounds a hang, while the 2 second check is the actual requirement.
    QElapsedTimer clock;
    clock.start();
    ::kill(pid_t(p.processId()), SIGTERM);
    ASSERT_TRUE(p.waitForFinished(10000));
    EXPECT_LT(clock.elapsed(), 2000);
    // Output written between the last read and the exit is still buffered here. Without this read,
    // a broken last line or a partial dump would go unnoticed.
    out += p.readAllStandardOutput();
    // Qt reports a process killed by an unhandled signal as CrashExit. NormalExit therefore shows
    // that the program caught SIGTERM and left by its own path.
    EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
    if (dump) {
        EXPECT_EQ(p.exitCode(), 130);
        EXPECT_TRUE(out.isEmpty()) << out.toStdString();
    } else {
        EXPECT_EQ(p.exitCode(), 0);
        EXPECT_TRUE(out.endsWith('\n'));
        // Splitting text that ends in a newline leaves an empty last piece, which is skipped. The
        // others must match in full, for example "a  b  c  in=3 out=0", so a line cut off in the
        // middle fails.
        for (const QByteArray& line : out.split('\n'))
            if (!line.isEmpty())
                EXPECT_TRUE(QString::fromUtf8(line).contains(QRegularExpression("^\\S+  \\S+  \\S+  in=\\d+ out=\\d+$")))
                    << line.toStdString();
    }
    EXPECT_FALSE(err.contains("half")) << err.toStdString();
}

// Using the parameter as the suffix gives test names ending in /dump and /monitor in place of /0
// and /1. Such names must be unique and made of letters, digits or underscores, so a command with
// a hyphen needs converting first.
INSTANTIATE_TEST_SUITE_P(Commands, CliSignal, testing::Values("dump", "monitor"),
                         [](const testing::TestParamInfo<const char*>& i) { return std::string(i.param); });

// `monitor | head`: the reader goes away, the program ends and lets the port go.
TEST(CliSignal, MonitorEndsWhenItsReaderGoesAway)
{
    CliInstall install;
    SimOnLink sim(krv(), sim::rtu::AnswerMode::Echo);
    ASSERT_TRUE(sim.sim);
    QProcess shell;
    // The program and the link reach bash as $0 and $1, so their paths need no quoting inside the
    // script. With pipefail the pipeline returns the last nonzero status; head ends with 0, so a
    // failing monitor would show.
    shell.start(QStringLiteral("bash"), {"-c", "set -o pipefail; \"$0\" monitor --port \"$1\" 2>/dev/null | head -n 2",
                                          install.program(), sim.link()});
    // No --count is given, so the monitor has no end of its own. Finishing within the bound
    // depends on it noticing that head has closed the pipe.
    ASSERT_TRUE(shell.waitForFinished(60000));
    EXPECT_EQ(shell.exitCode(), 0); // the program's own status, through the pipe
    EXPECT_EQ(QString::fromUtf8(shell.readAllStandardOutput()).count(u'\n'), 2);
    // A successful identify proves that the port was released and that no monitor was left running
    // behind the closed pipe.
    EXPECT_EQ(install.run({"identify", "--port", sim.link()}).rc, 0);
}

TEST(CliSearch, FindsEachInstrumentWithItsAddressAndBuild)
{
    CliInstall install;
    // The three instruments differ in build, and the second also in answer mode and address. The
    // first and third share address 1, which is fine because each has a link of its own.
    SimOnLink a(kServed[0], sim::rtu::AnswerMode::Echo, 1);
    SimOnLink b(kServed[1], sim::rtu::AnswerMode::Minimal, 5);
    SimOnLink c(kServed[2], sim::rtu::AnswerMode::Echo, 1);
    ASSERT_TRUE(a.sim && b.sim && c.sim);
    // The missing port stands before the last good one, so finding the third instrument proves
    // that the search carries on after a port it cannot open.
    const QString ports = QStringList({a.link(), b.link(), install.path("missing"), c.link()}).join(u',');
    const CliRun r = install.run({"search", "--ports", ports});
    ASSERT_EQ(r.rc, 0) << r.err.toStdString();
    // The whole list is compared, so the results must follow the order of --ports and the failed
    // port must leave no line on stdout. It is named on stderr instead.
    EXPECT_EQ(r.lines(), QStringList({
        QStringLiteral("port=%1 baud=115200 address=1 family=KRV program=1 release=0.6 build=A definition=KRV01_06.def").arg(a.link()),
        QStringLiteral("port=%1 baud=115200 address=5 family=RBQ program=3 release=1.0 build=B definition=RBQ03_10.def").arg(b.link()),
        QStringLiteral("port=%1 baud=115200 address=1 family=HZL program=1 release=0.6 build=C definition=HZL01_06.def").arg(c.link()),
    })) << r.out.toStdString();
    EXPECT_TRUE(r.err.contains(install.path("missing"))) << r.err.toStdString();
    // It only asked: nothing was written to any of them.
    for (SimOnLink* s : {&a, &b, &c})
        for (const QString& line : s->journal_from(0))
            EXPECT_FALSE(line.startsWith("write") || line.startsWith("record-write") || line.startsWith("command"))
                << line.toStdString();

    // Only the second instrument is at address 5. The other two still have working ports but must
    // not be reported.
    const CliRun five = install.run({"search", "--ports", ports, "--addresses", "5"});
    ASSERT_EQ(five.rc, 0) << five.err.toStdString();
    ASSERT_EQ(five.lines().size(), 1) << five.out.toStdString();
    EXPECT_TRUE(five.lines().first().startsWith(QStringLiteral("port=%1 ").arg(b.link())));

    // Nothing to find: exit 3, nothing on stdout.
    const CliRun none = install.run({"search", "--ports", install.path("missing")});
    EXPECT_EQ(none.rc, 3);
    EXPECT_TRUE(none.out.isEmpty());
}

TEST(CliLanguage, MessagesFollowAnItalianLocale)
{
    CliInstall install;
    SimOnLink sim(krv(), sim::rtu::AnswerMode::Echo);
    ASSERT_TRUE(sim.sim);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // LC_ALL overrides LC_MESSAGES, which overrides LANG. Either one inherited from the machine
    // running the tests would hide the LANG set here.
    env.remove("LC_ALL");
    env.remove("LC_MESSAGES");
    env.insert("LANG", "it_IT.UTF-8");
    // The argument is well formed as NAME=VALUE, so this is no usage error with exit 2. The value
    // itself is refused, with exit 1, and that gives a message to compare in both languages.
    const CliRun r = install.run({"set", "FLT_FACTOR=300", "--port", sim.link()}, env);
    EXPECT_EQ(r.rc, 1);
    EXPECT_TRUE(r.err.contains("Numero non valido!")) << r.err.toStdString();
    env.insert("LANG", "C");
    EXPECT_TRUE(install.run({"set", "FLT_FACTOR=300", "--port", sim.link()}, env).err.contains("Invalid number!"));
}

TEST(CliIdentify, NamesTheFallbackOrRedirectThatChoseTheDefinition)
{
    struct Case {
        Served served;
        const char* definition;
    };
    // The wanted name is built from family, two-digit program and two-digit release: KRV, 1, 11
    // gives KRV01_11.def. A release fallback ends at a lower release, here 06, while a redirect
    // starts from a file that names another one.
    const Case cases[] = {
        {{"KRV", 1, 11, Build::A}, "KRV01_06.def (release fallback from KRV01_11.def)"},
        {{"KRV", 8, 12, Build::A}, "KRV08_12.def, redirected to KRV08_10.def"},
        {{"626", 1, 6, Build::A}, "62601_06.def"},
        {{"410", 5, 12, Build::A}, "41005_10.def (release fallback from 41005_12.def)"},
        {{"RBQ", 7, 24, Build::B}, "RBQ07_24.def, redirected to RBQ07_20.def"},
    };
    CliInstall install;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.definition);
        SimOnLink sim(c.served, sim::rtu::AnswerMode::Echo);
        ASSERT_TRUE(sim.sim);
        const CliRun r = install.run({"identify", "--port", sim.link()});
        ASSERT_EQ(r.rc, 0) << r.err.toStdString();
        // lines() is a list, so contains needs the whole line to match. A definition with an
        // unexpected note after it would fail, whereas the build check below accepts any text
        // around the letter.
        EXPECT_TRUE(r.lines().contains(QStringLiteral("family: ") + c.served.family)) << r.out.toStdString();
        EXPECT_TRUE(r.lines().contains(QStringLiteral("definition: ") + c.definition)) << r.out.toStdString();
        EXPECT_TRUE(r.out.contains(QStringLiteral("build: ") + build_letter(c.served.build))) << r.out.toStdString();
    }
}

// A question that warns is a refusal unless --yes answers it; a refusal
// writes nothing.
TEST(CliRestore, AFileWithABadChecksumNeedsYes)
{
    CliInstall install;
    SimOnLink source(krv(), sim::rtu::AnswerMode::Echo);
    ASSERT_TRUE(source.sim);
    // Giving the source a chosen value lets the last check see that the setup really travelled
    // through the file to the other instrument.
    source.set("FLT_FACTOR", "6");
    const QString file = install.path("line3.mem");
    ASSERT_EQ(install.run({"backup", file, "--port", source.link()}).rc, 0);
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    QByteArray bytes = f.readAll();
    bytes[2] = char(bytes[2] ^ 0x01); // a setup byte the checksum covers
    // readAll left the position at the end. Without going back to the start, the write would
    // append a second copy and leave the original bytes intact.
    f.seek(0);
    f.write(bytes);
    f.close();

    SimOnLink target(krv(), sim::rtu::AnswerMode::Echo);
    ASSERT_TRUE(target.sim);
    // This snapshot is taken before the refused restore. Together with the journal check it shows
    // that the refusal neither changed the setup nor wrote a record.
    const QByteArray before = target.setup_block();
    const CliRun refused = install.run({"restore", file, "--port", target.link()});
    EXPECT_EQ(refused.rc, 1);
    EXPECT_TRUE(refused.err.contains("File checksum error! Restore anyway? Refused")) << refused.err.toStdString();
    EXPECT_EQ(target.setup_block(), before);
    EXPECT_TRUE(target.journal_from(0).filter("record-write").isEmpty());

    const CliRun yes = install.run({"restore", file, "--yes", "--port", target.link()});
    ASSERT_EQ(yes.rc, 0) << yes.err.toStdString();
    // The backup file starts with the setup block and is longer than it, so only that many bytes
    // are compared. They include the flipped bit: --yes restores the file as it stands and does
    // not repair it.
    EXPECT_EQ(target.setup_block().toHex(), bytes.left(target.setup_block().size()).toHex());
    EXPECT_EQ(target.value("FLT_FACTOR"), "6");
}

// ---- check-def ------------------------------------------------------------------------------

QByteArray shipped(const char* name)
{
    // The bytes are read without text conversion, so line endings stay as they are in the file. A
    // file that cannot be opened gives an empty array.
    QFile f(QStringLiteral(QV_SOURCE_DIR "/data/Config/") + QLatin1String(name));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

TEST(CliCheckDef, EveryShippedFilePasses)
{
    CliInstall install;
    QStringList files;
    // entryList returns bare file names, so the folder is put back in front of each for the
    // program to find them.
    for (const QString& f : QDir(QStringLiteral(QV_SOURCE_DIR "/data/Config")).entryList({"*.def"}, QDir::Files))
        files << QStringLiteral(QV_SOURCE_DIR "/data/Config/") + f;
    const CliRun r = install.run(QStringList {"check-def"} + files);
    EXPECT_EQ(r.rc, 0) << r.out.toStdString();
    // Comparing counts makes sure each file got its own "no problems" line. The exit status alone
    // would not show that one had been passed over.
    EXPECT_EQ(r.lines().filter(": no problems").size(), files.size()) << r.out.toStdString();
}

TEST(CliCheckDef, ReportsEveryProblemWithItsLine)
{
    // A copy of a shipped file for a new release with one fault per line
    // named; the line numbers are the file's own, 1-based.
    QList<QByteArray> lines = shipped("KRV01_06.def").split('\n');
    for (QByteArray& l : lines)
        l = l.trimmed();
    // Blank lines are dropped before any line number is used. From here on, index plus one is the
    // line number in the file written below.
    lines.removeAll(QByteArray());
    struct Fault {
        int line;
        QByteArray text;
        const char* said;
    };
    const int config = int(lines.indexOf("[CONFIG]=9000")) + 1;
    const Fault faults[] = {
        {4, "FUN_KEYLOCK=X1003", "'X' is not a valid type"},
        {12, "CAL_DECIMAL=870000", "register 70000 out of range"},
        {20, "CAL_X_LINEAR3=41025", "register 1026 is already taken by line 19"},
        {30, "NOT_IN_CATALOGUE=11030", "NOT_IN_CATALOGUE is not in build A's catalogue"},
        {40, "IO_INFUN2=81057", "type 8 is not one of 1 to 7"},
        {config + 3, "CFG_INPUTTYPE=29005", "but the block read brings this entry from register 9003"},
    };
    // Lines are replaced, not inserted, so the numbers of the other faults and of the sections
    // stay valid.
    for (const Fault& f : faults)
        lines[f.line - 1] = f.text;
    CliInstall install;
    const QString file = install.path("KRV01_07.def");
    QFile out(file);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(lines.join("\r\n") + "\r\n");
    out.close();

    const CliRun r = install.run({"check-def", file});
    EXPECT_EQ(r.rc, 1);
    for (const Fault& f : faults) {
        // The first filter keeps reports for this file and line, the second looks for the message.
        // A line may thus carry further problems without failing the test.
        const QStringList at = r.lines().filter(QStringLiteral("%1:%2: ").arg(file).arg(f.line));
        EXPECT_TRUE(!at.filter(QLatin1String(f.said)).isEmpty()) << f.line << ": " << f.said << "\n" << r.out.toStdString();
    }
    // The problems are in line order.
    int last = 0;
    // Skipping the path and its colon leaves text such as "12: register", whose first field is the
    // number. Equal numbers are allowed, since one line may have several problems.
    for (const QString& l : r.lines()) {
        const int n = l.mid(file.size() + 1).section(u':', 0, 0).toInt();
        EXPECT_GE(n, last) << l.toStdString();
        last = n;
    }
}

TEST(CliCheckDef, FileNamesRedirectsAndTheBackupLayout)
{
    CliInstall install;
    // The local QFile closes when the lambda returns, so the bytes are on disk before check-def
    // opens the path. That lets the table below create its files while it is being filled.
    const auto write = [&](const QString& name, const QByteArray& bytes) {
        QFile f(install.path(name));
        f.open(QIODevice::WriteOnly);
        f.write(bytes);
        return install.path(name);
    };
    struct Case {
        QString file;
        int rc;
        const char* said;
    };
    // Type 2 entries take two bytes and one register each, so registers 1001 to 1140 follow
    // without gaps or overlaps. The size is then the fault under test, not a clash of registers.
    QByteArray big = "[SETUP]=0\r\n";
    for (int i = 0; i < 140; ++i) // 280 bytes of setup: more than the short backup file holds
        big += QByteArray("CAL_CAPAC=2") + QByteArray::number(1001 + i) + "\r\n";
    // The settings and ABC rows hold the content of a good shipped file, so only the name can be
    // at fault. The last row puts the oversized setup in front of the shipped file's part from
    // [CONFIG] on.
    const Case cases[] = {
        {write("KRV01_13.def", "[REDIRECT]=0\r\nKRV01_12\r\n"), 0, "redirects to KRV01_12"},
        {write("KRV01_14.def", "[REDIRECT]=0\r\nKRV77_77\r\n"), 1, ":2: the redirect does not load"},
        {write("settings.def", shipped("KRV01_06.def")), 1, "the name is not FAMILY"},
        {write("ABC01_06.def", shipped("KRV01_06.def")), 1, "no build serves family ABC"},
        {write("KRV01_15.def", big + shipped("KRV01_06.def").mid(shipped("KRV01_06.def").indexOf("[CONFIG]"))), 1,
         "does not fit the backup file: SETUP block of 280 bytes"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file.toStdString());
        const CliRun r = install.run({"check-def", c.file});
        EXPECT_EQ(r.rc, c.rc) << r.out.toStdString();
        EXPECT_TRUE(r.out.contains(QLatin1String(c.said))) << r.out.toStdString();
    }
}

} // namespace
} // namespace qv::test
