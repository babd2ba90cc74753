// Build A's parameter pages against the simulated instrument: what a
// connection shows, what an edit writes (once, and only what changed), the
// checks that refuse a value, the division change, and what each model shows.

#include "gui/pages_window.h"

#include "engine/simulated_instrument.h"
#include "link/engine.h"
#include "shell/app/data_form.h"
#include "shell/window/main_window.h"
#include "shell/pages/a/pages_a.h"
#include "shell/window/status_line.h"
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

// Fixes the build to A and leaves family, program, release and starting settings to the test.
// Inside this namespace the plain name PagesWindow means this class, and the shared window it
// extends has to be written test::PagesWindow.
class PagesWindow : public test::PagesWindow {
public:
    PagesWindow(const char* family, int program, int release, const QStringList& settings)
        : test::PagesWindow(Build::A, family, program, release, settings)
    {
    }
    // Dereferences the page object without a null check, so the tests call it after start() has
    // been asserted.
    ParameterPages& pages() { return *configurator->data->pages(); }
};

// Settings are "NAME value" strings in raw counts. 25000 with 2 decimals and step 1 is a capacity
// of 250.00 in steps of 0.01. Tests append their own settings to this list, so a changed value
// here moves the expected texts in several of them.
const QStringList kBase = {"CAL_CAPAC 25000", "CAL_DECIMAL 2", "CAL_VALDIV 1", "COM_IPADDR1 192", "COM_IPADDR2 168",
                           "COM_IPADDR3 0",   "COM_IPADDR4 200", "PAR_STABILITY 3", "G_CAL 980000"};

// Reads the window straight after start() and counts writes at the end, so that filling a control
// which then fires its own change handler would show up as a write.
TEST(PagesA, ConnectionShowsTheInstrumentsValuesAndWritesNothing)
{
    // The signal values are chosen for easy arithmetic: 2000000 lies midway between the zero point
    // 1000000 and the full-scale point 3000000. FUN_KEYLOCK 10 is binary 1010, which the loop over
    // the four boxes below unpacks.
    PagesWindow w("KRV", 1, 6, kBase + QStringList {"CFG_PUNTIZERO 1000000", "CFG_PUNTIFS 3000000",
                                                    "CAL_ZERO_LINEAR 1000000", "CAL_X_LINEAR1 2000000",
                                                    "CAL_X_LINEAR2 0", "FUN_KEYLOCK 10"});
    ASSERT_TRUE(w.start());
    // Every control the build's bindings name is on the window.
    EXPECT_EQ(w.missing_bound_controls(), QStringList {});
    // No two controls of the window share a name by accident.
    EXPECT_EQ(w.configurator->form->widgets().duplicates(), QStringList {});
    // The raw 25000 is divided by 100 because CAL_DECIMAL is 2, and the trailing zeros are kept.
    // The same count has to appear on both capacity fields.
    EXPECT_EQ(w.text("Eportata_max"), "250.00");
    EXPECT_EQ(w.text("Eportata_maxA"), "250.00");
    EXPECT_EQ(w.get<QComboBox>("CBUnit")->currentText(), "0.01");
    EXPECT_EQ(w.text("MEIP"), "192.168.0.200");
    EXPECT_EQ(w.text("Estab"), "3");
    EXPECT_EQ(w.text("E_G_Cal"), "9.80000");
    // Halfway between the factory points is 1 mV/V; a raw 0 is the zero.
    EXPECT_EQ(w.text("e_sig1"), "1.0000");
    EXPECT_EQ(w.text("e_sig1A"), "1.0000");
    EXPECT_EQ(w.text("e_sig0"), "0.0000");
    EXPECT_EQ(w.text("e_sig2"), "0.0000");
    // Box 1 carries the highest bit: the weights are 8, 4, 2 and 1. The value 10 is 8 + 2, so
    // boxes 1 and 3 are ticked.
    const bool boxes[] = {true, false, true, false};
    for (int k = 0; k < 4; ++k)
        EXPECT_EQ(w.get<QCheckBox>(QStringLiteral("Cblockt%1").arg(k + 1).toLatin1().constData())->isChecked(), boxes[k]) << k;
    // Settling before the count gives a stray write time to arrive; counting at once could miss
    // it.
    w.settle();
    EXPECT_EQ(w.writes(), 0);
    // The status comes from the worker, queued: it may land after the link is idle.
    EXPECT_TRUE(test::wait_until([&] { return w.configurator->form->SB1->text(1) == "Data saved successfully"; }, 10000))
        << w.configurator->form->SB1->text(1).toStdString();
}

