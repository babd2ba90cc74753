// Build C's parameter pages against the simulated HZL instrument: what a
// connection shows (the cells' numbers included), what an edit writes (once,
// and only what changed), the one channel's decimals, the number of cells,
// the clock, and what each program and fieldbus shows.

#include "gui/pages_window.h"

#include "shell/pages/c/pages_c.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QFile>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTimeEdit>
#include <gtest/gtest.h>

namespace qv {
namespace {

using test::BoxAnswerer;
using test::wait_until;

// Drives the pages through their Qt widgets and compares two sides: what the controls show and
// which parameters the simulated instrument holds. The fixture loads its settings into the
// simulator first, and start() then builds the configurator and connects it, so pages() may be
// called only after start() has succeeded. Tests that count writes take a baseline, act, wait for
// the value to arrive and let the link settle before counting again. The tables of cases run on
// one window, so each case starts from what the one before it left.
class PagesWindowC : public test::PagesWindow {
public:
    explicit PagesWindowC(const QStringList& settings) : PagesWindow(Build::C, "HZL", 1, 6, settings) {}
    ParameterPagesC& pages() { return *configurator->data->pages_c(); }
};

// Four cells with factory points 1 000 000 (0 mV/V) and 3 000 000 (2 mV/V).
const QStringList kBase = {
    "CAL_CAPAC 25000",       "CAL_DECIMAL 2",         "CAL_VALDIV 1",          "CAL_SENSIT1 20000",
    "CAL_SENSIT2 19990",     "CAL_NCELLS 4",          "CFG_PUNTIZERO1 1000000", "CFG_PUNTIZERO2 1000000",
    "CFG_PUNTIZERO3 1000000", "CFG_PUNTIZERO4 1000000", "CFG_PUNTIFS1 3000000",   "CFG_PUNTIFS2 3000000",
    "CFG_PUNTIFS3 3000000",  "CFG_PUNTIFS4 3000000",  "CAL_ZERO_LINEAR 1000000", "CAL_X_LINEAR1 5000",
    "CAL_X_LINEAR2 9000000", "COM_IPADDR1 192",       "COM_IPADDR2 168",       "COM_IPADDR3 0",
    "COM_IPADDR4 200",       "PAR_STABILITY 3",       "PAR_UNIT 3",            "FUN_LANGUAGE 1",
    "FUN_DATALOGGER 2",      "ALARM_UNB 1000",        "IO_OUTPARAM4 4",        "CELL_ZERO2 1234567"};

TEST(PagesC, ConnectionShowsTheInstrumentsValuesAndWritesNothing)
{
    PagesWindowC w(kBase);
    ASSERT_TRUE(w.start());
    // Every control the build's bindings name is on the window.
    EXPECT_EQ(w.missing_bound_controls(), QStringList {});
    // No two controls of the window share a name by accident.
    EXPECT_EQ(w.configurator->form->widgets().duplicates(), QStringList {});
    ASSERT_TRUE(w.configurator->data->pages_c());
    // Weights travel as whole counts and CAL_DECIMAL places the point: 25000 with two decimals is
    // 250.00, and the 1000 of ALARM_UNB below is 10.00.
    EXPECT_EQ(w.text("Eportata_max"), "250.00");
    EXPECT_EQ(w.combo("CBUnit"), "0.01");
    EXPECT_EQ(w.text("ESensibility1"), "2.0000");
    EXPECT_EQ(w.text("ESensibility2"), "1.9990");
    // The pages number cells from 0 and the controls from 1, so index 1 is the field
    // ESensibility2: 19990 / 10000 = 1.999.
    EXPECT_DOUBLE_EQ(w.pages().sensibilita(1), 1.999);
    EXPECT_EQ(w.text("MEIP"), "192.168.0.200");
    EXPECT_EQ(w.text("Estab"), "3");
    EXPECT_EQ(w.text("eAlarmUnb"), "10.00");
    EXPECT_EQ(w.combo("CBMode4"), "Unbalanced");
    EXPECT_EQ(w.combo("cb_Unit"), "lb");
    EXPECT_EQ(w.pages().unita(), "lb");
    EXPECT_EQ(w.pages().zero_calibrato(1), 1234567);

    // The cells: their factory points give the means the signals are shown with.
    EXPECT_EQ(w.text("Lb_NCells"), "4");
    EXPECT_EQ(w.pages().numero_celle(), 4);
    // The span is the full-scale point less the zero point, 3000000 - 1000000 = 2000000, the same
    // for each of the four cells and so for their mean.
    EXPECT_EQ(w.pages().mean_adc_zero(), 1000000);
    EXPECT_EQ(w.pages().mean_adc_span(), 2000000);
    EXPECT_EQ(w.pages().span_fabbrica(3), 2000000);
    // shown() looks at the control's own hidden flag, so a control on a tab that is not in front
    // still counts as shown.
    EXPECT_TRUE(w.shown("GBequilib"));
    EXPECT_TRUE(w.get<QTabWidget>("Tab_Cal")->isEnabled());
    // A raw count is relative to the cells' mean; below 100000 it is mV/V x 10000.
    EXPECT_EQ(w.text("e_sig0"), "0.0000");
    // CAL_X_LINEAR1 is 5000, under the 100000 limit, so it is taken as 5000 / 10000 = 0.5000. The
    // 9000000 of the second point is over it and goes by the cells' mean.
    EXPECT_EQ(w.text("e_sig1"), "0.5000");
    EXPECT_EQ(w.text("e_sig2"), "2.0000");

    // The instrument's own logger keeps continuous records.
    EXPECT_EQ(w.combo("cblogtype"), "Continue");
    EXPECT_TRUE(w.get<QGroupBox>("GB_DLKRV")->isChecked());
    EXPECT_TRUE(w.shown("cbloginterval"));
    EXPECT_TRUE(w.get("BtEng")->styleSheet().contains("255,128,0"));
    // The clock pickers start at the PC's date.
    EXPECT_EQ(w.get<QDateEdit>("Date_pick")->date(), QDate::currentDate());

    // Refilling every page restores what the instrument holds, and writes nothing.
    w.get<QLineEdit>("Estab")->setText("9");
    // setText() does not emit editingFinished, so these texts change the screen without committing
    // an edit. That leaves the refill something to restore while the write count must stay at
    // zero.
    w.get<QLineEdit>("MEIP")->setText("1.2.3.4");
    w.get<QLineEdit>("e_sig2")->clear();
    w.pages().aggiorna_pagine();
    EXPECT_EQ(w.text("Estab"), "3");
    EXPECT_EQ(w.text("MEIP"), "192.168.0.200");
    EXPECT_EQ(w.text("e_sig2"), "2.0000");
    EXPECT_EQ(w.text("Eportata_max"), "250.00");
    // Gives a write that was queued by mistake the time to reach the instrument; counting at once
    // could miss it.
    w.settle();
    EXPECT_EQ(w.writes(), 0);
}

TEST(PagesC, EachEditWritesItsParameterOnceAndOnlyWhenChanged)
{
    PagesWindowC w(kBase);
    ASSERT_TRUE(w.start());
    w.leave("Estab", "3");
    w.settle();
    EXPECT_EQ(w.writes(), 0);

    // A case without a field checks the instrument's side only; with one, the text is also
    // compared after the write, which catches values that are reformatted or limited.
    struct Case {
        const char* what;
        std::function<void(PagesWindowC&)> act;
        const char* param;
        const char* written;
        const char* field = nullptr; // and what it shows afterwards
        const char* shown = nullptr;
    };
    // A combo box signals only when its index really changes, so the index picked must differ from
    // the one the connection left. The captured pointers are to string literals and outlive the
    // lambda.
    const auto pick = [](const char* box, int index) {
        return [box, index](PagesWindowC& w) { w.get<QComboBox>(box)->setCurrentIndex(index); };
    };
    const auto type = [](const char* field, const char* text) {
        return [field, text](PagesWindowC& w) { w.leave(field, text); };
    };
    // Typed weights are sent in counts, so 12.5 at two decimals is written as 1250 and shown as
    // 12.50. Values over a limit are replaced by it, 250 by 200 and 40 by 32. The number of cells
    // stays last because the checks after the loop rely on its three cells.
    const std::vector<Case> cases = {
        {"stability", type("Estab", "4"), "PAR_STABILITY", "4"},
        {"output 3 reference", pick("CBMode3", 2), "IO_OUTPARAM3", "2"},
        {"output 4 set point", type("EVal4", "12.5"), "SETPOINT4", "1250", "EVal4", "12.50"},
        {"output 3 timer", type("ETime3", "1.5"), "IO_OUTTIMER3", "150", "ETime3", "1.50"},
        {"cell inputs", pick("CbNCells", 1), "CFG_NCELLS", "1"},
        {"unit", pick("cb_Unit", 2), "PAR_UNIT", "2"},
        {"cell capacity above 200", [](PagesWindowC& w) { w.get<QLineEdit>("Epercell")->setText("250"); },
         "ALARM_PERCELL", "200", "Epercell", "200"},
        {"unbalance alarm", type("eAlarmUnb", "3"), "ALARM_UNB", "300", "eAlarmUnb", "3.00"},
        {"logger type is the item", pick("cblogtype", 1), "FUN_DATALOGGER", "1"},
        {"instrument language", [](PagesWindowC& w) { w.get<QPushButton>("BtIta")->click(); }, "FUN_LANGUAGE", "0"},
        {"RS485 data", pick("CBdata1", 1), "COM_DATA1", "1"},
        {"Ethernet mode", pick("Cb_ModEth", 2), "MODE_ETH", "2"},
        {"address above the limit", [](PagesWindowC& w) { w.get<QLineEdit>("EAddress1")->setText("40"); },
         "COM_ADDRESS", "32", "EAddress1", "32"},
        {"number of cells", [](PagesWindowC& w) { w.get<QLineEdit>("Lb_NCells")->setText("3"); }, "CAL_NCELLS", "3"},
    };
    for (const Case& c : cases) {
        const int before = w.writes();
        c.act(w);
        // Waiting for the value proves the write arrived; the settling after it lets a second,
        // unwanted write show up in the count.
        ASSERT_TRUE(wait_until([&] { return w.value(c.param) == c.written; }, 10000)) << c.what;
        w.settle();
        EXPECT_EQ(w.writes(), before + 1) << c.what;
        if (c.field)
            EXPECT_EQ(w.text(c.field), c.shown) << c.what;
    }
    // The address is copied to the window's address fields; three cells show three sensitivities.
    EXPECT_EQ(w.text("Eaddress"), "32");
    EXPECT_TRUE(w.shown("ESensibility3"));
    EXPECT_FALSE(w.shown("ESensibility4"));

    // More cells than the instrument has inputs for: held to its four.
    w.get<QComboBox>("CbNCells")->setCurrentIndex(0);
    // The write caused by the input selection has to be through before the baseline is taken, or
    // it would be counted as the cell number's.
    w.settle();
    const int before = w.writes();
    w.get<QLineEdit>("Lb_NCells")->setText("7");
    EXPECT_EQ(w.text("Lb_NCells"), "4");
    ASSERT_TRUE(wait_until([&] { return w.value("CAL_NCELLS") == "4"; }, 10000));
    w.settle();
    EXPECT_GE(w.writes(), before + 1);

    // Hysteresis over what the instrument can hold: refused with the value.
    const int before_hys = w.writes();
    {
        // The answerer has to exist before the field is left, because the message box comes up
        // during that call. The 700 stands for 70000 counts at two decimals.
        BoxAnswerer boxes;
        w.leave("EHys3", "700");
        EXPECT_EQ(boxes.texts, QStringList {"Invalid number! :700.00"});
    }
    w.settle();
    EXPECT_EQ(w.writes(), before_hys);
}

TEST(PagesC, TheClockIsPackedAndAlwaysWritten)
{
    // Each parameter packs two numbers as high * 256 + low. Month and year give 12 * 256 + 24 =
    // 3096, hour and day 13 * 256 + 24 = 3352, seconds and minutes 42 * 256 + 5 = 10757.
    PagesWindowC w(kBase + QStringList {"DATA_ANNO 3096", "DATA_GIORNO 3352", "DATA_MINUTI 10757"});
    ASSERT_TRUE(w.start());
    w.get<QDateEdit>("Date_pick")->setDate(QDate(2024, 12, 24));
    w.get<QTimeEdit>("Time_pick")->setTime(QTime(13, 5, 42));
    const int before = w.writes();
    // Setting the pickers from code does not emit editingFinished, so the signal is raised by hand
    // once both the date and the time are in place.
    emit w.get<QDateEdit>("Date_pick")->editingFinished();
    // The same values as the instrument holds: still written, all three.
    ASSERT_TRUE(wait_until([&] { return w.writes() == before + 3; }, 10000));
    EXPECT_EQ(w.value("DATA_ANNO"), "3096");
    EXPECT_EQ(w.value("DATA_GIORNO"), "3352");
    EXPECT_EQ(w.value("DATA_MINUTI"), "10757");

    // "Set" takes the PC's clock.
    w.get<QPushButton>("btdata")->click();
    const QDate today = QDate::currentDate();
    // Only the month and year are compared, as the other two parameters hold the hour, minutes and
    // seconds, which move on while the test waits.
    ASSERT_TRUE(wait_until([&] { return w.value("DATA_ANNO") == QString::number(today.month() * 256 + today.year() % 100); },
                           10000));
    EXPECT_TRUE(w.get("btdata")->isEnabled());
    // Setting the clock must not mark the configuration as changed.
    EXPECT_FALSE(w.configurator->state.config_changed.load());
}

TEST(PagesC, DivisionChangeRestatesWeightsAndATooLargeCapacityTakesItBack)
{
    // The settings are applied in order, so the entries added here override those of the same name
    // in kBase: no decimals, and a capacity of 1500 counts shown as 1500.
    PagesWindowC w(kBase + QStringList {"CAL_DECIMAL 0", "CAL_CAPAC 1500", "ALARM_UNB 10", "SETPOINT1 700"});
    ASSERT_TRUE(w.start());
    auto* unit = w.get<QComboBox>("CBUnit");
    EXPECT_EQ(unit->currentText(), "1");
    EXPECT_EQ(w.text("Eportata_max"), "1500");

    // 1500.000 would be 1500000 counts: the box returns to "1", nothing written.
    {
        BoxAnswerer boxes;
        unit->setCurrentIndex(unit->findText("0.001"));
        EXPECT_EQ(boxes.texts, QStringList {"Invalid number! :1500.000"});
    }
    EXPECT_EQ(unit->currentText(), "1");
    EXPECT_EQ(w.text("Eportata_max"), "1500");
    w.settle();
    EXPECT_EQ(w.writes(), 0);

    // One decimal: the weights keep their value, the unbalance alarm alone is sent in the new counts.
    unit->setCurrentIndex(unit->findText("0.1"));
    ASSERT_TRUE(wait_until([&] { return w.value("CAL_DECIMAL") == "1"; }, 10000));
    EXPECT_EQ(w.value("CAL_VALDIV"), "1");
    EXPECT_EQ(w.text("Eportata_max"), "1500.0");
    // The page now reads 700.0, which would be 7000 counts, while the instrument still holds 700.
    // The alarm differs: its 10 becomes 10.0 and is sent as 100.
    EXPECT_EQ(w.text("EVal1"), "700.0");
    ASSERT_TRUE(wait_until([&] { return w.value("ALARM_UNB") == "100"; }, 10000));
    EXPECT_EQ(w.value("SETPOINT1"), "700"); // restated on the page only
    EXPECT_EQ(w.pages().divisione(0), 1);
    // Waited for, since the box may still be disabled when the alarm's new value has already
    // arrived.
    EXPECT_TRUE(wait_until([&] { return unit->isEnabled(); }, 10000));
}

TEST(PagesC, NumberOfCellsOneAndZero)
{
    PagesWindowC w(kBase);
    ASSERT_TRUE(w.start());
    struct Case { const char* cells; bool balancing; bool view_button; bool logged; };
    const QString error = QStringLiteral("Errore: Parametro CAL_NCELLS (Number of cells out of range)");
    // A number the instrument cannot have is shown, logged and means no cells.
    for (const Case& c : {Case {"1", false, false, false}, Case {"0", false, false, true}, Case {"9", false, false, true},
                          Case {"2", true, true, false}}) {
        // The log file keeps growing over the rounds, so each round compares with the count taken
        // just before it.
        const int errors = int(w.log().count(error));
        // This changes the instrument behind the configurator's back; the pages learn of it only
        // through the read that follows.
        w.sim->control(QStringLiteral("set CAL_NCELLS ") + c.cells);
        w.reread(121);
        EXPECT_EQ(w.text("Lb_NCells"), c.cells);
        EXPECT_EQ(w.shown("GBequilib"), c.balancing) << c.cells;
        EXPECT_EQ(w.get("Bt_ViewCells")->isEnabled(), c.view_button) << c.cells;
        EXPECT_EQ(int(w.log().count(error)), errors + (c.logged ? 1 : 0)) << c.cells;
        // The field keeps the number as read, but an invalid one counts as no cells: 9 is shown as
        // "9" while numero_celle() gives 0. One cell is valid, yet there is nothing to balance.
        EXPECT_EQ(w.pages().numero_celle(), c.logged ? 0 : QString(c.cells).toInt()) << c.cells;
    }
    // Two cells: the means are over the first two.
    EXPECT_EQ(w.pages().mean_adc_span(), 2000000);
    EXPECT_EQ(w.pages().cell_view(), 1);
}

TEST(PagesC, ProgramAndReleaseDecideListsAndGroups)
{
    PagesWindowC w(kBase);
    ASSERT_TRUE(w.start());
    struct Case {
        int program;
        int release;
        bool metric_group;
        bool peak_group;
        QStringList prot2;
        QStringList ana;
    };
    const QStringList five = {"None", "Continue", "On Demand", "Automatic", "Slave"};
    const std::vector<Case> cases = {
        {1, 5, false, true, five + QStringList {"Printer"}, {"NET", "GROSS", "PEAK"}},
        {1, 6, true, true, five + QStringList {"Printer"}, {"NET", "GROSS", "PEAK"}},
        {2, 6, true, true, five + QStringList {"Printer", "Modbus RTU"}, {"NET", "GROSS", "PEAK"}},
        {7, 6, true, false, {"None", "Continue", "Printer"}, {"NET", "GROSS"}},
    };
    for (const Case& c : cases) {
        // The version is overwritten in the state without a new connection, so the pages have to
        // be prepared again before the lists and groups follow it.
        w.configurator->state.version.program_number = c.program;
        w.configurator->state.version.firmware_minor = c.release;
        w.pages().prepara_pagine_modello();
        const QString at = QStringLiteral("program %1 release %2").arg(c.program).arg(c.release);
        EXPECT_EQ(w.shown("GBmetric"), c.metric_group) << at.toStdString();
        EXPECT_EQ(w.shown("GB_Peak"), c.peak_group) << at.toStdString();
        EXPECT_EQ(w.shown("GB_password"), c.peak_group) << at.toStdString();
        EXPECT_EQ(w.items("CBProt2"), c.prot2) << at.toStdString();
        EXPECT_EQ(w.items("CBAnaMode"), c.ana) << at.toStdString();
    }
    // A refilled list shows the instrument's value again.
    EXPECT_EQ(w.get<QComboBox>("CBProt2")->currentIndex(), w.value("COM_PROTBUS").toInt());
    w.settle();
    // Refilling a combo box can move its index; none of that may be taken for an edit and sent to
    // the instrument.
    EXPECT_EQ(w.writes(), 0);
}

TEST(PagesC, EachFieldbusHasItsLayoutAndAddressRange)
{
    PagesWindowC w(kBase);
    ASSERT_TRUE(w.start());
    struct Case {
        int index;
        int max_address;
        std::vector<const char*> shown;
        std::vector<const char*> hidden;
        // The default of -1 leaves the number of baud rates unchecked.
        int baud_items = -1;
    };
    const std::vector<Case> cases = {
        {0, 32, {"GBRS485"}, {"GBNET"}},
        {1, 126, {"GBNET", "Echannel", "cbinput", "cbenable", "GB_Profi"}, {"GBRS485", "MEIP", "eporta", "CBBaudField", "cbeth_prot"}},
        {2, 32, {"GBNET", "cbinput", "cbenable"}, {"GBRS485", "MEIP", "Echannel", "CBBaudField", "GB_Profi"}},
        {3, 63, {"GBNET", "Echannel", "CBBaudField", "cbinput"}, {"GBRS485", "MEIP", "cbeth_prot"}, 3},
        {4, 127, {"GBNET", "Echannel", "CBBaudField"}, {"GBRS485", "cbinput", "cboutput", "MEIP"}, 7},
        {5, 32, {"GBNET", "MEIP", "MEGATE", "eporta", "cbeth_prot", "CBdataeth", "Cb_ModEth"},
         {"GBRS485", "Echannel", "CBBaudField", "cbinput", "cbenable"}},
        {6, 32, {"GBNET", "MEIP", "MESNET", "cbinput", "cbenable"}, {"MEGATE", "eporta", "Echannel", "CBdataeth", "Cb_ModEth"}},
        {7, 32, {"GBNET", "cbinput", "cbenable"}, {"GBRS485", "MEIP", "Echannel", "CBBaudField", "CBdataeth"}},
    };
    auto* hw = w.get<QComboBox>("cbhardware");
    // Each layout is applied straight over the previous one, so a control that should have been
    // hidden again is noticed: MEGATE and eporta are shown by index 5 and must be gone at 6.
    for (const Case& c : cases) {
        hw->setCurrentIndex(c.index);
        EXPECT_EQ(w.pages().indirizzo_max(), c.max_address) << c.index;
        for (const char* n : c.shown)
            EXPECT_TRUE(w.shown(n)) << c.index << " " << n;
        for (const char* n : c.hidden)
            EXPECT_FALSE(w.shown(n)) << c.index << " " << n;
        if (c.baud_items >= 0)
            EXPECT_EQ(w.get<QComboBox>("CBBaudField")->count(), c.baud_items) << c.index;
    }
    hw->setCurrentIndex(4);
    // The leading blanks belong to the item's text. value(0) gives an empty string for an empty
    // list, so the check fails instead of crashing.
    EXPECT_EQ(w.items("CBBaudField").value(0), "   10K");
    ASSERT_TRUE(wait_until([&] { return w.value("CFG_FIELDBUS") == "4"; }, 10000));
}

} // namespace
} // namespace qv
