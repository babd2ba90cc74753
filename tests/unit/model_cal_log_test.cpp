// The calibration log beside the program: counting, the date text from an
// injected clock, whole-file replacement and what a failure leaves.

#include "model/app_log.h"
#include "model/cal_log.h"
#include "support/scratch_folder.h"

#include <QDir>
#include <QFile>
#include <QFileDevice>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace qv;

namespace {

// Exercises CalLog in temporary folders with a fixed clock and an English locale, so the stamped
// date is known in advance. A test writes the log file or leaves it out, loads captions from it,
// counts one calibration and compares the returned captions with what the file then holds. The
// last test takes away write permission to see that counting goes on after a failed write and that
// the application log names the file.
const QDateTime kFixed(QDate(2024, 12, 24), QTime(13, 5, 41));

QByteArray read_all(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void write_file(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

} // namespace

TEST(CalLog, CountsFromTheCaptionsOrTheFile)
{
    test::ScratchFolder folder;
    struct Case {
        const char* name;
        const char* file; // nullptr: no file
        const char* count_after;
    };
    const Case cases[] = {
        {"no file: the form's caption counts on", nullptr, "13"},
        {"counter 41", "41\r\nMonday 01/01/2024 10:00\r\n", "42"},
        {"not a number: starts again", "many\r\nMonday 01/01/2024 10:00\r\n", "1"},
    };
    for (const Case& c : cases) {
        QTemporaryDir dir;
        CalLog log(dir.path(), [] { return kFixed; }, QLocale(QLocale::English));
        CalLogCaptions shown;
        if (c.file)
            write_file(log.path(), c.file);
        // Without a file load gives nothing, so shown keeps its default count of 12 and counting
        // gives 13. A file's own count replaces it: 41 gives 42, and text that is no number gives
        // 1.
        if (auto loaded = log.load(shown))
            shown = *loaded;
        else
            EXPECT_EQ(c.file, nullptr) << c.name;
        const CalLogCaptions after = log.count(shown);
        EXPECT_EQ(after.count, c.count_after) << c.name;
        EXPECT_EQ(after.date, "Tuesday 24/12/2024 13:05") << c.name;
        // Only the last calibration's date is kept.
        EXPECT_EQ(read_all(log.path()), QByteArray(c.count_after) + "\r\nTuesday 24/12/2024 13:05\r\n") << c.name;
    }
}

TEST(CalLog, LoadLeavesCaptionsWithoutAFileAndEmptiesMissingLines)
{
    QTemporaryDir dir;
    CalLog log(dir.path(), [] { return kFixed; }, QLocale(QLocale::English));
    EXPECT_FALSE(log.load({}).has_value());
    EXPECT_EQ(CalLogCaptions {}.count, "12");
    EXPECT_EQ(CalLogCaptions {}.date, "Monday 14/12/2014 14:44");
    // One line without an ending: the count is taken, and the missing date becomes empty instead
    // of keeping the default caption.
    write_file(log.path(), "7");
    const auto loaded = log.load({});
    ASSERT_TRUE(loaded.has_value());
    EXPECT_EQ(loaded->count, "7");
    EXPECT_EQ(loaded->date, "");
}

TEST(CalLog, AnUnwritableFolderIsLoggedAndTheCountGoesOn)
{
    test::ScratchFolder folder; // the application log lives here
    const QString locked = folder.file("locked");
    ASSERT_TRUE(QDir().mkpath(locked));
    QFile::setPermissions(locked, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    CalLog log(locked, [] { return kFixed; }, QLocale(QLocale::English));
    const CalLogCaptions after = log.count({});
    // Write permission comes back before any check can leave the test, so the scratch folder can
    // be removed with its contents.
    QFile::setPermissions(locked, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    if (QFile::exists(log.path()))
        GTEST_SKIP() << "running with rights that ignore the folder's permissions";
    EXPECT_EQ(after.count, "13");
    EXPECT_TRUE(QString::fromLatin1(read_all(folder.file("logfile.txt"))).contains("Cal_log.txt"));
}
