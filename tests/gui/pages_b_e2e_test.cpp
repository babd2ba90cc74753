// Build B's parameter pages against the simulated RBQ instrument: what a
// connection shows, what an edit writes (once, and only what changed), the
// two channels' own decimals, and what each program shows.

#include "gui/pages_window.h"

#include "engine/simulated_instrument.h"
#include "link/engine.h"
#include "shell/app/data_form.h"
#include "shell/window/main_window.h"
#include "shell/pages/b/pages_b.h"
#include "support/qt_wait.h"
#include "support/sim_factory.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTimeEdit>
#include <gtest/gtest.h>

namespace qv {
namespace {

using sim::RequestKind;
using test::BoxAnswerer;
using test::ShellFolder;
using test::wait_until;

// Binds the shared window to build B and the RBQ family, leaving program, release and settings to
// the test.
class PagesWindowB : public test::PagesWindow {
public:
    PagesWindowB(int program, int release, const QStringList& settings)
        : PagesWindow(Build::B, "RBQ", program, release, settings)
    {
    }
    // Goes through pages_b(), the accessor for this build's page object, and dereferences it
    // unchecked; call it once the window has started.
    ParameterPagesB& pages() { return *configurator->data->pages_b(); }
};

// Parameters that exist per channel end in the channel number here, so the capacity is CAL_CAPAC1.
// 25000 with 2 decimals is 250.00. FUN_BASEKEY values are indexes into the key lists, and
// FUN_LANGUAGE 1 is English.
const QStringList kBase = {"CAL_CAPAC1 25000", "CAL_DECIMAL1 2", "CAL_VALDIV1 1", "COM_IPADDR1 192",
                           "COM_IPADDR2 168",  "COM_IPADDR3 0",  "COM_IPADDR4 200", "PAR_STABILITY1 3",
                           "FUN_BASEKEY2 2",   "FUN_BASEKEY6 1", "FUN_LANGUAGE 1"};

// Compares the pages with the starting settings and then counts writes, so a control that reacts
// to being filled by writing back would fail the last check.
TEST(PagesB, ConnectionShowsTheInstrumentsValuesAndWritesNothing)
{
    // 2000000 is midway between the two factory points, and 0 in CAL_X_LINEAR12 stands for the
    // zero signal, so both e_sig0 and e_sig2 read 0.0000.
    PagesWindowB w(3, 10, kBase + QStringList {"CFG_PUNTIZERO1 1000000", "CFG_PUNTIFS1 3000000",
                                               "CAL_ZERO_LINEAR1 1000000", "CAL_X_LINEAR11 2000000",
                                               "CAL_X_LINEAR12 0", "FUN_OPERATORCODE 1234", "FUN_PEAKSEL 2"});
    ASSERT_TRUE(w.start());
    // Every control the build's bindings name is on the window.
    EXPECT_EQ(w.missing_bound_controls(), QStringList {});
    // No two controls of the window share a name by accident.
    EXPECT_EQ(w.configurator->form->widgets().duplicates(), QStringList {});
    // Asserted because the pages are reached through this pointer; going on with a null one would
    // crash instead of failing.
    ASSERT_TRUE(w.configurator->data->pages_b());
    EXPECT_EQ(w.text("Eportata_max"), "250.00");
    EXPECT_EQ(w.get<QComboBox>("CBUnit")->currentText(), "0.01");
    EXPECT_EQ(w.text("MEIP"), "192.168.0.200");
    EXPECT_EQ(w.text("EstabA"), "3");
    EXPECT_EQ(w.text("eoperator"), "1234");
    EXPECT_EQ(w.get<QComboBox>("CBpeakA")->currentText(), "GROSS");
    // A front key and a function key show the instrument's choice.
    EXPECT_EQ(w.get<QComboBox>("cbkeyB2")->currentText(), "TARE");
    // The function keys share the numbering of the front keys and start at FUN_BASEKEY5, so F2
    // shows the value of FUN_BASEKEY6.
    EXPECT_EQ(w.get<QComboBox>("cbkeyF2")->currentText(), "WEIGHT");
    // Halfway between the factory points is 1 mV/V; a raw 0 is the zero.
    EXPECT_EQ(w.text("e_sig1"), "1.0000");
    EXPECT_EQ(w.text("e_sig0"), "0.0000");
    EXPECT_EQ(w.text("e_sig2"), "0.0000");
    // The instrument speaks English: that button is the lit one.
    EXPECT_TRUE(w.get("BtEng")->styleSheet().contains("255,128,0"));
    // The lit button is recognised by its orange in the style sheet. Both buttons are checked, as
    // lighting one must go with leaving the other unlit.
    EXPECT_FALSE(w.get("BtIta")->styleSheet().contains("255,128,0"));
    w.settle();
    EXPECT_EQ(w.writes(), 0);
}

// Runs through several kinds of control on one connection: plain numbers, the address, combo
// boxes, the language buttons and a weight. The instrument keeps the edits, so the refill at the
// end expects 4 and not the original 3.
TEST(PagesB, AnEditWritesOnceAndOnlyWhatChanged)
{
    PagesWindowB w(3, 10, kBase);
    ASSERT_TRUE(w.start());
    // 3 is what the instrument already holds, so leaving the field has nothing to send.
    w.leave("EstabA", "3");
    w.settle();
    EXPECT_EQ(w.writes(), 0);

    w.leave("EstabA", "4");
    ASSERT_TRUE(wait_until([&] { return w.writes() == 1; }, 10000));
    // Once 4 has been written, leaving the field with 4 again must be recognised as no change.
    w.leave("EstabA", "4");
    w.settle();
    EXPECT_EQ(w.writes(), 1);
    EXPECT_EQ(w.value("PAR_STABILITY1"), "4");

    // Only the changed byte of the address goes out.
    w.leave("MEIP", "192.168.0.201");
    ASSERT_TRUE(wait_until([&] { return w.writes() == 2; }, 10000));
    w.settle();
    EXPECT_EQ(w.writes(), 2);
    EXPECT_EQ(w.value("COM_IPADDR4"), "201");

    // Key functions and the instrument's language write their index.
    struct Case { const char* box; int index; const char* param; const char* written; };
    // Box and parameter numbers do not run in parallel: the first function key writes
    // FUN_BASEKEY5. The index is sent as it is, without an offset.
    for (const Case& c : {Case {"cbkeyB3", 4, "FUN_BASEKEY3", "4"}, Case {"cbkeyF1", 1, "FUN_BASEKEY5", "1"},
                          Case {"CBpeakA", 1, "FUN_PEAKSEL", "1"}, Case {"cb_trackA", 2, "PAR_ZEROTRACK1", "2"}}) {
        // Taken afresh for each row, so a late second write from one box would upset the following
        // row instead of passing unnoticed.
        const int before = w.writes();
        w.get<QComboBox>(c.box)->setCurrentIndex(c.index);
        ASSERT_TRUE(wait_until([&] { return w.writes() == before + 1; }, 10000)) << c.box;
        EXPECT_EQ(w.value(c.param), c.written) << c.box;
    }
    int before = w.writes();
    w.get<QPushButton>("BtIta")->click();
    ASSERT_TRUE(wait_until([&] { return w.value("FUN_LANGUAGE") == "0"; }, 10000));
    EXPECT_TRUE(w.get("BtIta")->styleSheet().contains("255,128,0"));
    w.settle();
    // The settle before this catches a second write, for instance one caused by redrawing the
    // buttons after the click.
    EXPECT_EQ(w.writes(), before + 1);

    // A weight keeps the channel's decimals; what goes out is the count.
    w.leave("EAutozeroA", "1.5");
    // The text is completed to two decimals as the field is left; removing the point then gives
    // the count 150.
    EXPECT_EQ(w.text("EAutozeroA"), "1.50");
    ASSERT_TRUE(wait_until([&] { return w.value("PAR_AUTOZERO1") == "150"; }, 10000));

    // Not a number: refused with the message, nothing written.
    before = w.writes();
    {
        // Lives only for this block, so its list holds the messages raised by this one edit.
        BoxAnswerer boxes;
        w.leave("eoperator", "abc");
        EXPECT_EQ(boxes.texts, QStringList {"Invalid number!"});
    }
    w.settle();
    EXPECT_EQ(w.writes(), before);

    // Refilling every page restores what the instrument holds, and writes nothing.
    w.get<QLineEdit>("EstabA")->setText("9");
    // Has to replace the unsent 9 without treating the new text as an edit.
    w.pages().aggiorna_pagine();
    EXPECT_EQ(w.text("EstabA"), "4");
    EXPECT_EQ(w.text("Eportata_max"), "250.00");
    w.settle();
    // The baseline was taken before the refused text, so the refusal and the refill are both
    // covered.
    EXPECT_EQ(w.writes(), before);
}

// Each channel formats with its own decimals, and a change in one must leave the other alone.
TEST(PagesB, TwoChannelsKeepTheirOwnDecimals)
{
    // Both autozero values are the same raw 15, so the difference between 0.15 and 1.5 comes from
    // the decimals alone. Mixing up the channels would show at once. FLT_OUTRATE 2 lies beyond
    // this program's single-entry rate list.
    PagesWindowB w(6, 8, kBase + QStringList {"CAL_CAPAC2 1200", "CAL_DECIMAL2 1", "CAL_VALDIV2 2",
                                              "PAR_AUTOZERO2 15", "PAR_AUTOZERO1 15", "FLT_OUTRATE 2"});
    ASSERT_TRUE(w.start());
    EXPECT_EQ(w.text("Eportata_maxA"), "250.00");
    EXPECT_EQ(w.text("Eportata_maxB"), "120.0");
    EXPECT_EQ(w.get<QComboBox>("CBUnitA")->currentText(), "0.01");
    EXPECT_EQ(w.get<QComboBox>("CBUnitB")->currentText(), "0.2");
    EXPECT_EQ(w.text("EAutozeroA"), "0.15");
    EXPECT_EQ(w.text("EAutozeroB"), "1.5");
    // Channels count from 0 in this call, so this is channel 2's step of 2.
    EXPECT_EQ(w.pages().divisione(1), 2);
    // This program has one conversion rate, whatever the instrument reports.
    EXPECT_EQ(w.get<QComboBox>("CBRate")->currentIndex(), 0);
    w.settle();
    // The rate box shows index 0 although the instrument reports 2; that difference must not be
    // written back.
    EXPECT_EQ(w.writes(), 0);

    // Same decimals, another step: only channel 2's step is written.
    w.get<QComboBox>("CBUnitB")->setCurrentIndex(w.get<QComboBox>("CBUnitB")->findText("0.5"));
    ASSERT_TRUE(wait_until([&] { return w.value("CAL_VALDIV2") == "5"; }, 10000));
    w.settle();
    // Going from 0.2 to 0.5 keeps one decimal, so there is one parameter to send and the capacity
    // text keeps its form.
    EXPECT_EQ(w.writes(), 1);
    EXPECT_EQ(w.value("CAL_VALDIV1"), "1");
    EXPECT_EQ(w.text("Eportata_maxB"), "120.0");
    EXPECT_EQ(w.text("Eportata_maxA"), "250.00");
}

// What one program must show. An unlisted control is not checked; a listed box is compared entry
// by entry in order, because the index is what gets written.
struct ProgramCase {
    int program;
    int release;
    std::vector<std::pair<const char*, bool>> shown; // control, shown
    std::vector<std::pair<const char*, QStringList>> lists;
};

TEST(PagesB, EachProgramShowsWhatItHas)
{
    // The same index can mean different things from program to program: entry 4 of cbkeyB1 is DEL
    // PEAK in program 3 but PRINT in programs 6 and 7. A change to a list therefore changes what
    // the keys do, not just how they are labelled.
    const std::vector<ProgramCase> cases = {
        {3, 10,
         {{"GB_Moduli", false}, {"GB_PeakA", true}, {"GB_operator", true}, {"GB_password", true}, {"GB_screen", true},
          {"GB_Multirange", true}, {"Pan_ParC2", false}, {"GBmetric", true}, {"cbkeyF4", true}},
         {{"cbkeyB1", {"NO FUNCTION", "ZERO", "TARE", "DEL TARE", "DEL PEAK", "TOTALIZER", "PRINT", "PRINT TOTAL", "DATA LOG"}},
          {"cbkeyF4", {"BLOCKED", "TOTAL"}},
          {"CBProt1", {"None", "Continue", "On Demand", "Automatic", "Slave", "Printer"}},
          {"cbeth_prot", {"None", "Continue", "On Demand", "Automatic", "Slave", "Modbus TCP"}},
          {"CBAnaMode", {"NET", "GROSS", "PEAK"}},
          {"CBRate", {"12", "50", "100", "250"}}}},
        {6, 8,
         {{"GB_Moduli", false}, {"GB_PeakA", true}, {"GB_operator", true}, {"GB_Multirange", false},
          {"GB_screen", false}, {"Pan_ParC2", true}, {"GB_gravita", false}, {"GBmetric", false}, {"cbkeyF4", false}},
         {{"cbkeyB1", {"NO FUNCTION", "ZERO", "TARE", "DEL TARE", "PRINT", "DATA LOG", "DEL PEAK"}},
          {"cbkeyF1", {"BLOCKED", "ACTIVE"}},
          {"CBProt2", {"None", "Continue", "On Demand"}},
          {"cbcomd1", {"NET", "GROSS"}},
          {"CbFilter", {"MANUAL", "Filter 0", "Filter 1", "Filter 2", "Filter 3", "Filter 4", "Filter 5", "Filter 6",
                        "Filter 7", "Filter 8"}},
          {"CBRate", {"6.25"}}}},
        {7, 20,
         {{"GB_Moduli", true}, {"GB_PeakA", false}, {"GB_operator", false}, {"GB_password", false},
          {"GB_screen", true}, {"GB_Multirange", true}, {"Cb_ZeroAll", true}, {"Pan_ParC2", false}},
         {{"cbkeyB1", {"NO FUNCTION", "ZERO", "TARE", "DEL TARE", "PRINT", "START"}},
          {"cbkeyF1", {"BLOCKED", "CYCLES"}},
          {"cbkeyF4", {"BLOCKED", "RECIPE"}},
          {"CBProt1", {"None", "Continue", "Printer", "USB Log"}},
          {"CBProt2", {"None", "Continue", "Modbus RTU", "USB Log"}},
          {"CBAnaMode", {"NET", "GROSS"}}}},
    };
    for (const ProgramCase& c : cases) {
        SCOPED_TRACE(QStringLiteral("RBQ %1").arg(c.program).toStdString());
        // Started with no settings of its own, so the expectations rest on the program and
        // release.
        PagesWindowB w(c.program, c.release, {});
        ASSERT_TRUE(w.start());
        for (const auto& [name, shown] : c.shown) {
            QWidget* x = w.get(name);
            // Stops the test if the name is not on the window, before the pointer is used on the
            // next line.
            ASSERT_TRUE(x) << name;
            EXPECT_EQ(!x->isHidden(), shown) << name;
        }
        for (const auto& [name, list] : c.lists)
            EXPECT_EQ(w.items(name), list) << name;
        w.settle();
        // Filling the lists and hiding controls must not look like edits.
        EXPECT_EQ(w.writes(), 0);
    }
}

} // namespace
} // namespace qv

