/*
 * Checks scrivi_log against real files: the shape of a line, the move of a large log to a backup,
 * writes from two threads and the failure result. The fixture points the program folder at a
 * temporary directory before each test, and scrivi_log then writes logfile.txt there, where the
 * helpers prepare and read it. The folder is shared state and not an argument of scrivi_log, so it
 * has to be set before the first message.
 */
#include "model/app_log.h"
#include "platform/program_folder.h"

#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <thread>

using namespace qv;

namespace {
class AppLogTest : public ::testing::Test {
protected:
    void SetUp() override { set_program_folder(dir.path()); }
    // Drops the path before the fixture is destroyed, since QTemporaryDir deletes the directory at
    // that point.
    void TearDown() override { set_program_folder({}); }

    QString path(const char* name) const { return dir.filePath(name); }
    void writeFile(const char* name, qint64 size)
    {
        QFile f(path(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(QByteArray(size, 'x'));
    }
    // A file that cannot be opened reads as empty, so a missing log fails the caller's comparison.
    QByteArray readFile(const char* name)
    {
        QFile f(path(name));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    QTemporaryDir dir;
};
} // namespace

TEST_F(AppLogTest, LineFormat)
{
    ASSERT_TRUE(scrivi_log("Errore: config (bad)"));
    const QByteArray text = readFile("logfile.txt");
    ASSERT_TRUE(text.endsWith(" - Errore: config (bad)\r\n")) << text.constData();
    EXPECT_EQ(text.count('\n'), 1);
    // Date, a blank, then the time: both present before the separator.
    const QString head = QString::fromUtf8(text.left(text.indexOf(" - ")));
    EXPECT_TRUE(head.contains(' ')) << head.toStdString();
    EXPECT_TRUE(head.contains(QRegularExpression("\\d"))) << head.toStdString();
}

TEST_F(AppLogTest, RotationAtStartOnly)
{
    struct Case {
        qint64 size;
        const char* message;
        bool rotates;
    };
    // Rotation needs both a size above 50000 bytes and exactly the start-up text: 50001 rotates,
    // 50000 does not, and 900000 with another message just grows.
    const Case cases[] = {
        {50001, "Applicazione: Avvio", true},
        {50000, "Applicazione: Avvio", false},
        {900000, "Errore: Fallita la comunicazione", false},
        {900000, "Applicazione: Avvio ", false}, // exactly that text, nothing else
        {900000, "Applicazione: Chiusura", false},
    };
    for (const Case& c : cases) {
        // The first row leaves a backup behind, which would fail the check for its absence in the
        // rows that must not rotate.
        QFile::remove(path("logfile.bak"));
        writeFile("logfile.txt", c.size);
        ASSERT_TRUE(scrivi_log(c.message));
        const QByteArray log = readFile("logfile.txt");
        if (c.rotates) {
            EXPECT_EQ(readFile("logfile.bak").size(), c.size) << c.size;
            EXPECT_EQ(log.count('\n'), 1) << "only the start-up line remains";
            EXPECT_TRUE(log.endsWith(" - Applicazione: Avvio\r\n"));
        } else {
            EXPECT_FALSE(QFile::exists(path("logfile.bak"))) << c.size << " " << c.message;
            EXPECT_GT(log.size(), c.size) << c.message;
        }
    }
}

TEST_F(AppLogTest, RotationReplacesOldBackup)
{
    writeFile("logfile.bak", 10);
    writeFile("logfile.txt", 60000);
    ASSERT_TRUE(scrivi_log("Applicazione: Avvio"));
    EXPECT_EQ(readFile("logfile.bak").size(), 60000);
}

TEST_F(AppLogTest, TwoThreadsNeverInterleaveInsideALine)
{
    const QString a = QString("Errore: worker ") + QString(200, 'A');
    const QString b = QString("Errore: main ") + QString(200, 'B');
    constexpr int kLines = 300;
    std::thread worker([&] {
        for (int i = 0; i < kLines; ++i)
            scrivi_log(a);
    });
    for (int i = 0; i < kLines; ++i)
        scrivi_log(b);
    worker.join();

    // Splitting at the line feed leaves the carriage return on each line, and an empty piece after
    // the last one.
    const QList<QByteArray> lines = readFile("logfile.txt").split('\n');
    int as = 0, bs = 0;
    for (const QByteArray& raw : lines) {
        if (raw.isEmpty())
            continue;
        ASSERT_TRUE(raw.endsWith('\r'));
        const QString line = QString::fromUtf8(raw.chopped(1));
        // Only the end is compared, because the date and time in front vary.
        if (line.endsWith(a))
            ++as;
        else if (line.endsWith(b))
            ++bs;
        else
            FAIL() << "mixed line: " << line.toStdString();
    }
    EXPECT_EQ(as, kLines);
    EXPECT_EQ(bs, kLines);
}

TEST_F(AppLogTest, UnwritableFolderReportsFailure)
{
    // Neither "missing" nor "sub" has been created, so the log file cannot be opened there.
    set_program_folder(dir.filePath("missing/sub"));
    EXPECT_FALSE(scrivi_log("Errore: x"));
}
