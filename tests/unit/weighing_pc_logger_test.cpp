// The PC logger driven tick by tick with a fixed clock: where it stops, what
// it refuses to start with, and that it keeps logging (and says so) when the
// file or the instrument goes away.

#include "support/scratch_folder.h"
#include "weighing/pc_logger.h"

#include <QDir>
#include <QFile>
#include <QLocale>

#include <gtest/gtest.h>

using namespace qv;
using namespace qv::test;
using Rule = PcLogger::StopRule;

namespace {

// Each tick sees this same instant, so tests can compare whole lines as text. Because the clock
// stands still, a time limit cannot be reached by reading it: Rule::Time has to end on the number
// of ticks times the interval.
const QDateTime kNow(QDate(2024, 3, 7), QTime(14, 5, 9));

struct LoggerRig {
    // The sample callback reads the member anew at each call, so a test changes what the next tick
    // logs by assigning to `sample`.
    LoggerRig() : logger(timer, [this] { return sample; }, [] { return kNow; })
    {
        sample.online = true;
        sample.weight = QStringLiteral("12.345");
    }
    QString path() const { return folder.file("log.csv"); }
    void write_lines(int n)
    {
        // WriteOnly empties an existing file, and n = 0 still leaves an empty one behind. A failed
        // ASSERT here returns from this helper but does not end the calling test.
        QFile f(path());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        for (int i = 0; i < n; ++i)
            f.write("old;line\r\n");
    }
    // Ticks until the logger stops, at most `limit` times; the ticks made.
    int run(int limit = 1000)
    {
        int n = 0;
        // The bound is what ends the loop for Rule::Manual. A result equal to `limit` does not
        // tell whether the logger stopped, so StopRules also checks running().
        while (logger.running() && n < limit) {
            logger.tick();
            ++n;
        }
        return n;
    }
    QStringList lines() const
    {
        QFile f(path());
        if (!f.open(QIODevice::ReadOnly))
            return {};
        // The split leaves an empty piece after the final CR LF: "a\r\nb\r\n" gives "a", "b" and
        // "". An empty file therefore yields an empty list, the same as a file that cannot be
        // opened.
        QStringList out = QString::fromUtf8(f.readAll()).split(QStringLiteral("\r\n"));
        out.removeLast(); // after the last CR LF
        return out;
    }
    ScratchFolder folder;
    PcLogger::Sample sample;
    QTimer timer;
    // Declared last so that it is built after, and destroyed before, the timer it drives and the
    // sample its callback reads.
    PcLogger logger;
};

QString stamp()
{
    // Uses the system locale as the expected lines must, so the tests hold whatever date and time
    // formats the machine is set to.
    const QLocale system = QLocale::system();
    return system.toString(kNow.date(), QLocale::ShortFormat) + u';' + system.toString(kNow.time(), QLocale::LongFormat);
}

} // namespace

TEST(PcLogger, StopRules)
{
    struct Case {
        const char* name;
        int existing;
        bool truncate;
        Rule rule;
        const char* interval;
        const char* limit;
        int ticks;     // made until it stopped (or the bound of 50)
        int lines;     // in the file at the end
        int interval_ms;
    };
    // A Count limit applies to the new logs, not to the lines already there: 120 + 10 = 130. A
    // Time limit divides by the interval: 3 s / 0.5 s = 6 ticks. A limit of 0 still logs once, 5 +
    // 1 = 6, because the rule is applied after the line is written.
    const Case cases[] = {
        {"appends to 120 lines, 10 logs", 120, false, Rule::Count, "1.0", "10", 10, 130, 1000},
        {"overwrites, 10 logs", 120, true, Rule::Count, "1", "10", 10, 10, 1000},
        {"half a second for 3 seconds", 0, false, Rule::Time, "0.5", "3", 6, 6, 500},
        {"a limit of 0 stops at the first", 5, false, Rule::Count, "2", "0", 1, 6, 2000},
        {"manual runs on", 0, false, Rule::Manual, "0.1", "nonsense is ignored", 50, 50, 100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LoggerRig rig;
        rig.write_lines(c.existing);
        ASSERT_EQ(rig.logger.start({rig.path(), c.interval, c.rule, c.limit}, c.truncate), PcLogger::Refusal::None);
        // Appending starts the counter at the lines found in the file, overwriting starts it at 0.
        EXPECT_EQ(rig.logger.counter(), c.truncate ? 0 : c.existing);
        EXPECT_EQ(rig.logger.interval_ms(), c.interval_ms);
        EXPECT_TRUE(rig.logger.timer().isActive());
        EXPECT_EQ(rig.run(50), c.ticks);
        EXPECT_EQ(rig.logger.running(), c.rule == Rule::Manual);
        EXPECT_EQ(rig.logger.timer().isActive(), c.rule == Rule::Manual);
        EXPECT_EQ(PcLogger::count_lines(rig.path()), c.lines);
        EXPECT_EQ(rig.lines().last(), stamp() + QStringLiteral(";12.345"));
    }
}

TEST(PcLogger, RefusesToStartWithoutAFileOrWithBadNumbers)
{
    struct Case {
        const char* file;
        const char* interval;
        Rule rule;
        const char* limit;
        PcLogger::Refusal refusal;
    };
    // 0.05 s is too short, while StopRules accepts 0.1 s. A decimal comma is refused, a Count
    // limit must be whole, and an empty limit is an error for Count although Manual ignores it.
    const Case cases[] = {
        {"", "1", Rule::Manual, "", PcLogger::Refusal::NoFile},
        {"log.csv", "0", Rule::Manual, "", PcLogger::Refusal::BadInterval},
        {"log.csv", "abc", Rule::Manual, "", PcLogger::Refusal::BadInterval},
        {"log.csv", "0.05", Rule::Manual, "", PcLogger::Refusal::BadInterval},
        {"log.csv", "86401", Rule::Manual, "", PcLogger::Refusal::BadInterval},
        {"log.csv", "1,5", Rule::Manual, "", PcLogger::Refusal::BadInterval},
        {"log.csv", "1", Rule::Count, "1.5", PcLogger::Refusal::BadLimit},
        {"log.csv", "1", Rule::Time, "-1", PcLogger::Refusal::BadLimit},
        {"log.csv", "1", Rule::Count, "", PcLogger::Refusal::BadLimit},
        {"missing/log.csv", "1", Rule::Manual, "", PcLogger::Refusal::CannotCreate},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.file << " " << c.interval << " " << c.limit);
        LoggerRig rig;
        const QString file = *c.file ? rig.folder.file(QString::fromLatin1(c.file)) : QString();
        EXPECT_EQ(rig.logger.start({file, c.interval, c.rule, c.limit}, false), c.refusal);
        EXPECT_FALSE(rig.logger.running());
        EXPECT_FALSE(rig.logger.timer().isActive());
        if (*c.file && c.refusal != PcLogger::Refusal::CannotCreate)
            EXPECT_FALSE(QFile::exists(file)); // nothing created for a refused start
    }
}