namespace qv {
namespace {

// Steps through four kinds of write on one connection. The write counts of the division part are
// absolute and assume that nothing was sent before it.
TEST(PagesB, DivisionGravityAddressAndClockWrites)
{
    PagesWindowB w(3, 10, kBase + QStringList {"CAL_G_CAL 980000"});
    ASSERT_TRUE(w.start());
    EXPECT_EQ(w.text("E_G_Cal"), "9.80000");

    auto* unit = w.get<QComboBox>("CBUnit");
    // 0.005 needs three decimals and a step of 5, against two decimals and a step of 1 at the
    // start.
    unit->setCurrentIndex(unit->findText("0.005"));
    ASSERT_TRUE(wait_until([&] { return w.value("CAL_DECIMAL1") == "3"; }, 10000));
    // No wait here: by the time the decimals are seen to be 3, the step has to be there as well.
    EXPECT_EQ(w.value("CAL_VALDIV1"), "5");
    EXPECT_EQ(w.text("Eportata_max"), "250.000");
    // The box is selected again below, so it must have been released after the change.
    EXPECT_TRUE(wait_until([&] { return unit->isEnabled(); }, 10000));
    w.settle();
    EXPECT_EQ(w.writes(), 2);
    // 250.0000 would be 2500000 counts: the box returns to 0.005, nothing written.
    {
        BoxAnswerer boxes;
        // The entry is refused while it is being selected: the message and the return to 0.005 are
        // both checked without waiting for the instrument.
        unit->setCurrentIndex(unit->findText("0.0001"));
        EXPECT_EQ(boxes.texts, QStringList {"Invalid number! :250.0000"});
    }
    EXPECT_EQ(unit->currentText(), "0.005");
    w.settle();
    EXPECT_EQ(w.writes(), 2);

    // Gravity is held to the earth's range.
    struct Case { const char* typed; const char* shown; const char* written; };
    // Values outside 9.77 to 9.84 are moved to the nearer limit and written with five decimals, so
    // 9.9 becomes 984000.
    for (const Case& c : {Case {"9.9", "9.84000", "984000"}, Case {"9.7", "9.77000", "977000"}}) {
        const int before = w.writes();
        w.leave("E_G_Cal", c.typed);
        EXPECT_EQ(w.text("E_G_Cal"), c.shown) << c.typed;
        ASSERT_TRUE(wait_until([&] { return w.writes() == before + 1; }, 10000)) << c.typed;
        EXPECT_EQ(w.value("CAL_G_CAL"), c.written) << c.typed;
    }

    // The RS485 address wraps at its limits.
    auto* addr = w.get<QLineEdit>("EAddress2");
    // 0 wraps to the top of the range, 32, and 40 wraps to 1. The text is corrected while typing,
    // before the field is left.
    for (const Case& c : {Case {"0", "32", "32"}, Case {"40", "1", "1"}}) {
        addr->setText(c.typed);
        EXPECT_EQ(addr->text(), c.shown) << c.typed;
        ASSERT_TRUE(wait_until([&] { return w.value("COM_ADDRESS") == c.written; }, 10000)) << c.typed;
    }

    // "Set" sends the PC's date and time and waits for the instrument;
    // the clock's store is the instrument's own business.
    w.get<QPushButton>("btdata")->click();
    const QDate today = QDate::currentDate();
    // Month times 256 plus the last two digits of the year: June 2025 would be 6 * 256 + 25 =
    // 1561.
    ASSERT_TRUE(wait_until([&] { return w.value("DATA_ANNO") == QString::number(today.month() * 256 + today.year() % 100); },
                           10000));
    // The button has to be usable again once the instrument has taken the values.
    EXPECT_TRUE(w.get("btdata")->isEnabled());
    // A clock write must not mark the configuration as changed, or the window would ask for a
    // store that this value does not need.
    EXPECT_FALSE(w.configurator->state.config_changed.load());
}

} // namespace
} // namespace qv