// Follows one connection through a run of edits, so the write count is cumulative and later steps
// depend on earlier ones. PAR_STABILITY stays 4 from the first edit to the final refill.
TEST(PagesA, AnEditWritesOnceAndOnlyWhatChanged)
{
    PagesWindow w("KRV", 1, 6, kBase);
    ASSERT_TRUE(w.start());
    // Leaving a field whose text still equals the instrument's value must not cause a write.
    w.leave("Estab", "3");
    w.settle();
    EXPECT_EQ(w.writes(), 0);

    w.leave("Estab", "4");
    ASSERT_TRUE(wait_until([&] { return w.writes() == 1; }, 10000));
    // The same text again, now that the instrument holds 4: the page must compare with the value
    // just written, not with the 3 read at connection.
    w.leave("Estab", "4");
    w.settle();
    EXPECT_EQ(w.writes(), 1);
    EXPECT_EQ(w.value("PAR_STABILITY"), "4");
    ASSERT_TRUE(wait_until([&] { return w.configurator->form->SB1->text(1) == "Some data are not saved! (Click Here)"; }, 10000));
    // A click on the hint stores; the value then survives a power cycle.
    emit w.configurator->form->SB1->clicked(1);
    ASSERT_TRUE(wait_until([&] { return w.configurator->form->SB1->text(1) == "Data saved successfully"; }, 10000));
    // Has to come after the status reports the data as saved, because the next line checks that
    // the stored value outlives the restart.
    w.sim->control("power-cycle");
    EXPECT_EQ(w.value("PAR_STABILITY"), "4");

    // Only the changed byte of the address goes out.
    w.leave("MEIP", "192.168.0.201");
    ASSERT_TRUE(wait_until([&] { return w.writes() == 2; }, 10000));
    w.settle();
    EXPECT_EQ(w.writes(), 2);
    EXPECT_EQ(w.value("COM_IPADDR4"), "201");
    EXPECT_EQ(w.value("COM_IPADDR3"), "0");

    // Gravity is held to the earth's range; 0 means not used.
    struct Case { const char* typed; const char* shown; const char* written; };
    // Gravity has five decimals, so 9.80665 is sent as 980665. 9.9 is pulled down to 9.84 and 9.7
    // up to 9.77, while 0 passes unclamped. Successive values differ, starting from 980000 in
    // kBase; a repeated value would write nothing and the wait for one more write would time out.
    for (const Case& c : {Case {"9.9", "9.84000", "984000"}, Case {"9.7", "9.77000", "977000"},
                          Case {"9.80665", "9.80665", "980665"}, Case {"0", "0.00000", "0"}}) {
        const int before = w.writes();
        w.leave("E_G_Cal", c.typed);
        // The corrected text is checked without waiting, so the clamp has to happen while the
        // field is being left, before the instrument answers.
        EXPECT_EQ(w.text("E_G_Cal"), c.shown) << c.typed;
        ASSERT_TRUE(wait_until([&] { return w.writes() == before + 1; }, 10000)) << c.typed;
        EXPECT_EQ(w.value("G_CAL"), c.written) << c.typed;
    }

    // Not a number (a comma is no thousands separator): refused with the message, nothing written.
    const int before = w.writes();
    for (const char* typed : {"abc", "1,500"}) {
        // A new answerer for each text, so the list compared below holds the boxes of this one
        // refusal: exactly one message is expected.
        BoxAnswerer boxes;
        w.leave("Estab", typed);
        EXPECT_EQ(boxes.texts, QStringList {"Invalid number!"}) << typed;
    }
    w.settle();
    EXPECT_EQ(w.writes(), before);
    QFile log(w.folder.file("logfile.txt"));
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    // The refusal also has to leave a trace in the log file, under the name of the routine that
    // rejected the number.
    EXPECT_TRUE(log.readAll().contains("Errore: aggiorna_valore - numero non valido("));

    // Refilling every page restores what the instrument holds, and writes nothing.
    w.get<QLineEdit>("Estab")->setText("9");
    // setText alone does not leave the field, so these two texts are unsent edits that the refill
    // has to throw away.
    w.get<QLineEdit>("MEIP")->setText("1.2.3.4");
    w.pages().aggiorna_pagine();
    EXPECT_EQ(w.text("Estab"), "4");
    EXPECT_EQ(w.text("MEIP"), "192.168.0.201");
    EXPECT_EQ(w.text("Eportata_max"), "250.00");
    w.settle();
    // Still compared with the count taken before the refused texts, so it covers the refusals and
    // the refill together.
    EXPECT_EQ(w.writes(), before);
}