TEST(PcLogger, KeepsLoggingWhenTheFileGoesAwayAndSaysSoOnce)
{
    LoggerRig rig;
    int failures = 0, recoveries = 0;
    QObject::connect(&rig.logger, &PcLogger::writeFailed, [&] { ++failures; });
    QObject::connect(&rig.logger, &PcLogger::recovered, [&] { ++recoveries; });
    ASSERT_EQ(rig.logger.start({rig.path(), "1", Rule::Manual, ""}, true), PcLogger::Refusal::None);
    rig.logger.tick();
    rig.logger.tick();

    // Deleted: the next tick creates it again.
    ASSERT_TRUE(QFile::remove(rig.path()));
    rig.logger.tick();
    EXPECT_EQ(rig.lines().size(), 1);
    // The counter follows the lines logged since the start, not those in the file: three ticks
    // succeeded, but the new file holds one line.
    EXPECT_EQ(rig.logger.counter(), 3);

    // Unwritable (a folder in its place): said once, retried at every tick.
    ASSERT_TRUE(QFile::remove(rig.path()));
    // A directory cannot be opened for writing whatever rights the user has, so this fails even
    // where a read-only file would not.
    ASSERT_TRUE(QDir(rig.folder.path()).mkdir("log.csv"));
    for (int i = 0; i < 3; ++i)
        rig.logger.tick();
    EXPECT_EQ(failures, 1);
    EXPECT_TRUE(rig.logger.failing());
    EXPECT_TRUE(rig.logger.running());
    // The three failed ticks are not counted, so the first one that succeeds brings the counter to
    // 4.
    EXPECT_EQ(rig.logger.counter(), 3);
    EXPECT_EQ(rig.folder.read("logfile.txt").count("Errore: Log PC ("), 1);

    ASSERT_TRUE(QDir(rig.folder.path()).rmdir("log.csv"));
    rig.logger.tick();
    EXPECT_EQ(recoveries, 1);
    EXPECT_FALSE(rig.logger.failing());
    EXPECT_EQ(rig.logger.counter(), 4);
    EXPECT_EQ(rig.lines().size(), 1);
}

TEST(PcLogger, OfflineMarksTheGapOnceAndTimeRunsOn)
{
    LoggerRig rig;
    ASSERT_EQ(rig.logger.start({rig.path(), "1", Rule::Time, "6"}, true), PcLogger::Refusal::None);
    rig.logger.tick();
    // Ticks 2 to 4 are offline and leave a single OFFLINE line, yet all three count towards the
    // limit of 6 s. Ticks 5 and 6 remain, which makes 1 + 1 + 2 = 4 lines.
    rig.sample.online = false;
    for (int i = 0; i < 3; ++i)
        rig.logger.tick();
    rig.sample.online = true;
    rig.sample.weight = QStringLiteral("-0.005");
    EXPECT_EQ(rig.run(), 2); // six ticks in all: six seconds
    EXPECT_EQ(rig.lines(), QStringList({stamp() + ";12.345", stamp() + ";OFFLINE", stamp() + ";-0.005",
                                        stamp() + ";-0.005"}));
}

TEST(PcLogger, CellWeightsUseTheDesktopSeparator)
{
    LoggerRig rig;
    rig.sample.cells = {"1.250", "-0.125", "3.000", "0.000"};
    // The last start field is the decimal separator. It changes the weight as well as the cells,
    // while the fields stay divided by semicolons.
    ASSERT_EQ(rig.logger.start({rig.path(), "1", Rule::Count, "1", u','}, true), PcLogger::Refusal::None);
    rig.run();
    const QStringList fields = rig.lines().value(0).split(u';');
    // Date, time and weight, then the four cells: 3 + 4 = 7.
    ASSERT_EQ(fields.size(), 7);
    EXPECT_EQ(fields.mid(2), QStringList({"12,345", "1,250", "-0,125", "3,000", "0,000"}));
}