namespace qv {
namespace {

// Goes through the hardware entries in index order on one window, so controls shown for one entry
// must be hidden again by the next where its row says so.
TEST(PagesB, FieldbusLayoutsFollowTheHardware)
{
    PagesWindowB w(3, 10, {"CFG_FIELDBUS 0"});
    ASSERT_TRUE(w.start());
    // Expected page for one hardware index. With bauds at 0 the length of the baud list is left
    // unchecked.
    struct Layout {
        int index;
        int max_address;
        std::vector<const char*> shown, hidden;
        int bauds;
    };
    // The address limit changes with the fieldbus: 126 at index 1, 63 at index 3, 127 at index 4
    // and 32 for the others. GB_Profi is expected at index 1 and checked as hidden at index 2.
    const std::vector<Layout> layouts = {
        {0, 32, {"GBRS485"}, {"GBNET"}, 0},
        {1, 126, {"GBNET", "Echannel", "cbinput", "cbenable", "GB_Profi"}, {"GBRS485", "MEIP", "eporta", "CBBaudField", "cbeth_prot"}, 0},
        {2, 32, {"GBNET", "cbinput", "cbenable"}, {"GBRS485", "MEIP", "Echannel", "CBBaudField", "GB_Profi"}, 0},
        {3, 63, {"GBNET", "Echannel", "CBBaudField", "cbinput"}, {"GBRS485", "MEIP"}, 3},
        {4, 127, {"GBNET", "Echannel", "CBBaudField", "cbenable"}, {"GBRS485", "MEIP", "cbinput", "lboutputarea"}, 7},
        {5, 32, {"GBNET", "MEIP", "MESNET", "MEGATE", "eporta", "cbeth_prot", "GBRS485"}, {"Echannel", "cbinput", "cbenable", "CBBaudField"}, 0},
        {6, 32, {"GBNET", "MEIP", "MESNET", "cbinput", "cbenable"}, {"MEGATE", "eporta", "Echannel", "cbeth_prot"}, 0},
        {7, 32, {"GBNET", "cbinput", "cbenable"}, {"GBRS485", "MEIP", "Echannel"}, 0},
    };
    auto* hw = w.get<QComboBox>("cbhardware");
    for (const Layout& l : layouts) {
        SCOPED_TRACE(l.index);
        hw->setCurrentIndex(l.index);
        // Waiting for the instrument to hold the new index keeps the writes of successive rows
        // apart.
        ASSERT_TRUE(wait_until([&] { return w.value("CFG_FIELDBUS") == QString::number(l.index); }, 10000));
        EXPECT_EQ(w.pages().indirizzo_max(), l.max_address);
        // isHidden reports the control's own state, so it works even for a page that is not in
        // front.
        for (const char* n : l.shown)
            EXPECT_FALSE(w.get(n)->isHidden()) << n;
        for (const char* n : l.hidden)
            EXPECT_TRUE(w.get(n)->isHidden()) << n;
        if (l.bauds)
            EXPECT_EQ(w.get<QComboBox>("CBBaudField")->count(), l.bauds);
    }
    // The fieldbus address accepts what the fieldbus allows.
    hw->setCurrentIndex(4);
    w.get<QLineEdit>("Echannel")->setText("128");
    // One above the limit of 127 for index 4 wraps to 1, as on RS485 but with a different top.
    EXPECT_EQ(w.text("Echannel"), "1");
    ASSERT_TRUE(wait_until([&] { return w.value("COM_ADDRESS") == "1"; }, 10000));
}

} // namespace
} // namespace qv

