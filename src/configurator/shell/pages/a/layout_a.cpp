// The controls of build A's parameter pages, by the names the rest of the
// program looks them up with. Geometry is ours; items are resource texts so
// a language file can translate them.

#include "shell/pages/a/pages_a.h"

#include "shell/kit/page_host.h"
#include "shell/kit/widget_registry.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDateEdit>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTimeEdit>
#include <QToolButton>

namespace qv {

using namespace kit;



// The single-channel page passes an empty QString where a name suffix would go, so its controls
// keep their plain names.
void ParameterPages::build_calibration()
{
    QWidget* page = host_.page(1);
    calibration_channel(page, 16, QString(), QStringLiteral("Tab_Cal"), QRect(380, 24, 380, 290));
    calibration_extras(page, true);
}

void ParameterPages::build_calibration_two_channel()
{
    // The host may have no page 21; then no two-channel controls are built.
    QWidget* page = host_.page(21);
    if (!page)
        return;
    calibration_two_channel(page);
}

void ParameterPages::build_filters()
{
    // Captions such as "Time Oscillator:" need the wider column.
    auto* g = group(host_.page(2), "GB_Filter", "Filter", QRect(16, 24, 366, 230));
    // The caption column is 224 wide and the fields 120; from x 10 they end near 354, inside the
    // group's 366.
    Rows r {g, 10, 26, 224, 120, 32};
    combo_row(r, "Bandwidth:", "CbFilter",
              items({"Manual", "50 Hz", "25 Hz", "10 Hz", "5 Hz", "2 Hz", "1.25 Hz", "1 Hz", "0.7 Hz", "0.5 Hz"}));
    // The last argument names the caption, so that it can be looked up as well as the combo box.
    combo_row(r, "Conversion Rate:", "CBRate", items({"12", "50", "100", "250", "1000"}), "LbRate");
    edit_row(r, "Average:", "Eaverage");
    edit_row(r, "Time Monot:", "EtMotion");
    edit_row(r, "Time Oscillator:", "EtOscill");
    edit_row(r, "Range Oscill.:", "ErOscill");
}

// Builds the controls for both channels and for dosing whatever the model. The parts that not
// every model shows start hidden, so their names can be found before anything decides to show
// them.
void ParameterPages::build_weight_parameters()
{
    QWidget* page = host_.page(3);
    // One list serves both channels, so the same position means the same tracking speed in each.
    const QStringList track = items({"None", "0.5/sec.", "1/Sec.", "2/Sec.", "3/Sec."});
    auto* g1 = group(page, "GB_WeightPar", "Channel 1", QRect(16, 24, 290, 210));
    // Six rows 30 apart put the last one at 26 + 5 * 30 = 176, which still fits the group's height
    // of 210.
    Rows r {g1, 10, 26, 134, 130, 30};
    edit_row(r, "0 Band:", "Ezband");
    combo_row(r, "0 track:", "cb_track", track);
    edit_row(r, "Automatic 0:", "EAutozero");
    edit_row(r, "Motion:", "Estab");
    combo_row(r, "0 All:", "cb_zeroall", items({"OFF", "ON"}), "lb_zeroall");
    auto* z = edit_row(r, "0 Time:", "E_Zero_Time", "lb_Zero_Time");
    z->hide();

    // Channel 2 repeats the first four rows of channel 1 under the same names with _ch2 added; it
    // has no counterpart for the zero-all and zero-time rows.
    auto* g2 = group(page, "GB_WeightPar_ch2", "Channel 2", QRect(310, 24, 280, 170));
    Rows r2 {g2, 10, 26, 110, 130, 32};
    edit_row(r2, "0 Band:", "Ezband_ch2");
    combo_row(r2, "0 track:", "cb_track_ch2", track);
    edit_row(r2, "Automatic 0:", "EAutozero_ch2");
    edit_row(r2, "Motion:", "Estab_ch2");
    g2->hide();


    // Ends above the Send button, which sits at top 350.
    auto* d = group(page, "GB_Dosage", "Dosage Settings", QRect(16, 236, 580, 110));
    // Rows are 28 apart here because the group is only 110 high: the third starts at 24 + 2 * 28 =
    // 80.
    Rows rd {d, 10, 24, 90, 170, 28};
    combo_row(rd, "Mode:", "Cb_DosMode", items({"Charge Dosage", "Discharge Dosage", "Charge no Tare"}));
    edit_row(rd, "Preset:", "lb_Preset");
    edit_row(rd, "Setpoint:", "lb_Setpoint");
    // The second column starts at 290, clear of the first, whose fields end near 10 + 90 + 170 =
    // 270.
    Rows rd2 {d, 290, 24, 100, 150, 28};
    edit_row(rd2, "Fly:", "Lb_Coda");
    edit_row(rd2, "Maximum:", "lb_maximum");
    d->hide();

    // Its place depends on the model (prepara_pagine_modello).
    auto* send = new QPushButton(QCoreApplication::translate("qv", "Send"), page);
    send->setObjectName("btsend02");
    send->setGeometry(170, 350, 100, 32);
}

void ParameterPages::build_in_out()
{
    QWidget* page = host_.page(4);
    // The two function lists are created empty, as are the output mode lists below; only the lists
    // with fixed choices get their items here.
    auto* in = group(page, "GBInput", "Inputs", QRect(16, 24, 250, 100));
    Rows ri {in, 10, 26, 70, 150, 32};
    combo_row(ri, "Input 1:", "CbFunz1", {});
    combo_row(ri, "Input 2:", "CbFunz2", {});

    auto* out = group(page, "GBOutput", "Outputs", QRect(280, 24, 500, 310));
    // Both outputs get the same eight rows, side by side. Each column is 245 wide, so output 1
    // starts at x 10 and output 2 at 255, and the output number ends the control names.
    for (int o = 1; o <= 2; ++o) {
        const QString n = QString::number(o);
        Rows r {out, 10 + (o - 1) * 245, 40, 100, 125, 32};
        label(out, QCoreApplication::translate("qv", "Output ") + n, r.x, 12, 100);
        combo_row(r, "Mode:", ("CBMode" + n).toLatin1(), {});
        // These names cannot be made from the number like the others: the two combo boxes differ
        // in case, and the first caption has no digit. Keep the spelling, since lookups go by
        // name.
        combo_row(r, "Type:", o == 1 ? "CbType1" : "CBType2", items({"N. Open", "N. Closed"}), o == 1 ? "LbType" : "LbType2");
        combo_row(r, "Sign:", ("CBSign" + n).toLatin1(), items({"Positive", "Negative", "All"}));
        combo_row(r, "Stability:", ("CBStab" + n).toLatin1(), items({"Normal", "Stable"}));
        edit_row(r, "Setpoint:", ("EVal" + n).toLatin1());
        edit_row(r, "Hysteresis:", ("EHys" + n).toLatin1());
        edit_row(r, "Time:", ("ETime" + n).toLatin1());
        edit_row(r, "Delay:", ("EDelay" + n).toLatin1());
    }

    auto* led = group(page, "GB_Led", "Led", QRect(16, 132, 250, 160));
    Rows rl {led, 10, 26, 70, 150, 32};
    const QStringList led_items = items({"STABLE", "NET", "MIN", "SET1", "SET2", "UNUSED"});
    // The caption digit is the seventh character of the name: "cb_led3" gives "LED 3:". A name
    // with a prefix of another length would pick the wrong character.
    for (const char* n : {"cb_led1", "cb_led2", "cb_led3", "cb_led4"})
        combo_row(rl, (QStringLiteral("LED ") + QChar(n[6]) + ':').toLatin1(), n, led_items);
    led->hide();
}

// Serial groups stand on the left and the network group on the right. Both serial ports share the
// baud and frame lists, so a change to either list reaches RS232 and RS485 together.
void ParameterPages::build_communications()
{
    QWidget* page = host_.page(5);
    const QStringList bauds = items({"1200", "2400", "4800", "9600", "19200", "38400", "57600", "115200"});
    const QStringList frames = items({"N81", "N82", "E72", "E81", "O72", "O81"});
    auto* s1 = group(page, "GBRS232", "RS232", QRect(16, 70, 250, 118));
    Rows r1 {s1, 10, 24, 80, 140, 30};
    combo_row(r1, "Protocol:", "CBProt1", {});
    combo_row(r1, "Baud:", "CBBaud1", bauds);
    combo_row(r1, "Frame:", "CBFrame1", frames);

    auto* s2 = group(page, "GBRS485", "RS485", QRect(16, 192, 250, 230));
    Rows r2 {s2, 10, 24, 80, 140, 32};
    combo_row(r2, "Protocol:", "CBProt2", {});
    combo_row(r2, "Baud:", "CBBaud2", bauds);
    combo_row(r2, "Frame:", "CBFrame2", frames);
    auto* a2 = edit_row(r2, "Address:", "EAddress2");
    // Narrowed from the column's 140 to make room for ud2: 110, a gap of 2 and 26 for ud2 make
    // 138.
    a2->setFixedWidth(110);
    auto* ud2 = new QWidget(s2);
    ud2->setObjectName("ud2");
    ud2->setGeometry(a2->x() + 112, a2->y(), 26, 26);
    combo_row(r2, "Data 1:", "cbcomd1", {});
    combo_row(r2, "Data 2:", "cbcomd2", {});

    QLabel* fb_caption = label(page, "Fieldbus:", 300, 36, 80, "lb_fieldbus");
    auto* fb = new QComboBox(page);
    fb->setObjectName("cb_fieldbus");
    // This combo box is placed by hand rather than by combo_row, so it has to be tied to its
    // caption explicitly.
    WidgetRegistry::mark_caption(fb, fb_caption);
    fb->addItems(items({"RS485", "PROFIBUS", "PROFINET", "DEVICENET", "CANOPEN", "ETHERNET", "ETHERNET/IP", "ETHERCAT"}));
    fb->setGeometry(384, 34, 150, 28);

    auto* net = group(page, "GBNET", "Network Parameters", QRect(280, 70, 480, 336));
    Rows rn {net, 10, 26, 90, 150, 30};
    auto* ch = edit_row(rn, "Address:", "Echannel", "lbaddress2");
    // Same arrangement as the RS485 address, but in a 150 wide column: 122 + 2 + 26 fills it
    // exactly.
    ch->setFixedWidth(122);
    auto* ud1 = new QWidget(net);
    ud1->setObjectName("ud1");
    ud1->setGeometry(ch->x() + 124, ch->y(), 26, 26);
    edit_row(rn, "IP Address:", "MEIP");
    edit_row(rn, "Subnet Mask:", "MESNET");
    edit_row(rn, "Gateway:", "MEGATE");
    edit_row(rn, "Port:", "eporta");
    combo_row(rn, "Baud:", "CBBaudField", {}, "lbBaudField");
    combo_row(rn, "Protocol:", "cbeth_prot", {}, "lb_prot");
    combo_row(rn, "Mode:", "cbeth_mode", items({"Net", "Gross", "Peak"}), "lbMode_eth");
    combo_row(rn, "Byte order:", "CB_Byte_Mode", items({"MOTOR", "INTEL"}), "LB_Byte_Mode");
    // The second column starts at 260, just past the first, whose fields end near 10 + 90 + 150 =
    // 250.
    Rows rs {net, 260, 26, 90, 100, 30};
    combo_row(rs, "Input area:", "cbinput", items({"32", "64", "96", "128"}), "lbinputarea");
    combo_row(rs, "Output area:", "cboutput", items({"32", "64", "96", "128"}), "lboutputarea");
    auto* en = new QCheckBox(QCoreApplication::translate("qv", "Enable"), net);
    en->setObjectName("cbenable");
    en->setGeometry(270, rs.y, 180, 24);
    // The check box is not placed by a row helper, so the position is moved on by hand by one row
    // step; otherwise the end-of-line row would land on top of it.
    rs.y += 30;
    combo_row(rs, "End of line:", "cb_eol", items({"EOT", "CR-LF"}), "lb_eol");
    auto* send = new QPushButton(QCoreApplication::translate("qv", "Send"), net);
    send->setObjectName("btsend04");
    // Placed below the second column's rows; its bottom edge, 290 + 32 = 322, stays inside the
    // group's 336.
    send->setGeometry(360, 290, 100, 32);
}

void ParameterPages::build_analog()
{
    // The host may have no page 6; then neither the settings nor the hidden trims exist, and
    // lookups of their names find nothing from here.
    QWidget* page = host_.page(6);
    if (!page)
        return;
    auto* g = group(page, "GB_Set", "Settings", QRect(16, 24, 300, 160));
    Rows r {g, 10, 26, 100, 150, 32};
    combo_row(r, "Mode:", "CBMode", {});
    combo_row(r, "Range:", "CBRange", items({"0÷10V", "0÷5V", "4÷20mA", "0÷20mA"}));
    edit_row(r, "Zero:", "Eanazero");
    edit_row(r, "Full Scale:", "EanaFS");

    // The user's analog trims: never shown, only carried for the fine adjustment.
    for (const char* n : {"Edit1", "Edit2"}) {
        // Starting at "0" means the field holds a number even before a value is loaded.
        auto* trim = new QLineEdit(QStringLiteral("0"), page);
        trim->setObjectName(n);
        trim->hide();
    }
}

void ParameterPages::build_functions()
{
    QWidget* page = host_.page(7);
    auto* key = group(page, "GBkeylock", "Keyboard lock", QRect(16, 90, 240, 90));
    // Each key gets a check box and, touching its right edge, a 16 pixel indicator. Pairs are 56
    // apart, so the fourth box starts at 14 + 3 * 56 = 182 and its indicator ends at 220, inside
    // the group's 240.
    for (int k = 1; k <= 4; ++k) {
        auto* box = new QCheckBox(key);
        box->setObjectName(QStringLiteral("Cblockt%1").arg(k));
        box->setGeometry(14 + (k - 1) * 56, 28, 22, 22);
        auto* ind = new QLabel(key);
        ind->setObjectName(QStringLiteral("pbt%1").arg(k));
        ind->setGeometry(36 + (k - 1) * 56, 30, 16, 16);
        ind->setAutoFillBackground(true);
        // The style sheet sets the indicator's colour, so changing it later takes a new style
        // sheet; a palette colour would be overridden.
        ind->setStyleSheet(QStringLiteral("background: white; border: 1px solid gray;"));
    }
    for (int k = 1; k <= 3; ++k) {
        auto* img = new QLabel(page);
        // The digit is appended to the fixed part, which gives the names Img_6261 to Img_6263. The
        // three pictures share one strip above the keyboard lock group and start hidden.
        img->setObjectName(QStringLiteral("Img_626%1").arg(k));
        img->setGeometry(16 + (k - 1) * 56, 36, 48, 48);
        img->hide();
    }

    auto* gen = group(page, "GB_General", "General", QRect(270, 24, 250, 130));
    // The check box's own text serves as the caption of the field beside it, so there is no
    // separate label; the password pair below works the same way.
    auto* sb = new QCheckBox(QCoreApplication::translate("qv", "Standby:"), gen);
    sb->setObjectName("Cbstandby");
    sb->setGeometry(10, 28, 110, 24);
    auto* es = new QLineEdit(QStringLiteral("0"), gen);
    es->setObjectName("estandby");
    es->setGeometry(126, 26, 100, 26);
    auto* pw = new QCheckBox(QCoreApplication::translate("qv", "Password:"), gen);
    pw->setObjectName("cbpassword");
    pw->setGeometry(10, 62, 110, 24);
    auto* ep = new QLineEdit(QStringLiteral("0"), gen);
    ep->setObjectName("epassword");
    ep->setGeometry(126, 60, 100, 26);

    auto* peak = group(page, "GB_Peak", "Peak", QRect(534, 24, 220, 70));
    // No row step is given, as the group has a single row; the operational mode and memory groups
    // do the same.
    Rows rp {peak, 10, 28, 60, 130};
    combo_row(rp, "Peak:", "CBpeak", items({"OFF", "NET", "GROSS"}));

    auto* met = group(page, "GBmetric", "Operational mode", QRect(534, 100, 220, 70));
    Rows rm {met, 10, 28, 60, 130};
    combo_row(rm, "Mode:", "cbmetric", items({"FREE", "METRIC"}));


    auto* mem = group(page, "gb_memory", "Memory settings", QRect(534, 176, 340, 70));
    // The field is kept to 124 so that it ends near 10 + 72 + 124 = 206, leaving room for the
    // Erase button at 220.
    Rows rme {mem, 10, 28, 72, 124};
    combo_row(rme, "Memory:", "cb_memory", items({"NO", "ALIBI MEMORY", "SD CARD"}));
    // Shown only for an alibi memory in metric mode (the memory fields decide).
    auto* erase = new QPushButton(QCoreApplication::translate("qv", "Erase"), mem);
    erase->setObjectName("BT_Delmem");
    erase->setGeometry(220, 27, 100, 30);
    erase->hide();

    // The date and time formats are set explicitly so that they do not follow the computer's
    // regional settings. The group starts hidden, with both fields already in place.
    auto* clock = group(page, "Gb_Clock", "Clock Settings", QRect(16, 300, 240, 110));
    auto* date = new QDateEdit(clock);
    date->setObjectName("Date_pick");
    date->setDisplayFormat(QStringLiteral("dd/MM/yyyy"));
    date->setGeometry(10, 28, 130, 28);
    auto* time = new QTimeEdit(clock);
    time->setObjectName("Time_pick");
    time->setDisplayFormat(QStringLiteral("HH:mm:ss"));
    time->setGeometry(10, 64, 130, 28);
    clock->hide();

    auto* sup = group(page, "Gbsupply", "Supply", QRect(16, 186, 240, 100));
    label(sup, "Supply voltage", 10, 28, 200);

    auto* touch = group(page, "Gbtouch", "Keys", QRect(270, 266, 250, 140));
    Rows rt {touch, 10, 22, 80, 120, 28};
    // The caption digit is the sixth character of the name: "evkey2" gives "Key 2:". Read-only
    // stops typing, but the program can still set the text.
    for (const char* n : {"evkey1", "evkey2", "evkey3", "evkey4"})
        edit_row(rt, (QStringLiteral("Key ") + QChar(n[5]) + ':').toLatin1(), n)->setReadOnly(true);
    touch->hide();
}

void ParameterPages::build_data_logger()
{
    // The host may have no page 12; in that case the PC logger group is not built either.
    QWidget* page = host_.page(12);
    if (!page)
        return;
    logger_.build_pc_logger(QRect(16, 24, 430, 200), "PC Datalogger");
    // The check box in the caption switches the instrument's own logger on;
    // off, the group's controls are greyed.
    auto* g = group(page, "GB_DLKRV", "Internal Datalogger", QRect(460, 24, 420, 176));
    g->setCheckable(true);
    // A group box becomes checked when it is made checkable, so it must be unchecked explicitly to
    // start with its controls greyed.
    g->setChecked(false);
    Rows r {g, 14, 34, 90, 200, 36};
    combo_row(r, "Type", "cblogtype", items({"Single", "Continue"}));
    combo_row(r, "Trigger", "cblogtrigger", items({"Manual", "OUT 1", "OUT 2"}));
    combo_row(r, "Interval", "cbloginterval",
              items({"10 Minuts", "5 Minuts", "1 Minut", "10 Seconds", "5 Seconds", "2 Seconds", "1 Hz", "5 Hz", "10 Hz",
                     "High"}),
              "lbloginterval");
    auto* save = new QPushButton(QCoreApplication::translate("qv", "Save Data"), g);
    save->setObjectName("btSave");
    // Lined up with the fields rather than the captions: 14 + 90 + 4 gives x 108. The height comes
    // from r.y, so the button must be placed after the rows above it.
    save->setGeometry(r.x + r.caption_width + 4, r.y + 4, 140, 32);
}

void ParameterPages::build_factory_options()
{
    // The host may have no page 13; then the hardware selection is skipped.
    QWidget* page = host_.page(13);
    if (!page)
        return;
    auto* g = group(page, "GB_Options", "Hardware selection", QRect(16, 24, 300, 170));
    Rows r {g, 10, 26, 90, 170, 32};
    // The list holds the same eight entries in the same order as cb_fieldbus on the communications
    // page, so a bus added to one belongs in the other too.
    combo_row(r, "Fieldbus:", "cbhardware",
              items({"RS485", "PROFIBUS", "PROFINET", "DEVICENET", "CANOPEN", "ETHERNET", "ETHERNET/IP", "ETHERCAT"}));
    combo_row(r, "Input:", "CBcella", items({"LOAD CELL", "0-10 V", "0-20 mA", "SERIAL"}));
    combo_row(r, "Analog:", "CBanalog", items({"NO", "UNIPOLAR", "BIPOLAR"}));
    // Only an underscore separates this name from cb_memory on the functions page; they are two
    // controls with the same three choices.
    combo_row(r, "Memory:", "cbmemory", items({"NO", "ALIBI MEMORY", "SD CARD"}));
}

} // namespace qv