// Covers two checks that depend on the decimals in force: changing the division rescales the shown
// capacity, and the same typed weight becomes a different count afterwards.
TEST(PagesA, DivisionChangeWritesAndATooLargeCapacityTakesItBack)
{
    PagesWindow w("KRV", 1, 6, kBase + QStringList {"IO_OUTHYST1 500"});
    ASSERT_TRUE(w.start());
    auto* unit = w.get<QComboBox>("CBUnit");
    // Picking the entry by its text keeps the test independent of the list's order. 0.005 means
    // three decimals and a step of 5, so both parameters change from 2 and 1.
    unit->setCurrentIndex(unit->findText("0.005"));
    ASSERT_TRUE(wait_until([&] { return w.value("CAL_DECIMAL") == "3"; }, 10000));
    // Read without a wait once the decimals have arrived, so the step has to reach the instrument
    // no later than the decimals do.
    EXPECT_EQ(w.value("CAL_VALDIV"), "5");
    // The weight stays 250 and gains a decimal. Treating the old count 25000 as if it had three
    // decimals would show 25.000 instead.
    EXPECT_EQ(w.text("Eportata_max"), "250.000");
    EXPECT_EQ(w.pages().divisione(0), 5);
    // The box must be usable again when the change is done; the next step selects from it.
    EXPECT_TRUE(wait_until([&] { return unit->isEnabled(); }, 10000));
    w.settle();
    const int after_change = w.writes();
    // Decimals and step account for both writes, so the capacity is not sent as a write of its
    // own. The count then serves as the baseline for the two refusals below.
    EXPECT_EQ(after_change, 2);

    // 250.0000 would be 2500000 counts: the box returns to 0.005.
    {
        BoxAnswerer boxes;
        // Four decimals would be needed here. The message names the offending value in its new
        // form, and the box is put back before setCurrentIndex returns, since the checks below do
        // not wait.
        unit->setCurrentIndex(unit->findText("0.0001"));
        EXPECT_EQ(boxes.texts, QStringList {"Invalid number! :250.0000"});
    }
    EXPECT_EQ(unit->currentText(), "0.005");
    EXPECT_EQ(w.text("Eportata_max"), "250.000");

    // At three decimals 70 is 70000 counts, over what a hysteresis holds.
    {
        BoxAnswerer boxes;
        // The new decimals decide this one: with two decimals 70 would have been 7000 counts.
        w.leave("EHys1", "70");
        EXPECT_EQ(boxes.texts, QStringList {"Invalid number! :70.000"});
    }
    w.settle();
    EXPECT_EQ(w.writes(), after_change);
    EXPECT_EQ(w.value("IO_OUTHYST1"), "500");
}

// An address outside 1 to 32 is not refused but replaced: 0 goes to the top of the range, and a
// number above the top goes to 1.
TEST(PagesA, RS485AddressWrapsAtItsLimits)
{
    PagesWindow w("KRV", 1, 6, kBase);
    ASSERT_TRUE(w.start());
    // Index 0 is RS485, and the limit of 32 checked next belongs to that choice. Another hardware
    // entry can carry another limit.
    ASSERT_EQ(w.get<QComboBox>("cbhardware")->currentIndex(), 0);
    EXPECT_EQ(w.pages().indirizzo_max(), 32);
    auto* addr = w.get<QLineEdit>("EAddress2");
    struct Case { const char* typed; const char* result; };
    for (const Case& c : {Case {"0", "32"}, Case {"40", "1"}, Case {"7", "7"}}) {
        // Typing alone is enough here, with no leaving of the field: the handler corrects the text
        // at once, copies it to Eaddress and sends it.
        addr->setText(c.typed);
        EXPECT_EQ(addr->text(), c.result) << c.typed;
        EXPECT_EQ(w.text("Eaddress"), c.result) << c.typed;
        ASSERT_TRUE(wait_until([&] { return w.value("COM_ADDRESS") == c.result; }, 10000)) << c.typed;
    }
    // The fieldbus address field is detached on RS485.
    const int before = w.writes();
    // 9 is within the range, so a handler still attached to this field would write it and the
    // count would rise.
    w.get<QLineEdit>("Echannel")->setText("9");
    w.settle();
    EXPECT_EQ(w.writes(), before);
}

