// The instrument's logger memory on the data logger page, connected to the
// simulated instrument: what the memory type shows, "Erase" asking first,
// "Set" of the clock, and "Save Data" fetching the printed memory.

#include "gui/answer_modes.h"
#include "gui/pages_window.h"

#include "shell/dialogs/logrx_window.h"
#include "shell/pages/b/pages_b.h"
#include "shell/window/main_window.h"

#include <QApplication>
#include <QDateTime>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <gtest/gtest.h>

namespace qv {
namespace {

using test::BoxAnswerer;
using test::wait_until;

// Each row gets a window of its own, because the memory type and mode are given to the simulated
// instrument when the window is built. A last window then changes the type by hand.
TEST(LoggerMemory, TheMemoryTypeModeAndProgramDecideWhatShows)
{
    struct Case {
        Build build;
        const char* family;
        int program, release;
        int memory;
        bool metric;
        bool logger, erase, memory_group;
    };
    // In these rows the logger needs memory type 1 with metric off, and erasing needs type 1 with
    // metric on, so the two never show together. The memory group depends on the program alone: it
    // stays visible for types 0 and 2, and is hidden for programs 6, 7 and 27.
    const Case cases[] = {
        {Build::A, "KRV", 1, 12, 1, true, false, true, true},   // alibi in metric mode: only erasing
        {Build::A, "KRV", 1, 12, 1, false, true, false, true},  // alibi in free mode: the logger
        {Build::A, "KRV", 1, 12, 0, false, false, false, true}, // no memory
        {Build::A, "KRV", 1, 12, 2, true, false, false, true},  // SD card
        {Build::B, "RBQ", 3, 10, 1, false, true, false, true},
        {Build::B, "RBQ", 3, 10, 1, true, false, true, true},
        {Build::B, "RBQ", 6, 8, 1, false, false, false, false},  // programs without a memory
        {Build::B, "RBQ", 7, 20, 1, false, false, false, false},
        {Build::B, "RBQ", 27, 20, 1, false, false, false, false},
        {Build::C, "HZL", 1, 6, 1, true, false, true, true},
        {Build::C, "HZL", 1, 6, 1, false, true, false, true},
        {Build::C, "HZL", 7, 6, 1, false, false, false, false},
    };
    // Programs without a shipped definition borrow one of their family's
    // layouts under their own name.
    const auto borrowed = [](const Case& c) {
        return [c](test::ShellFolder& f) {
            // Program and release are padded to two digits to match the names of the definition
            // files: RBQ, 3 and 10 give Config/RBQ03_10.def.
            const QString own = QStringLiteral("Config/%1%2_%3.def").arg(c.family).arg(c.program, 2, 10, QChar('0')).arg(c.release, 2, 10, QChar('0'));
            const QString lent = c.build == Build::B ? "Config/RBQ07_20.def" : "Config/HZL01_06.def";
            if (!QFile::exists(f.file(own)))
                QFile::copy(f.file(lent), f.file(own));
        };
    };
    for (const Case& c : cases) {
        // The mode has another parameter name in build A than in B and C. The bool is written as a
        // number, so metric on becomes "OP_MODE 1" in build A.
        const char* mode = c.build == Build::A ? "OP_MODE" : "PAR_OPERATING_MODE";
        test::PagesWindow w(c.build, c.family, c.program, c.release,
                            {QStringLiteral("CFG_MEMORY %1").arg(c.memory), QStringLiteral("%1 %2").arg(mode).arg(c.metric)},
                            borrowed(c));
        const QString what = QStringLiteral("%1 program %2 memory %3 metric %4")
                                 .arg(c.family).arg(c.program).arg(c.memory).arg(c.metric);
        ASSERT_TRUE(w.start()) << what.toStdString();
        EXPECT_EQ(w.shown("GB_DLKRV"), c.logger) << what.toStdString();
        EXPECT_EQ(w.shown("BT_Delmem"), c.erase) << what.toStdString();
        EXPECT_EQ(w.shown("gb_memory"), c.memory_group) << what.toStdString();
    }

    // Changing the type on either box moves the other and the groups follow.
    test::PagesWindow w(Build::A, "KRV", 1, 12, {"CFG_MEMORY 0", "OP_MODE 0"});
    ASSERT_TRUE(w.start());
    // The other box and the group are checked with no wait, so they must follow within this call.
    // Only the value at the instrument takes time to arrive. Mode 0 makes type 1 show the logger,
    // as in the table.
    w.get<QComboBox>("cb_memory")->setCurrentIndex(1);
    EXPECT_EQ(w.get<QComboBox>("cbmemory")->currentIndex(), 1);
    EXPECT_TRUE(w.shown("GB_DLKRV"));
    ASSERT_TRUE(wait_until([&] { return w.value("CFG_MEMORY") == "1"; }, 10000));
}

TEST(LoggerMemory, EraseAsksFirstAndSendsItsCodeOnce)
{
    for (const auto& [build, family, code] : {std::tuple {Build::A, "KRV", 164}, std::tuple {Build::C, "HZL", 163}}) {
        // Both names of the mode are set so that one list serves both builds. Type 1 in metric
        // mode is the combination that shows the erase button.
        test::PagesWindow w(build, family, 1, build == Build::A ? 12 : 6, {"CFG_MEMORY 1", "OP_MODE 1", "PAR_OPERATING_MODE 1"});
        ASSERT_TRUE(w.start());
        // A record must be there beforehand, or the count of 0 at the end would prove nothing.
        w.sim->control("memory add 1;2;3");
        ASSERT_TRUE(w.shown("BT_Delmem"));
        {
            BoxAnswerer boxes({"BtNO"});
            w.get<QPushButton>("BT_Delmem")->click();
            EXPECT_EQ(boxes.texts, QStringList {"Are you sure to erase the instrument memory?"});
        }
        // Time for a command sent by mistake to arrive before the erases are counted.
        w.settle();
        EXPECT_EQ(w.sim->control("memory erases"), "0") << "NO sends nothing";
        {
            BoxAnswerer boxes({"btSI"});
            w.get<QPushButton>("BT_Delmem")->click();
        }
        ASSERT_TRUE(wait_until([&] { return w.sim->control("memory erases") == "1"; }, 10000)) << family;
        EXPECT_EQ(w.sim->with([](sim::Instrument& in) { return in.last_config_command(); }), code);
        EXPECT_EQ(w.sim->control("memory count"), "0");
    }
}

// Each word packs two values as high byte * 256 + low byte. For 7 March 2024, 14:05:09, the
// minutes word is 9 * 256 + 5 = 2309 (seconds, minutes), the year word 3 * 256 + 24 = 792 (month,
// year), and the day word 14 * 256 + 7 = 3591 (hour, day).
TEST(LoggerMemory, SetOfTheClockWritesWhatDiffersAndIsMarkedOnTheAnswer)
{
    test::PagesWindow w(Build::B, "RBQ", 3, 10, {});
    ASSERT_TRUE(w.start());
    ParameterPagesB& pages = *w.configurator->data->pages_b();
    auto* set = w.get<QPushButton>("btdata");
    const auto at = [&](int minute) {
        // The page keeps this function after the helper returns, so the minute is captured by
        // value. The rest of the time is fixed, so moving the minute changes one word only.
        pages.set_clock([minute] { return QDateTime(QDate(2024, 3, 7), QTime(14, minute, 9)); });
    };

    // The first "Set" sends all three words.
    at(5);
    // Raised by hand so that finding it cleared afterwards shows that the acknowledged "Set" did
    // it.
    w.configurator->state.config_changed.store(true);
    int before = w.writes();
    set->click();
    ASSERT_TRUE(wait_until([&] { return w.value("DATA_MINUTI") == "2309"; }, 10000));
    EXPECT_EQ(w.value("DATA_ANNO"), "792");
    EXPECT_EQ(w.value("DATA_GIORNO"), "3591");
    EXPECT_EQ(w.writes(), before + 3);
    EXPECT_TRUE(set->isEnabled());
    EXPECT_FALSE(w.configurator->state.config_changed.load());
    EXPECT_TRUE(set->styleSheet().contains("#008000")) << "green on the acknowledgement";

    // A minute later only the minutes differ.
    at(6);
    before = w.writes();
    set->click();
    ASSERT_TRUE(wait_until([&] { return w.value("DATA_MINUTI") == "2310"; }, 10000));
    // Any further write must have time to arrive, or the exact count of one could pass too early.
    w.settle();
    EXPECT_EQ(w.writes(), before + 1);

    // Unanswered: the change stays to be stored, and the button comes back.
    at(7);
    // The first acknowledged "Set" cleared this flag, so it is raised again to see that a lost
    // answer leaves it alone.
    w.configurator->state.config_changed.store(true);
    w.sim->control("fault drop:write:0");
    set->click();
    EXPECT_TRUE(set->isEnabled());
    EXPECT_TRUE(w.configurator->state.config_changed.load());
    w.sim->control("clear-faults");
}

class LoggerMemoryAnswers : public testing::TestWithParam<sim::rtu::AnswerMode> {};

TEST_P(LoggerMemoryAnswers, SaveDataFetchesThePrintedMemoryAndGivesThePortBack)
{
    test::PagesWindow w(Build::A, "KRV", 1, 12, {"CFG_MEMORY 1", "OP_MODE 0", "FUN_DATALOGGER 1"}, {}, GetParam());
    ASSERT_TRUE(w.start());
    w.configurator->form->AbilPannel(12);
    ASSERT_TRUE(w.get<QPushButton>("btSave")->isEnabled());
    for (const char* line : {"memory add 07/03/24;14:05:09;12.5", "memory add 07/03/24;14:06:09;12.6"})
        w.sim->control(line);
    const QString path = w.folder.file("memory.csv");
    // A file left here would make the first save ask about overwriting, and would spoil the check
    // that cancelling creates none.
    QFile::remove(path);
    QStringList offered;
    // Stands in for the file dialog: it notes what was asked for and returns the fixed path. The
    // leading 1 in the noted text means a file to save.
    w.configurator->form->file_choice = [&](bool save, const QString&, const QString& filter, const QString& ext) {
        offered << QStringLiteral("%1 %2 %3").arg(save).arg(filter, ext);
        return path;
    };

    // Cancelled at the confirmation: no file, no loan.
    {
        BoxAnswerer boxes({"BtNO"});
        w.get<QPushButton>("btSave")->click();
        EXPECT_EQ(boxes.texts, QStringList {"Are you sure to save the file:\r\n" + path + " ?"});
    }
    EXPECT_EQ(offered, QStringList {"1 Datalog(*.csv)|*.csv csv"});
    EXPECT_FALSE(QFile::exists(path));
    EXPECT_FALSE(w.configurator->state.port_released.load());
    EXPECT_FALSE(w.configurator->state.hold_traffic.load());

    {
        BoxAnswerer boxes({"btSI"});
        w.get<QPushButton>("btSave")->click();
    }
    // The click returns while the logger window is still open, so the loan of the port can be
    // looked at from here.
    auto* logger = qobject_cast<TFlogrx*>(QApplication::activeModalWidget());
    ASSERT_NE(logger, nullptr);
    EXPECT_TRUE(w.configurator->state.port_released.load());
    EXPECT_FALSE(w.configurator->state.hold_traffic.load());
    // Counted once the port is lent, so an equal count after the printing means no poll came
    // between.
    const int polls = w.sim->with([](sim::Instrument& in) { return in.requests_seen(sim::RequestKind::Poll); });
    w.sim->control("memory print pause 300");
    // The exit button must be enabled first, since clicking a disabled button does nothing.
    ASSERT_TRUE(wait_until([&] { return logger->lbnline->text() == "2" && logger->btExitlog->isEnabled(); }, 10000));
    EXPECT_EQ(w.sim->with([](sim::Instrument& in) { return in.requests_seen(sim::RequestKind::Poll); }), polls)
        << "no poll while the port is lent";
    logger->btExitlog->click();
    EXPECT_FALSE(w.configurator->state.port_released.load());
    EXPECT_FALSE(w.configurator->state.logger_window_active);
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), "07/03/24;14:05:09;12.5\r\n07/03/24;14:06:09;12.6\r\n");
    // At least three new polls are needed, which shows regular polling and not a single late
    // request.
    ASSERT_TRUE(wait_until([&] {
        return w.sim->with([](sim::Instrument& in) { return in.requests_seen(sim::RequestKind::Poll); }) > polls + 2;
    }, 10000)) << "polls resume";

    // An existing file is overwritten only when the technician says so.
    {
        // The first answer confirms the save, the second refuses to overwrite. If the second box
        // never came, value(1) would be empty and the check would fail without a crash.
        BoxAnswerer boxes({"btSI", "BtNO"});
        w.get<QPushButton>("btSave")->click();
        EXPECT_EQ(boxes.texts.value(1), "File exist, overwrite it?");
    }
    EXPECT_FALSE(w.configurator->state.port_released.load());
    f.seek(0);
    // Two records of 22 characters, each with its line end of 2, make 48 bytes: the refused save
    // left the file as it was.
    EXPECT_EQ(f.readAll().size(), 48);
}

INSTANTIATE_TEST_SUITE_P(LoggerMemory, LoggerMemoryAnswers, testing::ValuesIn(test::kAnswerModes),
                         test::answer_mode_case);

} // namespace
} // namespace qv
