// The controls of build B's parameter pages, by the names the rest of the
// program looks them up with. Geometry is ours; items are resource texts so
// a language file can translate them.

#include "shell/pages/b/pages_b.h"

#include "shell/kit/page_host.h"
#include "shell/kit/widget_registry.h"
#include "shell/kit/page_values.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDateEdit>
#include <QDateTime>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTimeEdit>

namespace qv {

using namespace kit;

namespace {

// Builds the controls of build B's numbered parameter pages and names them; values_b.cpp finds,
// fills, shows and hides them through those names, so renaming one here breaks its lookup there.
// Each build function asks host_ for its page, adds captioned groups and sets rows in them with a
// Rows cursor. The constructor runs these functions before it wires anything, so a control has to
// be created here to be found later. Several item lists are starting values that
// prepara_pagine_modello replaces according to the program number.
QString tr_b(const char* t)
{
    return qv_text(t);
}


} // namespace

// Page 1 takes the one-channel controls, whose names carry no channel suffix, such as
// Eportata_max. A two-channel program uses names ending in A or B instead, and aggiorna_virgole
// picks the set that fits the program.
void ParameterPagesB::build_calibration()
{
    QWidget* one = host_.page(1);
    calibration_channel(one, 16, QString(), QStringLiteral("Tab_Cal"), QRect(380, 24, 380, 290));
    calibration_extras(one, true);
    // Page 21 is optional. When the host has none, the two-channel controls are not built and
    // lookups of their names have to cope with that.
    if (QWidget* page = host_.page(21))
        calibration_two_channel(page);
}

void ParameterPagesB::build_filters()
{
    // Captions such as "Velocità di conversione:" need the wider column.
    auto* g = group(host_.page(2), "GB_Filter", "Filter", QRect(16, 24, 366, 230));
    // Six rows from y 26 in steps of 32 end at 218, which just fits the 230-high group; a seventh
    // needs a taller one.
    Rows r {g, 10, 26, 224, 120, 32};
    // prepara_pagine_modello refills this list and the rates below. Program 6 then offers MANUAL
    // and Filter 0 to 8 instead of frequencies, and the single rate 6.25.
    combo_row(r, "Bandwidth:", "CbFilter",
              items({"MANUAL", "50 Hz", "25 Hz", "10 Hz", "5 Hz", "2 Hz", "1.25 Hz", "1 Hz", "0.7 Hz", "0.5 Hz"}));
    combo_row(r, "Conversion Rate:", "CBRate", items({"12", "50", "100", "250"}), "LbRate");
    edit_row(r, "Average:", "Eaverage");
    edit_row(r, "Time Monot:", "EtMotion");
    edit_row(r, "Time Oscillator:", "EtOscill");
    edit_row(r, "Range Oscill.:", "ErOscill");
}

void ParameterPagesB::build_weight_parameters()
{
    QWidget* page = host_.page(3);
    const QStringList track = items({"None", "0.5/sec.", "1/Sec.", "2/Sec.", "3/Sec."});
    // The two passes put the panels at x 16 and 316. The suffix completes each field name, so
    // "Ezband" becomes EzbandA and EzbandB.
    for (int c = 0; c < 2; ++c) {
        const QString s = c == 0 ? QStringLiteral("A") : QStringLiteral("B");
        auto* panel = group(page, c == 0 ? "Pan_ParC1" : "Pan_ParC2", "", QRect(16 + c * 300, 24, 290, 230));
        label(panel, c == 0 ? "Channel 1" : "Channel 2", 10, 4, 200, c == 0 ? "lb_parcella1" : "lb_parcella2");
        Rows r {panel, 10, 32, 120, 130, 32};
        edit_row(r, "0 Band:", "Ezband" + s);
        combo_row(r, "0 track:", "cb_track" + s, track);
        edit_row(r, "Automatic 0:", "EAutozero" + s);
        edit_row(r, "Motion:", "Estab" + s);
        // The zero-all choice exists once, on channel 1's panel, which gives that panel five rows:
        // 32 + 5 * 32 = 192, exactly where Send starts. One more row would run under the button.
        if (c == 0)
            combo_row(r, "0 All:", "Cb_ZeroAll", items({"OFF", "ON"}), "Lb_ZeroAll");
        auto* send = new QPushButton(tr_b("Send"), panel);
        // wire_handlers looks the buttons up by these names and makes each send the fields of its
        // own panel.
        send->setObjectName(c == 0 ? "btsend02A" : "btsend02B");
        send->setGeometry(170, 192, 100, 30);
    }
}

void ParameterPagesB::build_communications()
{
    QWidget* page = host_.page(5);
    const QStringList bauds = items({"1200", "2400", "4800", "9600", "19200", "38400", "57600", "115200"});
    const QStringList frames = items({"N81", "N82", "E72", "E81", "O72", "O81"});
    auto* s1 = group(page, "GBRS232", "RS232", QRect(16, 70, 250, 118));
    Rows r1 {s1, 10, 24, 80, 140, 30};
    // The protocol and data selectors start empty, because their choices depend on the program and
    // firmware; prepara_pagine_modello fills them.
    combo_row(r1, "Protocol:", "CBProt1", {});
    combo_row(r1, "Baud:", "CBBaud1", bauds);
    combo_row(r1, "Frame:", "CBFrame1", frames);

    auto* s2 = group(page, "GBRS485", "RS485", QRect(16, 192, 250, 230));
    Rows r2 {s2, 10, 24, 80, 140, 32};
    combo_row(r2, "Protocol:", "CBProt2", {});
    combo_row(r2, "Baud:", "CBBaud2", bauds);
    combo_row(r2, "Frame:", "CBFrame2", frames);
    edit_row(r2, "Address:", "EAddress2");
    combo_row(r2, "Data 1:", "cbcomd1", {});
    combo_row(r2, "Data 2:", "cbcomd2", {});

    auto* net = group(page, "GBNET", "Network Parameters", QRect(280, 70, 480, 336));
    Rows rn {net, 10, 26, 90, 150, 30};
    edit_row(rn, "Address:", "Echannel", "lbaddress2");
    edit_row(rn, "IP Address:", "MEIP");
    edit_row(rn, "Subnet Mask:", "MESNET");
    edit_row(rn, "Gateway:", "MEGATE");
    edit_row(rn, "Port:", "eporta");
    combo_row(rn, "Baud:", "CBBaudField", {}, "lbBaudField");
    combo_row(rn, "Protocol:", "cbeth_prot", {}, "lb_prot");
    // A second cursor starts a right-hand column in the same group, level with the first row of
    // the left one.
    Rows rs {net, 260, 26, 90, 100, 30};
    combo_row(rs, "Input area:", "cbinput", items({"32", "64", "96", "128"}), "lbinputarea");
    combo_row(rs, "Output area:", "cboutput", items({"32", "64", "96", "128"}), "lboutputarea");
    auto* en = new QCheckBox(tr_b("Enable"), net);
    en->setObjectName("cbenable");
    // rs.y is read after the two rows, so the check box lands below them at 26 + 2 * 30 = 86 and
    // moves down if a row is added.
    en->setGeometry(270, rs.y, 180, 24);
    auto* send = new QPushButton(tr_b("Send"), net);
    send->setObjectName("btsend04");
    send->setGeometry(360, 290, 100, 32);
}

void ParameterPagesB::build_analog()
{
    QWidget* page = host_.page(6);
    // Without page 6 neither the settings nor the hidden trim fields exist.
    if (!page)
        return;
    auto* g = group(page, "GB_Set", "Settings", QRect(16, 24, 300, 160));
    Rows r {g, 10, 26, 100, 150, 32};
    // These modes are replaced by NET and GROSS, with PEAK added for programs other than 6, 7 and
    // 27.
    combo_row(r, "Mode:", "CBAnaMode", items({"Net", "Gross", "Peak", "Hold"}));
    combo_row(r, "Range:", "CBRange", items({"0÷10V", "0÷5V", "4÷20mA", "0÷20mA"}));
    edit_row(r, "Zero:", "Eanazero");
    edit_row(r, "Full Scale:", "EanaFS");
    // The user's analog trims: never shown, only carried for the fine adjustment.
    for (const char* n : {"Edit1", "Edit2"}) {
        // The trims belong to the page, not to the group, and start at "0" so that reading them
        // before a value arrives still gives a number.
        auto* trim = new QLineEdit(QStringLiteral("0"), page);
        trim->setObjectName(n);
        trim->hide();
    }
}

void ParameterPagesB::build_functions()
{
    QWidget* page = host_.page(7);
    auto* key = group(page, "GB_Key", "Keyboard Function", QRect(16, 24, 250, 270));
    Rows rb {key, 10, 24, 60, 160, 30};
    const QStringList base = items({"NO FUNCTION", "ZERO", "TARE", "CLEAR TARE", "DEL PEAK", "TOTALIZER", "PRINT",
                                    "PRINT TOTAL", "DATA LOG"});
    // The names run from cbkeyB1 to cbkeyB4 here and cbkeyF1 to cbkeyF4 below;
    // prepara_pagine_modello composes the same names. Eight rows of 30 from y 24 end at 264,
    // inside the 270-high group.
    for (int k = 1; k <= 4; ++k)
        combo_row(rb, "Key:", QStringLiteral("cbkeyB%1").arg(k), base);
    // An F key chooses between no function and one fixed function: key 3 takes f_items[2],
    // PRETARE. The array needs one entry for each of the four keys.
    static const char* const f_items[] = {"SETPOINT", "WEIGHT", "PRETARE", "TOTAL"};
    for (int k = 1; k <= 4; ++k)
        combo_row(rb, "F key:", QStringLiteral("cbkeyF%1").arg(k), items({"NO FUNCTION", f_items[k - 1]}));

    auto* pw = group(page, "GB_password", "Password", QRect(280, 24, 240, 100));
    // The check box doubles as the caption of the field beside it, so these pairs are placed by
    // hand instead of through a Rows cursor.
    auto* sb = new QCheckBox(tr_b("Standby:"), pw);
    sb->setObjectName("Cbstandby");
    sb->setGeometry(10, 26, 110, 24);
    auto* es = new QLineEdit(QStringLiteral("0"), pw);
    es->setObjectName("estandby");
    es->setGeometry(126, 24, 100, 26);
    auto* cp = new QCheckBox(tr_b("Password:"), pw);
    cp->setObjectName("cbpassword");
    cp->setGeometry(10, 60, 110, 24);
    auto* ep = new QLineEdit(QStringLiteral("0"), pw);
    ep->setObjectName("epassword");
    ep->setGeometry(126, 58, 100, 26);

    auto* op = group(page, "GB_operator", "Operator Code", QRect(280, 130, 240, 60));
    // This group and the other small ones hold a single row, so the row step is left at its
    // default.
    Rows ro {op, 10, 24, 80, 120};
    edit_row(ro, "Code:", "eoperator");
    auto* scr = group(page, "GB_screen", "Base screen", QRect(280, 196, 240, 60));
    Rows rsc {scr, 10, 24, 80, 140};
    combo_row(rsc, "Screen:", "Cbbasescr", items({"FULL DATA", "WEIGHT"}));
    auto* mod = group(page, "GB_Moduli", "Ext Module", QRect(280, 262, 240, 60));
    Rows rmo {mod, 10, 24, 80, 140};
    combo_row(rmo, "Module:", "CB_Moduli", items({"None", "1", "2", "3", "4"}));

    auto* peak = group(page, "GB_PeakA", "Peak Settings", QRect(534, 24, 220, 60));
    Rows rp {peak, 10, 24, 60, 130};
    combo_row(rp, "Peak:", "CBpeakA", items({"OFF", "NET", "GROSS"}));
    auto* met = group(page, "GBmetric", "Operational mode", QRect(534, 90, 220, 60));
    Rows rm {met, 10, 24, 60, 130};
    // The order matters: prepara_pagine_modello takes index 1, METRIC, as metric mode.
    combo_row(rm, "Mode:", "cbmetric", items({"FREE", "METRIC"}));
    auto* mem = group(page, "gb_memory", "Memory settings", QRect(16, 366, 250, 60));
    // The group's caption names the box; the row keeps room for "Erase".
    auto* memory = new QComboBox(mem);
    // The underscore matters: cbmemory on the factory page is a different control, and lookups go
    // by name.
    memory->setObjectName("cb_memory");
    memory->addItems(items({"NO", "ALIBI MEMORY", "SD CARD"}));
    memory->setGeometry(10, 24, 150, 26);
    // Shown only for an alibi memory in metric mode (the memory fields decide).
    auto* erase = new QPushButton(tr_b("Erase"), mem);
    erase->setObjectName("BT_Delmem");
    erase->setGeometry(168, 22, 72, 30);
    erase->hide();

    // The instrument's clock; the pickers start at the PC's date and time.
    auto* clock = group(page, "Gb_Clock", "Clock Settings", QRect(758, 24, 146, 104));
    // The clock is read once so that both pickers show the same instant; two reads around midnight
    // could pair the old date with the new time.
    const QDateTime now = QDateTime::currentDateTime();
    auto* date = new QDateEdit(now.date(), clock);
    date->setObjectName("Date_pick");
    date->setDisplayFormat(QStringLiteral("dd/MM/yyyy"));
    date->setGeometry(8, 28, 130, 28);
    auto* time = new QTimeEdit(now.time(), clock);
    time->setObjectName("Time_pick");
    time->setDisplayFormat(QStringLiteral("HH:mm:ss"));
    time->setGeometry(8, 64, 130, 28);

    auto* lang = group(page, "GB_Language", "Language", QRect(16, 300, 250, 60));
    for (int i = 0; i < 2; ++i) {
        auto* b = new QPushButton(tr_b(i == 0 ? "Ita" : "Eng"), lang);
        b->setObjectName(i == 0 ? "BtIta" : "BtEng");
        b->setGeometry(10 + i * 110, 22, 100, 30);
    }
    auto* touch = group(page, "Gbtouch", "Touch", QRect(280, 328, 240, 90));
    Rows rt {touch, 10, 22, 60, 120, 30};
    // apply() puts the live VAL_TS_X value and the one after it into these two fields, so they are
    // for display and take no typing.
    edit_row(rt, "X:", "evkey1")->setReadOnly(true);
    edit_row(rt, "Y:", "evkey2")->setReadOnly(true);
}

void ParameterPagesB::build_data_logger()
{
    QWidget* page = host_.page(12);
    if (!page)
        return;
    logger_.build_pc_logger(QRect(16, 24, 430, 200), "PC");
    // The check box in the caption switches the instrument's own logger on;
    // off, the group's controls are greyed.
    auto* g = group(page, "GB_DLKRV", "Internal", QRect(460, 24, 420, 176));
    g->setCheckable(true);
    // A QGroupBox that is unchecked also disables children added afterwards, so the rows built
    // below start greyed.
    g->setChecked(false);
    Rows r {g, 14, 34, 90, 200, 36};
    combo_row(r, "Type", "cblogtype", items({"Single", "Continue"}));
    combo_row(r, "Trigger", "cblogtrigger", items({"Manual", "OUT 1", "OUT 2", "OUT 3", "OUT 4", "OUT 5", "OUT 6"}));
    combo_row(r, "Interval", "cbloginterval",
              items({"10 Minutes", "5 Minutes", "1 Minute", "10 Seconds", "5 Seconds", "2 Seconds", "1 Hz", "5 Hz",
                     "10 Hz", "High"}),
              "lbloginterval");
    auto* save = new QPushButton(tr_b("Save Data"), g);
    save->setObjectName("btSave");
    // The cursor has passed three rows, so the button stands at y 34 + 3 * 36 + 4 = 146; its x is
    // 14 + 90 + 4 = 108, just right of the captions.
    save->setGeometry(r.x + r.caption_width + 4, r.y + 4, 140, 32);
}

void ParameterPagesB::build_factory_options()
{
    QWidget* page = host_.page(13);
    // Page 13 is optional too; without it the hardware selectors and the clock button are not
    // created.
    if (!page)
        return;
    auto* g = group(page, "GB_Options", "Hardware selection", QRect(16, 24, 300, 170));
    Rows r {g, 10, 26, 90, 170, 32};
    combo_row(r, "Fieldbus:", "cbhardware",
              items({"RS485", "PROFIBUS", "PROFINET", "DEVICENET", "CANOPEN", "ETHERNET", "ETHERNET/IP", "ETHERCAT"}));
    combo_row(r, "Input:", "CBcella", items({"LOAD CELL", "0-10 V", "0-20 mA", "SERIAL"}));
    combo_row(r, "Analog:", "CBanalog", items({"NO", "UNIPOLAR", "BIPOLAR", "BIPOL.POS"}));
    combo_row(r, "Memory:", "cbmemory", items({"NO", "ALIBI MEMORY", "SD CARD"}));

    auto* clock = group(page, "GB_DateTime", "Date/Time", QRect(16, 200, 300, 64));
    label(clock, "PC date and time", 10, 26, 170);
    auto* set = new QPushButton(tr_b("Set"), clock);
    set->setObjectName("btdata");
    set->setGeometry(190, 22, 96, 30);
}

} // namespace qv