// Division and decimals arrive as two separate readings, yet together they select one entry of the
// step list. The test feeds them one after the other to see what the box shows for ordinary and
// odd pairs.
TEST(PagesA, SingleReadsApplyTheEdgeValues)
{
    PagesWindow w("KRV", 1, 12, kBase);
    ASSERT_TRUE(w.start());
    auto* unit = w.get<QComboBox>("CBUnit");
    // A step the instrument does not have leaves the step as it was.
    w.reread("CAL_VALDIV", 12, "3");
    // The pair now reads step 3 with 2 decimals, 0.03, which the list does not offer, so the
    // earlier 0.01 has to stay selected.
    w.reread("CAL_DECIMAL", 14, "2");
    EXPECT_EQ(unit->currentText(), "0.01");
    struct Case { const char* valdiv; const char* decimal; const char* step; };
    // The shown step is valdiv divided by ten to the power of decimal. 5 with 3 decimals and 50
    // with 4 both come to 0.005, so two different pairs must land on the same entry; 50 with 0
    // decimals is a plain 50.
    for (const Case& c : {Case {"5", "3", "0.005"}, Case {"50", "4", "0.005"}, Case {"50", "0", "50"}, Case {"1", "4", "0.0001"}}) {
        w.reread("CAL_VALDIV", 12, c.valdiv);
        w.reread("CAL_DECIMAL", 14, c.decimal);
        EXPECT_EQ(unit->currentText(), c.step) << c.valdiv << " " << c.decimal;
        EXPECT_EQ(w.get<QComboBox>("CBUnitA")->currentText(), c.step);
    }
    // A page size that is not in the list leaves the box empty.
    w.reread("COM_INPAGEBUS", 114, "48");
    EXPECT_EQ(w.get<QComboBox>("cbinput")->currentIndex(), -1);
    EXPECT_EQ(w.get<QComboBox>("cbinput")->currentText(), "");
    // A listed size after an unlisted one checks that the box recovers from having no selection.
    w.reread("COM_INPAGEBUS", 114, "96");
    EXPECT_EQ(w.get<QComboBox>("cbinput")->currentText(), "96");
    EXPECT_EQ(w.writes(), 0);
}

// Joins two subjects on one connection: the clock, which goes out even when unchanged, and the
// communication page, which rearranges itself for each hardware choice.
TEST(PagesA, ClockIsForceWrittenAndFieldbusLayoutsFollowTheHardware)
{
    // The three clock values pack two numbers each, high part times 256 plus low part. 3096 is 12
    // * 256 + 24, month and year; 3352 is 13 * 256 + 24, hour and day; 10757 is 42 * 256 + 5,
    // second and minute. They match the date and time picked below.
    PagesWindow w("KRV", 1, 12, kBase + QStringList {"DATA_ANNO 3096", "DATA_GIORNO 3352", "DATA_MINUTI 10757"});
    ASSERT_TRUE(w.start());
    // Even the values the instrument already holds are sent: its clock runs on.
    w.reread("DATA_ANNO", 174, "3096");
    w.reread("DATA_GIORNO", 175, "3352");
    w.reread("DATA_MINUTI", 176, "10757");
    // An assertion, because the wait below counts to exactly three from zero; a write caused by
    // the readings would spoil it.
    ASSERT_EQ(w.writes(), 0);
    w.get<QDateEdit>("Date_pick")->setDate(QDate(2024, 12, 24));
    w.get<QTimeEdit>("Time_pick")->setTime(QTime(13, 5, 42));
    // Setting a date or time from code does not emit editingFinished, so the signal is raised by
    // hand. One signal from the time picker sends the date values too.
    emit w.get<QTimeEdit>("Time_pick")->editingFinished();
    ASSERT_TRUE(wait_until([&] { return w.writes() == 3; }, 10000));
    EXPECT_EQ(w.value("DATA_ANNO"), "3096");
    EXPECT_EQ(w.value("DATA_GIORNO"), "3352");
    EXPECT_EQ(w.value("DATA_MINUTI"), "10757");

    // What the page must look like for one hardware index. A bauds of 0 means the baud list is not
    // checked for that row, not that it is empty.
    struct Layout {
        int index;
        int max_address;
        std::vector<const char*> shown, hidden;
        int bauds;
    };
    // The rows follow the index order of cbhardware. The hidden lists matter as much as the shown
    // ones: a control left over from the previous row would be caught there. Row 5 is the one that
    // shows GBNET and GBRS485 together.
    const std::vector<Layout> layouts = {
        {0, 32, {"GBRS485"}, {"GBNET"}, 0},
        {1, 126, {"GBNET", "Echannel", "ud1", "cbinput", "cbenable"}, {"GBRS485", "MEIP", "eporta", "CBBaudField", "cbeth_prot"}, 0},
        {2, 32, {"GBNET", "cbinput", "cbenable"}, {"GBRS485", "MEIP", "Echannel", "CBBaudField"}, 0},
        {3, 63, {"GBNET", "Echannel", "CBBaudField", "cbinput"}, {"GBRS485", "MEIP"}, 3},
        {4, 127, {"GBNET", "Echannel", "CBBaudField", "cbenable"}, {"GBRS485", "MEIP", "cbinput", "lboutputarea"}, 7},
        {5, 32, {"GBNET", "MEIP", "MESNET", "MEGATE", "eporta", "cbeth_prot", "cbeth_mode", "GBRS485"}, {"Echannel", "cbinput", "cbenable", "CBBaudField"}, 0},
        {6, 32, {"GBNET", "MEIP", "MESNET", "cbinput", "cbenable"}, {"MEGATE", "eporta", "Echannel", "cbeth_prot"}, 0},
        {7, 32, {"GBNET", "cbinput", "cbenable"}, {"GBRS485", "MEIP", "Echannel", "cbeth_mode"}, 0},
    };
    auto* hw = w.get<QComboBox>("cbhardware");
    for (const Layout& l : layouts) {
        SCOPED_TRACE(l.index);
        hw->setCurrentIndex(l.index);
        // Checked straight after the index change, so the limit and the layout have to be switched
        // inside the selection handler.
        EXPECT_EQ(w.pages().indirizzo_max(), l.max_address);
        // isHidden looks at the control's own state. isVisible would also be false for a control
        // on a page that is not in front, and would fail here for the wrong reason.
        for (const char* n : l.shown)
            EXPECT_FALSE(w.get(n)->isHidden()) << n;
        for (const char* n : l.hidden)
            EXPECT_TRUE(w.get(n)->isHidden()) << n;
        if (l.bauds)
            EXPECT_EQ(w.get<QComboBox>("CBBaudField")->count(), l.bauds);
        EXPECT_EQ(w.pages().fieldbus_name(), hw->itemText(l.index));
    }
    // The fieldbus address accepts what the fieldbus allows.
    hw->setCurrentIndex(4);
    // 127 is the top of the range for index 4 and must be kept; 128 on the next line is one above
    // it and wraps to 1.
    w.get<QLineEdit>("Echannel")->setText("127");
    EXPECT_EQ(w.text("Echannel"), "127");
    w.get<QLineEdit>("Echannel")->setText("128");
    EXPECT_EQ(w.text("Echannel"), "1");
    // The fieldbus address lands in COM_ADDRESS, the same parameter the RS485 address uses.
    ASSERT_TRUE(wait_until([&] { return w.value("COM_ADDRESS") == "1"; }, 10000));
}

