// The PC logger's group on the data logger page, connected to the simulated
// instrument: its settings kept across a restart, what START refuses, a run
// that stops by itself, the gap marked when the instrument falls silent, and
// the logger stopped when its group is switched off.

#include "gui/pages_window.h"

#include "shell/window/main_window.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <gtest/gtest.h>

namespace qv {
namespace {

using test::BoxAnswerer;
using test::wait_until;

// Runs the PC logger from its page and judges it by the CSV file it leaves, the state of its
// buttons and the message boxes it raises. open() connects and switches to the logger's panel,
// fill() enters the file, interval and stop rule, and a click on START begins the run. The
// simulator and the folder belong to the fixture and not to the configurator, so a test can
// destroy the configurator and call open() again on the same settings.
class LoggerPage : public test::PagesWindow {
public:
    LoggerPage(Build build = Build::A, const char* family = "KRV", int program = 1, int release = 12)
        : PagesWindow(build, family, program, release, {})
    {
    }
    bool open()
    {
        if (!start())
            return false;
        configurator->form->AbilPannel(12);
        return true;
    }
    QString csv() const { return folder.file("weights.csv"); }
    QStringList lines() const
    {
        QFile f(csv());
        if (!f.open(QIODevice::ReadOnly))
            return {};
        QStringList out = QString::fromUtf8(f.readAll()).split(QStringLiteral("\r\n"));
        // Each line ends in "\r\n", so the split leaves one piece too many: "a\r\nb\r\n" gives
        // "a", "b" and "". Dropping it also discards a line that is still being written.
        out.removeLast();
        return out;
    }
    // Fills the group as the technician would, the file through "Browse".
    void fill(const QString& file, const char* interval, int rule, const char* limit)
    {
        // Comes first because the children of an unchecked group box are disabled, and click()
        // does nothing on a disabled button.
        get<QGroupBox>("GB_DLPC")->setChecked(true);
        // Stands in for the file dialog, which would otherwise wait for a user. It returns the
        // path only for a save request with the expected filter.
        configurator->form->file_choice = [file](bool save, const QString&, const QString& filter, const QString&) {
            return save && filter == QLatin1String("LogFile(*.csv)|*.csv") ? file : QString();
        };
        get<QPushButton>("btlogfile")->click();
        leave("eintervalPC", QString::fromLatin1(interval));
        get<QComboBox>("CBtipologPC")->setCurrentIndex(rule);
        leave("ElogstopPC", QString::fromLatin1(limit));
    }
    QPushButton* button(const char* name) const { return get<QPushButton>(name); }
    bool running() const { return button("btStopPC")->isEnabled(); }
};

TEST(PcLoggerPage, SettingsSurviveARestart)
{
    LoggerPage w;
    ASSERT_TRUE(w.open());
    w.fill(w.csv(), "2", 2, "60");
    EXPECT_EQ(w.text("eintervalPC"), "2.0");
    EXPECT_EQ(w.get<QLabel>("lbstopPC")->text(), "Seconds");
    // The first configurator is finished and destroyed before open() builds the next, so what
    // appears afterwards can only come from what was stored.
    w.configurator->finish();
    w.configurator.reset();

    ASSERT_TRUE(w.open());
    EXPECT_TRUE(w.get<QGroupBox>("GB_DLPC")->isChecked());
    EXPECT_EQ(w.text("Elogfile"), w.csv());
    EXPECT_EQ(w.text("eintervalPC"), "2.0");
    EXPECT_EQ(w.combo("CBtipologPC"), "Time based");
    EXPECT_EQ(w.text("ElogstopPC"), "60");
    EXPECT_TRUE(w.shown("ElogstopPC"));
}

TEST(PcLoggerPage, StartRefusesWhatCannotWork)
{
    LoggerPage w;
    ASSERT_TRUE(w.open());
    struct Case {
        bool file;
        const char* interval;
        int rule;
        const char* limit;
        const char* message;
    };
    // The case without a file runs first, while no earlier round can have left a path in the
    // field. The last one fails because a number of lines cannot be 1.5.
    const Case cases[] = {
        {false, "1", 0, "1", "File not Found!"},
        {true, "0", 0, "1", "Invalid number!"},
        {true, "abc", 0, "1", "Invalid number!"},
        {true, "1", 1, "1.5", "Invalid number!"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.interval);
        w.fill(c.file ? w.csv() : QString(), c.interval, c.rule, c.limit);
        BoxAnswerer boxes({"btOK"});
        w.button("btStartPC")->click();
        EXPECT_EQ(boxes.texts, QStringList {c.message});
        EXPECT_FALSE(w.running());
        EXPECT_FALSE(w.configurator->form->Tlog->isActive());
        EXPECT_FALSE(QFile::exists(w.csv()));
    }
}

TEST(PcLoggerPage, RunStopsByItselfAndOverwriteIsAsked)
{
    LoggerPage w;
    ASSERT_TRUE(w.open());
    // The old file has two lines and the run writes three, so finding exactly three later proves
    // that it was overwritten and not appended to.
    w.folder.write("weights.csv", "a\r\nb\r\n");
    w.fill(w.csv(), "0.1", 1, "3");
    {
        BoxAnswerer boxes({"btSI"}); // overwrite
        w.button("btStartPC")->click();
        EXPECT_EQ(boxes.texts, QStringList {"File exist, overwrite it?"});
    }
    EXPECT_TRUE(w.running());
    EXPECT_FALSE(w.button("btStartPC")->isEnabled());
    // Nobody presses stop: rule 1 ends the run after the number of lines given as its limit.
    ASSERT_TRUE(wait_until([&] { return !w.running(); }, 10000));
    EXPECT_TRUE(w.button("btStartPC")->isEnabled());
    const QStringList lines = w.lines();
    ASSERT_EQ(lines.size(), 3);
    const QString shown = w.get<QLabel>("LbPeso")->text();
    for (const QString& l : lines) {
        const QStringList fields = l.split(u';');
        ASSERT_EQ(fields.size(), 3) << l.toStdString();
        EXPECT_FALSE(fields[2].isEmpty());
    }
    EXPECT_EQ(lines.last().split(u';').last(), shown);
    EXPECT_EQ(w.get<QLabel>("LbPClogcount")->text(), "Numbers of log: 3");
}

TEST(PcLoggerPage, SilenceIsMarkedOnceAndTheGroupSwitchedOffStopsIt)
{
    LoggerPage w;
    ASSERT_TRUE(w.open());
    // Rule 0 sets no limit, so the run goes on until something stops it.
    w.fill(w.csv(), "0.1", 0, "0");
    w.button("btStartPC")->click();
    ASSERT_TRUE(w.running());
    ASSERT_TRUE(wait_until([&] { return w.lines().size() >= 2; }, 10000));
    w.sim->control("fault silence=4000");
    auto offline_then_weights = [&] {
        const QStringList l = w.lines();
        const int gap = int(l.indexOf(QRegularExpression(".*;OFFLINE$")));
        // Weights are needed on both sides of the gap: with the mark at index 5 there must be at
        // least eight lines, two of them after it.
        return gap > 0 && l.size() > gap + 2;
    };
    ASSERT_TRUE(wait_until(offline_then_weights, 30000));
    EXPECT_EQ(w.lines().filter(QStringLiteral(";OFFLINE")).size(), 1);
    EXPECT_TRUE(w.running());

    w.get<QGroupBox>("GB_DLPC")->setChecked(false);
    EXPECT_FALSE(w.running());
    EXPECT_FALSE(w.configurator->form->Tlog->isActive());
    const int lines = int(w.lines().size());
    w.settle();
    // The file must not grow once the group is off, even after several intervals of 0.1 have
    // passed.
    EXPECT_EQ(w.lines().size(), lines);
}

TEST(PcLoggerPage, MultiCellLinesCarryEveryCellWithTheDesktopSeparator)
{
    LoggerPage w(Build::C, "HZL", 1, 6);
    ASSERT_TRUE(w.sim);
    // Set before connecting, so that the first read already finds four cells.
    w.sim->control("set CAL_NCELLS 4");
    ASSERT_TRUE(w.open());
    // Set after open(), as starting up would replace it with the separator of the machine running
    // the test.
    w.configurator->state.system_decimal_separator = u','; // as a "," desktop reports it at start-up
    w.fill(w.csv(), "0.1", 1, "2");
    w.button("btStartPC")->click();
    ASSERT_TRUE(wait_until([&] { return !w.running(); }, 10000));
    const QStringList lines = w.lines();
    ASSERT_EQ(lines.size(), 2);
    for (const QString& l : lines) {
        const QStringList fields = l.split(u';');
        // A line has three fields with a single weight, as in the run above; four cells add four
        // more.
        ASSERT_EQ(fields.size(), 7) << l.toStdString();
        for (int i = 2; i < 7; ++i)
            EXPECT_FALSE(fields[i].contains(u'.')) << l.toStdString();
    }
}

} // namespace
} // namespace qv