namespace qv {
namespace {

// The pickers start from the PC's date and not from the instrument's clock, and merely showing
// that date must not set the clock.
TEST(PagesB, ClockPickersStartAtTheDateOfTodayAndForceWriteTheClock)
{
    // Taken before the window exists. Together with the date read afterwards it brackets the
    // picker's date, so the test still holds if midnight passes during the start.
    const QDate before = QDate::currentDate();
    // The clock values are 24 December 2024, 13:05:42, packed as high part times 256 plus low
    // part: 12 and 24, 13 and 24, 42 and 5.
    PagesWindowB w(3, 10, kBase + QStringList {"DATA_ANNO 3096", "DATA_GIORNO 3352", "DATA_MINUTI 10757"});
    ASSERT_TRUE(w.start());
    auto* date = w.get<QDateEdit>("Date_pick");
    auto* time = w.get<QTimeEdit>("Time_pick");
    ASSERT_TRUE(date && time);
    EXPECT_EQ(date->parentWidget(), w.get("Gb_Clock"));
    EXPECT_FALSE(w.get("Gb_Clock")->isHidden());
    EXPECT_GE(date->date(), before);
    EXPECT_LE(date->date(), QDate::currentDate());
    w.settle();
    EXPECT_EQ(w.writes(), 0);

    // Even the values the instrument already holds are sent: its clock runs
    // on. Leaving either picker sends all three.
    w.reread("DATA_ANNO", 155, "3096");
    w.reread("DATA_GIORNO", 156, "3352");
    w.reread("DATA_MINUTI", 157, "10757");
    // The waits below count to exactly 3 and 6, so they need to start from zero.
    ASSERT_EQ(w.writes(), 0);
    date->setDate(QDate(2024, 12, 24));
    time->setTime(QTime(13, 5, 42));
    // Setting a picker from code does not emit this signal. Here the date picker raises it and
    // further down the time picker does, which covers both ways of sending the three values.
    emit date->editingFinished();
    ASSERT_TRUE(wait_until([&] { return w.writes() == 3; }, 10000));
    EXPECT_EQ(w.value("DATA_ANNO"), "3096");
    EXPECT_EQ(w.value("DATA_GIORNO"), "3352");
    EXPECT_EQ(w.value("DATA_MINUTI"), "10757");

    // New Year's Eve of 2009: a year's last two digits below ten.
    date->setDate(QDate(2009, 12, 31));
    time->setTime(QTime(23, 59, 0));
    emit time->editingFinished();
    ASSERT_TRUE(wait_until([&] { return w.writes() == 6; }, 10000));
    // Year 2009 goes out as 9, giving 12 * 256 + 9 = 3081. Hour 23 with day 31 gives 5919, and
    // second 0 with minute 59 leaves a plain 59.
    EXPECT_EQ(w.value("DATA_ANNO"), QString::number(12 * 256 + 9));
    EXPECT_EQ(w.value("DATA_GIORNO"), QString::number(23 * 256 + 31));
    EXPECT_EQ(w.value("DATA_MINUTI"), "59");
}

// Expected look of the logger group. The first member labels failure messages and is not compared,
// so it may be a word instead of a reading; type is an index into the list.
struct LoggerState {
    const char* value;
    bool on;
    int type;
    bool interval_shown;
};

// Checks the parts that have to move together: the group's box, the type, the enabled controls and
// the interval, which is shown for a running logger of type index 1.
void expect_logger(PagesWindowB& w, const LoggerState& s)
{
    SCOPED_TRACE(s.value);
    EXPECT_EQ(w.get<QGroupBox>("GB_DLKRV")->isChecked(), s.on);
    EXPECT_EQ(w.get<QComboBox>("cblogtype")->currentIndex(), s.type);
    for (const char* n : {"cblogtype", "cblogtrigger", "btSave"})
        EXPECT_EQ(w.get(n)->isEnabled(), s.on) << n;
    EXPECT_EQ(!w.get("cbloginterval")->isHidden(), s.interval_shown);
}

TEST(PagesB, DataLoggerShowsTheInstrumentsStateAndWritesTheTechniciansChoice)
{
    // Starts with the logger off while trigger and interval hold values, to see that both boxes
    // are filled even though the group is greyed.
    PagesWindowB w(3, 10, kBase + QStringList {"FUN_DATALOGGER 0", "FUN_LOGTRIGGER 5", "FUN_LOGFREQ 2"});
    ASSERT_TRUE(w.start());
    expect_logger(w, {"0", false, 0, false});
    EXPECT_EQ(w.get("GB_DLKRV")->parentWidget(), w.configurator->form->page(12));
    EXPECT_EQ(w.get<QComboBox>("cblogtrigger")->currentText(), "OUT 5");
    EXPECT_EQ(w.get<QComboBox>("cbloginterval")->currentText(), "1 Minute");
    for (const LoggerState& s : {LoggerState {"2", true, 1, true}, LoggerState {"1", true, 0, false},
                                 LoggerState {"0", false, 0, false}}) {
        // Readings 2 and 1 appear as type index 1 and 0; 0 switches the group off and also returns
        // the type to index 0.
        w.reread("FUN_DATALOGGER", 108, s.value);
        expect_logger(w, s);
    }
    EXPECT_EQ(w.writes(), 0);

    auto* group = w.get<QGroupBox>("GB_DLKRV");
    group->setChecked(true);
    ASSERT_TRUE(wait_until([&] { return w.value("FUN_DATALOGGER") == "1"; }, 10000));
    expect_logger(w, {"ticked", true, 0, false});
    // The type sends its index plus one, so index 1 becomes 2. The interval a few lines on sends
    // its index unchanged.
    w.get<QComboBox>("cblogtype")->setCurrentIndex(1);
    ASSERT_TRUE(wait_until([&] { return w.value("FUN_DATALOGGER") == "2"; }, 10000));
    EXPECT_FALSE(w.get("cbloginterval")->isHidden());
    w.get<QComboBox>("cbloginterval")->setCurrentIndex(9);
    ASSERT_TRUE(wait_until([&] { return w.value("FUN_LOGFREQ") == "9"; }, 10000));
    group->setChecked(false);
    ASSERT_TRUE(wait_until([&] { return w.value("FUN_DATALOGGER") == "0"; }, 10000));
    // Cleared by hand, the group keeps its type at index 1; a reading of 0 would have reset it.
    expect_logger(w, {"cleared", false, 1, false});
    w.settle();
    // One write each for ticking the box, the type, the interval and clearing the box. Ticking
    // also shows type index 0, which must not add a fifth.
    EXPECT_EQ(w.writes(), 4);
}

// Each Send button looks at the fields of its own channel panel, so a pending edit in the other
// panel has to stay pending.
TEST(PagesB, EachChannelsSendWritesOnlyItsOwnTypedChange)
{
    PagesWindowB w(6, 8, kBase + QStringList {"CAL_CAPAC2 1200", "CAL_DECIMAL2 1", "CAL_VALDIV2 2",
                                              "PAR_STABILITY2 2", "PAR_AUTOZERO1 15"});
    ASSERT_TRUE(w.start());
    auto* send_a = w.get<QPushButton>("btsend02A");
    auto* send_b = w.get<QPushButton>("btsend02B");
    ASSERT_TRUE(send_a && send_b);
    // The parent panel is part of the check because the two panels stand for the two channels.
    EXPECT_EQ(send_a->parentWidget(), w.get("Pan_ParC1"));
    EXPECT_EQ(send_b->parentWidget(), w.get("Pan_ParC2"));
    // With no text changed, neither button has anything to send.
    send_a->click();
    send_b->click();
    w.settle();
    EXPECT_EQ(w.writes(), 0);

    // Typed in channel 2 but not left: channel 1's Send does not take it.
    w.get<QLineEdit>("EstabB")->setText("6");
    send_a->click();
    w.settle();
    EXPECT_EQ(w.writes(), 0);
    send_b->click();
    ASSERT_TRUE(wait_until([&] { return w.value("PAR_STABILITY2") == "6"; }, 10000));
    // The edit has been sent by now, so another click must not repeat it.
    send_b->click();
    w.settle();
    EXPECT_EQ(w.writes(), 1);

    // A weight is reformatted with its channel's decimals before it goes.
    w.get<QLineEdit>("EAutozeroA")->setText("0.3");
    send_a->click();
    // Channel 1 has two decimals, so 0.3 becomes 0.30 and goes out as 30. With channel 2's single
    // decimal it would have been 3.
    ASSERT_TRUE(wait_until([&] { return w.value("PAR_AUTOZERO1") == "30"; }, 10000));
    EXPECT_EQ(w.text("EAutozeroA"), "0.30");
    w.settle();
    // One write for each channel over the whole test.
    EXPECT_EQ(w.writes(), 2);
    EXPECT_EQ(w.value("PAR_STABILITY1"), "3");
}

// The two range fields show weights but hold counts, so whether something changed has to be
// decided on the count.
TEST(PagesB, RangeWeightsWriteTheirCountsWhenLeft)
{
    PagesWindowB w(3, 10, kBase + QStringList {"CAL_RANGE1 5000", "CAL_RANGE2 10000"});
    ASSERT_TRUE(w.start());
    EXPECT_EQ(w.text("lb_range1"), "50.00");
    // 50 and the shown 50.00 are the same 5000 counts. The texts differ, but nothing may be
    // written.
    w.leave("lb_range1", "50");
    w.settle();
    EXPECT_EQ(w.writes(), 0);
    // Completed to 120.50 on leaving and sent as 12050 in place of the 10000 set at the start.
    w.leave("lb_range2", "120.5");
    EXPECT_EQ(w.text("lb_range2"), "120.50");
    ASSERT_TRUE(wait_until([&] { return w.value("CAL_RANGE2") == "12050"; }, 10000));
    w.settle();
    EXPECT_EQ(w.writes(), 1);
}

} // namespace
} // namespace qv