TEST(PagesA, TwoChannelsKeepTheirOwnDecimalsAndBoxesWriteTheirMasks)
{
    // Channel 2 differs from channel 1 on purpose: 1200 with 1 decimal is 120.0, step 2 is 0.2 and
    // a hysteresis of 15 is 1.5. With channel 1's two decimals they would read 12.00, 0.02 and
    // 0.15.
    PagesWindow w("KRV", 8, 10, kBase + QStringList {"CAL_CAPAC2 1200", "CAL_DECIMAL2 1", "CAL_VALDIV2 2",
                                                    "IO_OUTHYST2 15", "FUN_STANDBY 30", "FUN_KEYLOCK 0"});
    ASSERT_TRUE(w.start());
    EXPECT_EQ(w.text("Eportata_maxA"), "250.00");
    EXPECT_EQ(w.text("Eportata_maxB"), "120.0");
    EXPECT_EQ(w.get<QComboBox>("CBUnitB")->currentText(), "0.2");
    EXPECT_EQ(w.text("EHys2"), "1.5");
    // The channel argument counts from 0, so 1 asks for channel 2.
    EXPECT_EQ(w.pages().divisione(1), 2);

    // Same decimals, another step: only the step is written.
    w.get<QComboBox>("CBUnitB")->setCurrentIndex(w.get<QComboBox>("CBUnitB")->findText("0.5"));
    ASSERT_TRUE(wait_until([&] { return w.value("CAL_VALDIV2") == "5"; }, 10000));
    w.settle();
    EXPECT_EQ(w.writes(), 1);
    // Channel 1's step must not be touched by a choice made in channel 2's box.
    EXPECT_EQ(w.value("CAL_VALDIV"), "1");
    EXPECT_EQ(w.text("Eportata_maxB"), "120.0");

    // A key-lock box sends the mask of all four.
    w.get<QCheckBox>("Cblockt2")->setChecked(true);
    ASSERT_TRUE(wait_until([&] { return w.value("FUN_KEYLOCK") == "4"; }, 10000));
    // Box 2 is still ticked, so the mask is 4 + 1 = 5. Sending the changed box alone would give 1
    // and unlock box 2.
    w.get<QCheckBox>("Cblockt4")->setChecked(true);
    ASSERT_TRUE(wait_until([&] { return w.value("FUN_KEYLOCK") == "5"; }, 10000));

    // The standby box sends 0 when cleared and the field's value when ticked.
    auto* standby = w.get<QCheckBox>("Cbstandby");
    EXPECT_TRUE(standby->isChecked());
    EXPECT_EQ(w.text("estandby"), "30");
    // Clearing disables the field but leaves its text of 30 in place; that text is what ticking
    // the box again sends.
    standby->setChecked(false);
    ASSERT_TRUE(wait_until([&] { return w.value("FUN_STANDBY") == "0"; }, 10000));
    EXPECT_FALSE(w.get("estandby")->isEnabled());
    standby->setChecked(true);
    ASSERT_TRUE(wait_until([&] { return w.value("FUN_STANDBY") == "30"; }, 10000));
}

// One model and what its window must offer. Controls not listed are not checked, but a listed
// combo box must match in full, order included.
struct ModelCase {
    const char* family;
    int program;
    int release;
    QStringList settings;
    std::vector<std::pair<const char*, bool>> shown; // control, shown
    std::vector<std::pair<const char*, QStringList>> lists;
};

TEST(PagesA, EachModelShowsWhatItHas)
{
    // These settings are used without kBase. The program decides much of the content: the same
    // CbFunz1 box holds zero and tare commands for two cells in program 8, and start and tare
    // commands in program 14.
    const std::vector<ModelCase> cases = {
        {"KRV", 8, 10, {"CAL_CAPAC2 1200", "CAL_DECIMAL2 1", "CAL_VALDIV2 2"},
         {{"GB_WeightPar_ch2", true}, {"GB_gravita", false}, {"GBmetric", false}, {"GB_Peak", false}, {"GBOutput", true}},
         {{"CbFunz1", {"Zero cell 1", "Tare cell 1", "Clear tare cell 1", "Zero cell 2", "Tare cell 2", "Clear tare cell 2"}},
          {"CBProt2", {"None", "Continue", "Modbus RTU"}},
          {"CBMode1", {"Net", "Gross"}}}},
        {"KRV", 14, 10, {},
         {{"GB_Dosage", true}, {"E_Zero_Time", true}, {"GBOutput", false}, {"cb_zeroall", false}, {"Epeso5", false},
          {"GB_WeightPar_ch2", false}},
         {{"CbFunz1", {"Start", "Net-Gross", "Delete Tare", "Tare"}},
          {"CbFunz2", {"Stop"}},
          {"CBProt1", {"None", "Continue", "On Demand", "Automatic", "Slave", "Printer", "Rip"}},
          {"cbcomd1", {"Net", "Gross"}},
          {"CBMode", {"Net", "Gross"}}}},
        {"KRV", 12, 10, {"CFG_FIELDBUS 1", "COPY_FIELDBUS 1"},
         {{"CB_Byte_Mode", true}, {"GBNET", true}, {"GBRS485", false}, {"Echannel", true}, {"MEIP", false},
          {"GB_Dosage", false}, {"GBkey", true}},
         {{"CBMode1", {"Net", "Gross", "Peak", "Process"}},
          {"cbcomd1", {"Net", "Gross", "Peak"}}}},
        {"626", 1, 6, {"CFG_FIELDBUS 5", "COPY_FIELDBUS 5"},
         {{"GBkey", false}, {"Img_6261", true}, {"Img_key1", false}, {"GB_Led", true}, {"cb_zeroall", true},
          {"MEIP", true}, {"cbeth_mode", false}, {"GBRS485", false}, {"cb_fieldbus", true}},
         {{"CBMode", {"Net", "Gross", "Peak", "Hold"}}}},
        {"410", 5, 10, {},
         {{"GBkey", false}, {"Img_key1", true}, {"Img_6261", false}, {"GB_Led", false}, {"cb_zeroall", true},
          {"cb_fieldbus", false}, {"lb_fieldbus", false}},
         {{"CBMode", {"Net", "Gross", "Peak", "Hold"}}}},
    };
    for (const ModelCase& c : cases) {
        SCOPED_TRACE(QStringLiteral("%1 %2").arg(c.family).arg(c.program).toStdString());
        // A new window and instrument for each model, so nothing hidden or filled for one case
        // carries over to the next.
        PagesWindow w(c.family, c.program, c.release, c.settings);
        ASSERT_TRUE(w.start());
        for (const auto& [name, shown] : c.shown) {
            QWidget* x = w.get(name);
            ASSERT_TRUE(x) << name;
            EXPECT_EQ(!x->isHidden(), shown) << name;
        }
        for (const auto& [name, list] : c.lists) {
            auto* box = w.get<QComboBox>(name);
            QStringList items;
            for (int i = 0; i < box->count(); ++i)
                items << box->itemText(i);
            EXPECT_EQ(items, list) << name;
        }
        if (c.program == 8) {
            EXPECT_EQ(w.text("Eportata_maxB"), "120.0");
            EXPECT_EQ(w.get<QComboBox>("CBUnitB")->currentText(), "0.2");
        }
        // This case connects with fieldbus 1 already set, so the limit of 126 must come from the
        // connection itself and not from a choice in the hardware box.
        if (c.program == 12)
            EXPECT_EQ(w.pages().indirizzo_max(), 126);
        w.settle();
        EXPECT_EQ(w.writes(), 0);
    }
}

} // namespace
} // namespace qv

namespace qv {
namespace {

// What the logger page shows for each value the instrument reports.
struct LoggerState {
    // Used as a label in failure messages and not compared, which is why the calls further down
    // can pass words such as "cleared".
    const char* value;
    bool on;
    // Index in the type list, one less than the instrument's value for a running logger: 2 is
    // shown as index 1.
    int type;
    bool interval_shown;
};

// Checks the whole group in one go, as the box, the type, the enabled state and the interval's
// visibility have to change together.
void expect_logger(PagesWindow& w, const LoggerState& s)
{
    SCOPED_TRACE(s.value);
    EXPECT_EQ(w.get<QGroupBox>("GB_DLKRV")->isChecked(), s.on);
    EXPECT_EQ(w.get<QComboBox>("cblogtype")->currentIndex(), s.type);
    for (const char* n : {"cblogtype", "cblogtrigger", "btSave"})
        EXPECT_EQ(w.get(n)->isEnabled(), s.on) << n;
    EXPECT_EQ(!w.get("cbloginterval")->isHidden(), s.interval_shown);
    EXPECT_EQ(!w.get("lbloginterval")->isHidden(), s.interval_shown);
}

// The first half feeds readings and expects no write; the second half acts as the technician and
// counts the writes.
TEST(PagesA, DataLoggerShowsTheInstrumentsStateAndWritesTheTechniciansChoice)
{
    PagesWindow w("KRV", 1, 6, kBase + QStringList {"FUN_DATALOGGER 2", "FUN_LOGTRIGGER 1", "FUN_LOGFREQ 4"});
    ASSERT_TRUE(w.start());
    expect_logger(w, {"2", true, 1, true});
    EXPECT_EQ(w.get<QComboBox>("cblogtrigger")->currentText(), "OUT 1");
    EXPECT_EQ(w.get<QComboBox>("cbloginterval")->currentText(), "5 Seconds");

    // Off greys the group and hides the interval; on brings back what the
    // value says, and showing a value never writes it back.
    for (const LoggerState& s : {LoggerState {"0", false, 0, false}, LoggerState {"1", true, 0, false},
                                 LoggerState {"0", false, 0, false}, LoggerState {"2", true, 1, true}}) {
        // The sequence goes through off between the two types, so turning the logger on has to
        // restore the type from the value and not from what was shown before.
        w.reread("FUN_DATALOGGER", 5, s.value);
        expect_logger(w, s);
    }
    // A type the list does not have leaves the page as it was, and is logged.
    w.reread("FUN_DATALOGGER", 5, "3");
    // The state expected is the one left by the last valid reading, 2.
    expect_logger(w, {"3", true, 1, true});
    EXPECT_TRUE(w.folder.read("logfile.txt").contains("Errore: Parametro FUN_DATALOGGER ("));
    EXPECT_EQ(w.writes(), 0);

    // The type writes its index + 1, once; the interval follows the type.
    auto* type = w.get<QComboBox>("cblogtype");
    type->setCurrentIndex(0);
    ASSERT_TRUE(wait_until([&] { return w.value("FUN_DATALOGGER") == "1"; }, 10000));
    EXPECT_TRUE(w.get("cbloginterval")->isHidden());
    type->setCurrentIndex(1);
    ASSERT_TRUE(wait_until([&] { return w.value("FUN_DATALOGGER") == "2"; }, 10000));
    EXPECT_FALSE(w.get("cbloginterval")->isHidden());
    w.settle();
    EXPECT_EQ(w.writes(), 2);

    // The group's box: cleared writes 0, ticked writes 1 and shows "Single".
    auto* group = w.get<QGroupBox>("GB_DLKRV");
    group->setChecked(false);
    ASSERT_TRUE(wait_until([&] { return w.value("FUN_DATALOGGER") == "0"; }, 10000));
    // Clearing the box by hand keeps the type at index 1, whereas a reading of 0 above puts it at
    // index 0.
    expect_logger(w, {"cleared", false, 1, false});
    group->setChecked(true);
    ASSERT_TRUE(wait_until([&] { return w.value("FUN_DATALOGGER") == "1"; }, 10000));
    // Ticking moves the type to index 0. That move must not send a second write of its own, which
    // the total at the end would reveal.
    expect_logger(w, {"ticked", true, 0, false});

    w.get<QComboBox>("cblogtrigger")->setCurrentIndex(2);
    ASSERT_TRUE(wait_until([&] { return w.value("FUN_LOGTRIGGER") == "2"; }, 10000));
    w.settle();
    // Two writes from the type, two from the group's box and one from the trigger. The trigger
    // sends its index unchanged, unlike the type.
    EXPECT_EQ(w.writes(), 5);
}

struct SendCase {
    const char* family;
    int program;
    int release;
    QStringList settings;
    // Left edge of the Send button, which the test expects further right on the two-channel model;
    // the top edge is the same for all cases.
    int button_left;
    const char* field;
    const char* typed;
    const char* shown;
    const char* param;
    const char* written;
};

TEST(PagesA, SendOnTheWeightParametersWritesOnlyATypedChangeOnce)
{
    // The written count depends on the field: a plain number goes out as typed, while 1.5 and 3
    // are weights with two decimals and become 150 and 300.
    const std::vector<SendCase> cases = {
        {"KRV", 1, 6, {"PAR_STABILITY 3"}, 170, "Estab", "5", "5", "PAR_STABILITY", "5"},
        {"KRV", 1, 6, {"PAR_AUTOZERO 20"}, 170, "EAutozero", "1.5", "1.50", "PAR_AUTOZERO", "150"},
        {"KRV", 8, 10, {"CAL_DECIMAL2 1", "CAL_VALDIV2 2", "PAR_STABILITY2 2"}, 360, "Estab_ch2", "7", "7", "PAR_STABILITY2", "7"},
        {"KRV", 14, 10, {"DOS_PRESET 100"}, 170, "lb_Preset", "3", "3.00", "DOS_PRESET", "300"},
    };
    for (const SendCase& c : cases) {
        SCOPED_TRACE(c.field);
        PagesWindow w(c.family, c.program, c.release, kBase + c.settings);
        ASSERT_TRUE(w.start());
        auto* send = w.get<QPushButton>("btsend02");
        ASSERT_TRUE(send);
        EXPECT_EQ(send->parentWidget(), w.configurator->form->page(3));
        EXPECT_EQ(send->text(), "Send");
        EXPECT_EQ(send->pos(), QPoint(c.button_left, 350));

        // Nothing typed: nothing to send.
        send->click();
        w.settle();
        EXPECT_EQ(w.writes(), 0);

        // Typed but not left: Send writes that field and no other, once.
        w.get<QLineEdit>(c.field)->setText(c.typed);
        send->click();
        ASSERT_TRUE(wait_until([&] { return w.value(c.param) == c.written; }, 10000));
        EXPECT_EQ(w.text(c.field), c.shown);
        // The second click finds the field equal to what was just written, so the total must stay
        // at one.
        send->click();
        w.settle();
        EXPECT_EQ(w.writes(), 1);
    }
}


// Checks that leaving a field does not block on the link, and that the changed flag follows the
// acknowledgement and not the sending.
TEST(PagesA, AnEditReturnsBeforeTheInstrumentAnswers)
{
    PagesWindow w("KRV", 1, 6, kBase);
    ASSERT_TRUE(w.start());
    Link& link = w.configurator->data->link();
    auto& state = w.configurator->state;
    // The link must be idle first, or the count of one unanswered request below could include
    // something left from the connection.
    ASSERT_TRUE(wait_until([&] { return link.unanswered() == 0; }, 10000));
    // Both flags are cleared by hand so that a flag set later can be put down to this one edit.
    state.setup_changed.store(false);
    state.config_changed.store(false);
    // A slow instrument: its answer comes well after the field was left.
    w.sim->add_faults(*sim::parse_faults("late=700:write", nullptr));
    const int before = w.writes();
    w.leave("Estab", "7");
    // The handler came back with the write still out: nothing is marked yet.
    EXPECT_EQ(link.unanswered(), 1);
    EXPECT_FALSE(state.setup_changed.load());
    // Once acknowledged, the setup counts as changed and nothing is left waiting.
    ASSERT_TRUE(wait_until([&] { return link.unanswered() == 0; }, 10000));
    EXPECT_TRUE(state.setup_changed.load());
    // PAR_STABILITY belongs to the setup, so the configuration flag must stay clear.
    EXPECT_FALSE(state.config_changed.load());
    EXPECT_EQ(w.writes(), before + 1);
    EXPECT_EQ(w.value("PAR_STABILITY"), "7");
}

} // namespace
} // namespace qv
