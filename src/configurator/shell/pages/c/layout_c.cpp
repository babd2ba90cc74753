// The controls of build C's parameter pages, by the names the rest of the
// program looks them up with. Geometry is ours; items are resource texts so
// a language file can translate them.

#include "shell/pages/c/pages_c.h"

#include "shell/kit/page_host.h"
#include "shell/kit/widget_registry.h"
#include "shell/kit/page_values.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTimeEdit>

namespace qv {

using namespace kit;

// Builds the controls of each parameter page as plain Qt widgets with fixed geometry, and gives
// them the object names by which the value code finds them later. A group box is placed on a page
// of the host, and a Rows cursor then stacks captioned fields in it, moving its y down with each
// row so that a button can follow the last one. Nothing is connected or sent here: the constructor
// runs these methods first, then collects the widgets by name and wires them. Several lists are
// read back by item position, so their order is part of the contract with the value code.
void ParameterPagesC::build_calibration()
{
    QWidget* page = host_.page(1);
    auto* g = group(page, "GB_CalBase", "Base Settings", QRect(16, 24, 350, 180));
    Rows r {g, 10, 24, 160, 120, 30};
    edit_row(r, "Maximum weight", "Eportata_max");
    combo_row(r, "Scale division", "CBUnit", division_steps());
    edit_row(r, "Pre-Tare", "epretare");
    edit_row(r, "Full Scale", "efs");
    // The zero count is kept for the steps, not shown.
    Rows hidden {g, 10, r.y, 160, 120, 30};
    // The hidden row has a cursor of its own, a copy taken at r.y, so it does not push r down: the
    // Send button below takes the very same slot.
    hidden_edit_row(hidden, "Zero", "Ezero", "lbzero");
    button(g, "btsend", "Send", QRect(r.x + r.caption_width + 4, r.y, 120, 30));
    auto* store = button(page, "btcalibrate", "Create Graph", QRect(16, 262, 120, 30));
    store->hide();

    // One sensitivity per cell ("1." .. "8."); only the cells in use are shown.
    auto* sens = group(page, "GB_Sensibility", "Sensitivity mV/V", QRect(16, 210, 350, 150));
    // Cells run down two columns of four. Cell 4 gives 3 / 4 = 0 and 3 % 4 = 3, so x 10 and y 114;
    // cell 5 gives 1 and 0, so x 180 and y 24. Each cell gets a fresh cursor because its place
    // comes from its number, not from the row before.
    for (int c = 1; c <= kCells; ++c) {
        Rows rc {sens, 10 + ((c - 1) / 4) * 170, 24 + ((c - 1) % 4) * 30, 40, 100, 30};
        // The byte arrays are named locals because constData() points into them and must stay
        // valid until edit_row returns.
        const QByteArray caption = QStringLiteral("%1.").arg(c).toLatin1();
        const QByteArray label_name = QStringLiteral("lbSensibility%1").arg(c).toLatin1();
        // The caption gets a name too, since show_sensitivities hides the caption and the field of
        // an unused cell as a pair.
        edit_row(rc, caption.constData(), QStringLiteral("ESensibility%1").arg(c), label_name.constData());
    }

    // apply_cells looks this tab up as "Tab_Cal" and enables it once the zero point's signal can
    // be shown, so the name must stay the same in both places.
    linearisation_tab(page, QString(), QStringLiteral("Tab_Cal"), QRect(380, 24, 380, 250));

    // Gravity (shown in metric mode) and multirange to the right of the
    // table, each caption above its field: the column is narrow.
    auto stacked = [](QWidget* g, int y, const char* caption, const char* name) {
        // Caption at y, field 24 below and 26 high: the first pair runs from 22 to 72 and the
        // second from 76 to 126, which leaves room for the Send button at 132.
        label(g, caption, 8, y, 124);
        auto* e = new QLineEdit(QStringLiteral("0"), g);
        e->setObjectName(name);
        e->setGeometry(8, y + 24, 122, 26);
    };
    // Below the column's Weight Data.
    auto* grav = group(page, "GB_gravita", "Gravity", QRect(766, 140, 140, 166));
    stacked(grav, 22, "G Calibration", "E_G_Cal");
    stacked(grav, 76, "G Use", "E_G_use");
    button(grav, "btsend_grav", "Send", QRect(8, 132, 122, 26));
    auto* multi = group(page, "GB_Multirange", "Multirange", QRect(766, 310, 140, 84));
    Rows rmr {multi, 6, 22, 58, 70, 28};
    edit_row(rmr, "Range 1:", "lb_range1");
    edit_row(rmr, "Range 2:", "lb_range2");
    multi->hide();

    auto* settings = group(page, "GB_Base2", "Settings", QRect(380, 280, 206, 96));
    Rows rs {settings, 10, 26, 96, 80, 32};
    // One digit is enough for every count up to kCells. The "4" is only a starting text: it is set
    // before any handler is connected, so it writes nothing, and numero_celle_ stays 0 until a
    // count is applied or typed.
    auto* cells = edit_row(rs, "N.of Cells", "Lb_NCells");
    cells->setMaxLength(1);
    cells->setText(QStringLiteral("4"));
    // The position in this list is the unit's value: apply() selects the item by the number
    // received and the change handler writes the current index, so "lb" stands for 3. Moving an
    // item would change the meaning of stored settings.
    combo_row(rs, "Unit:", "cb_Unit", items({"kg", "g", "t", "lb", "N", "kN"}));

    auto* bal = group(page, "GBequilib", "Balancing", QRect(590, 280, 170, 96));
    // The click is connected to open_balancing() in wire_handlers. The whole group is hidden for a
    // single cell, which has nothing to be balanced against.
    button(bal, "BtStart", "Start", QRect(20, 40, 100, 32))->setEnabled(false);
}

void ParameterPagesC::build_filters()
{
    // Captions such as "Velocità di conversione:" need the wider column.
    auto* g = group(host_.page(2), "GB_Filter", "Filter", QRect(16, 24, 366, 230));
    // Six rows of 32 starting at 26 end at 218, inside the group's height of 230; another row
    // would need a taller box.
    Rows r {g, 10, 26, 224, 120, 32};
    combo_row(r, "Bandwidth:", "CbFilter",
              items({"Manual", "25 Hz", "10 Hz", "5 Hz", "2 Hz", "1.25 Hz", "1 Hz", "0.8 Hz", "0.5 Hz", "0.25 Hz"}));
    combo_row(r, "Conversion Rate:", "CBRate", items({"5", "10", "25", "50", "100", "250"}), "LbRate");
    edit_row(r, "Average:", "Eaverage");
    edit_row(r, "Time Monot:", "EtMotion");
    edit_row(r, "Time Oscillator:", "EtOscill");
    edit_row(r, "Range Oscill.:", "ErOscill");
}

void ParameterPagesC::build_weight_parameters()
{
    QWidget* page = host_.page(3);
    auto* g = group(page, "GB_WeightPar", "Weight Parameters", QRect(16, 24, 290, 200));
    Rows r {g, 10, 26, 134, 130, 32};
    edit_row(r, "0 Band:", "Ezband");
    combo_row(r, "0 track:", "cb_track", items({"None", "0.5/sec.", "1/Sec.", "2/Sec.", "3/Sec."}));
    edit_row(r, "Automatic 0:", "EAutozero");
    edit_row(r, "Motion:", "Estab");
    // Three digits let 200 be typed, the highest value on_percell keeps; 201 to 999 still fit the
    // field and are brought down there.
    edit_row(r, "Cell Capacity:", "Epercell")->setMaxLength(3);

}

void ParameterPagesC::build_in_out()
{
    QWidget* page = host_.page(4);
    auto* in = group(page, "GBInput", "Inputs", QRect(16, 24, 256, 100));
    Rows ri {in, 10, 26, 64, 170, 32};
    const QStringList functions = items({"Zero or R4eset peak", "Autotare", "Clear tare", "Peak", "Hold", "Send", "Data Log"});
    combo_row(ri, "Input 1:", "CbFunz1", functions);
    combo_row(ri, "Input 2:", "CbFunz2", functions);

    // The four outputs side by side, one caption per row.
    auto* out = group(page, "GBOutput", "OUTPUT", QRect(282, 24, 620, 316));
    const QStringList modes = items({"Net", "Gross", "Peak", "Process", "Unbalanced"});
    const char* const captions[] = {"Mode:", "Type:", "Sign:", "Stability:", "Setpoint:", "Hysteresis:", "Time:", "Delay:"};
    // The captions are made once, before the columns, because every output's control in a row is
    // tied to the same caption label.
    QLabel* row_caption[8];
    for (int row = 0; row < 8; ++row)
        row_caption[row] = label(out, captions[row], 10, 50 + row * 32, 96);
    for (int o = 1; o <= 4; ++o) {
        const QString n = QString::number(o);
        // Columns are 126 apart and 120 wide: output 1 starts at 108 and output 4 at 486, ending
        // at 606 within the 620 of the group.
        const int x = 108 + (o - 1) * 126;
        auto* head = label(out, "Output", x, 22, 120);
        head->setText(qv_text("Output") + u' ' + n);
        int y = 50;
        // Puts a control in the next free row of the current column and moves y on, so the order
        // of the combo and edit calls below decides which caption a control belongs to. The row is
        // found from y: 50 gives 0, 82 gives 1 and 274 gives 7. The array has eight captions, so a
        // column may hold no more than eight controls.
        const auto place = [&](QWidget* c) {
            c->setGeometry(x, y, 120, 26);
            WidgetRegistry::mark_caption(c, row_caption[(y - 50) / 32]);
            y += 32;
        };
        const auto combo = [&](const QString& name, const QStringList& list) {
            auto* c = new QComboBox(out);
            c->setObjectName(name);
            c->addItems(list);
            place(c);
        };
        const auto edit = [&](const QString& name) {
            auto* e = new QLineEdit(QStringLiteral("0"), out);
            e->setObjectName(name);
            place(e);
        };
        // These eight calls must follow the order of the captions array, from "Mode:" to "Delay:";
        // swapping two of them would put a control beside the wrong caption.
        combo("CBMode" + n, modes);
        // Output 1's control is named with a small b, "CbType1", the others "CBType2" to
        // "CBType4"; code that looks them up has to use the same spelling.
        combo(o == 1 ? QStringLiteral("CbType1") : "CBType" + n, items({"N. Open", "N. Closed"}));
        combo("CBSign" + n, items({"Positive", "Negative", "All"}));
        combo("CBStab" + n, items({"Normal", "Stable"}));
        edit("EVal" + n);
        edit("EHys" + n);
        edit("ETime" + n);
        edit("EDelay" + n);
    }
}

void ParameterPagesC::build_communications()
{
    QWidget* page = host_.page(5);
    // These lists are shared: the bauds and frames by both serial groups, the data list by both
    // and the network group. A change here reaches all of them.
    const QStringList bauds = items({"1200", "2400", "4800", "9600", "19200", "38400", "57600", "115200"});
    const QStringList frames = items({"N81", "N82", "E72", "E81", "O72", "O81"});
    const QStringList data = items({"Total", "Single"});
    auto* s1 = group(page, "GBRS232", "RS232", QRect(16, 70, 250, 150));
    Rows r1 {s1, 10, 24, 80, 140, 30};
    // Left empty because the choice of protocols depends on the program: prepara_pagine_modello
    // fills this list, CBProt2, cbeth_prot and the two cbcomd lists.
    combo_row(r1, "Protocol:", "CBProt1", {});
    combo_row(r1, "Baud:", "CBBaud1", bauds);
    combo_row(r1, "Frame:", "CBFrame1", frames);
    // The numbers of the Data boxes run the other way from the rest of their groups: RS232 has
    // CBdata2 and RS485 has CBdata1.
    combo_row(r1, "Data:", "CBdata2", data);

    auto* s2 = group(page, "GBRS485", "RS485", QRect(16, 226, 250, 186));
    Rows r2 {s2, 10, 24, 80, 140, 31};
    combo_row(r2, "Protocol:", "CBProt2", {});
    combo_row(r2, "Baud:", "CBBaud2", bauds);
    combo_row(r2, "Frame:", "CBFrame2", frames);
    edit_row(r2, "Address:", "EAddress1");
    combo_row(r2, "Data:", "CBdata1", data);

    auto* net = group(page, "GBNET", "Network Parameters", QRect(280, 70, 620, 342));
    Rows rn {net, 10, 24, 100, 150, 30};
    // Echannel and EAddress1 are separate settings that share the handler on_address, which treats
    // a typed 0 differently for each.
    edit_row(rn, "Address:", "Echannel", "lbaddress2");
    edit_row(rn, "IP Address:", "MEIP");
    edit_row(rn, "Subnet Mask:", "MESNET");
    edit_row(rn, "Gateway:", "MEGATE");
    edit_row(rn, "Port:", "eporta");
    combo_row(rn, "Baud:", "CBBaudField", {}, "lbBaudField");
    combo_row(rn, "Protocol:", "cbeth_prot", {}, "lb_prot");
    combo_row(rn, "Data:", "CBdataeth", data, "lbdataeth");
    combo_row(rn, "Mode:", "Cb_ModEth", items({"Net", "Gross", "Peak"}), "Lb_ModeEth");
    // A second cursor in the same group makes the right-hand column; it starts again at y 24 and
    // is independent of the left one. After four rows its y is 144, where the Enable box goes.
    Rows rs {net, 290, 24, 100, 150, 30};
    combo_row(rs, "Input area:", "cbinput", items({"32", "64", "96", "128"}), "lbinputarea");
    combo_row(rs, "Output area:", "cboutput", items({"32", "64", "96", "128"}), "lboutputarea");
    combo_row(rs, "Data 1:", "cbcomd1", {});
    combo_row(rs, "Data 2:", "cbcomd2", {});
    check(net, "cbenable", "Enable", QRect(300, rs.y, 180, 24));
    button(net, "btsend04", "Send", QRect(500, 296, 100, 32));
}

void ParameterPagesC::build_analog()
{
    QWidget* page = host_.page(6);
    auto* g = group(page, "GB_Set", "Settings", QRect(16, 24, 300, 160));
    Rows r {g, 10, 26, 100, 150, 32};
    // These modes stand only until the constructor calls prepara_pagine_modello, which refills the
    // list with the ones the program offers.
    combo_row(r, "Mode:", "CBAnaMode", items({"Net", "Gross", "Peak"}));
    combo_row(r, "Range:", "CBRange", items({"0÷10V", "0÷5V", "4÷20mA", "0÷20mA"}));
    edit_row(r, "Zero:", "Eanazero");
    edit_row(r, "Full Scale:", "EanaFS");
    // The user's analog trims: never shown, only carried for the fine adjustment.
    for (const char* n : {"Edit1", "Edit2"}) {
        auto* trim = new QLineEdit(QStringLiteral("0"), page);
        trim->setObjectName(n);
        trim->hide();
    }
}

void ParameterPagesC::build_functions()
{
    QWidget* page = host_.page(7);
    auto* key = group(page, "GBkeylock", "Keyboard lock", QRect(16, 90, 240, 80));
    // Each key has a box and, touching its right edge, a small square label: key 1 has them at x
    // 14 and 36, key 4 at 182 and 204. Both names end in the key's number.
    for (int k = 1; k <= 4; ++k) {
        auto* box = new QCheckBox(key);
        box->setObjectName(QStringLiteral("Cblockt%1").arg(k));
        box->setGeometry(14 + (k - 1) * 56, 32, 22, 22);
        auto* ind = new QLabel(key);
        ind->setObjectName(QStringLiteral("pbt%1").arg(k));
        ind->setGeometry(36 + (k - 1) * 56, 34, 16, 16);
        ind->setAutoFillBackground(true);
        ind->setStyleSheet(QStringLiteral("background: white; border: 1px solid gray;"));
    }

    auto* pw = group(page, "GB_password", "Password", QRect(270, 24, 250, 100));
    check(pw, "Cbstandby", "Standby:", QRect(10, 28, 110, 24));
    auto* es = new QLineEdit(QStringLiteral("0"), pw);
    es->setObjectName("estandby");
    es->setGeometry(126, 26, 100, 26);
    check(pw, "cbpassword", "Password:", QRect(10, 62, 110, 24));
    auto* ep = new QLineEdit(QStringLiteral("0"), pw);
    ep->setObjectName("epassword");
    ep->setGeometry(126, 60, 100, 26);


    auto* alarm = group(page, "GB_AlarmUnb", "Unbalanced Alarm", QRect(270, 236, 250, 64));
    // The row pitch is left to the default of Rows here and in the three groups below, as each has
    // a single row.
    Rows ra {alarm, 10, 26, 110, 110};
    edit_row(ra, "Threshold:", "eAlarmUnb");

    auto* peak = group(page, "GB_Peak", "Peak Settings", QRect(534, 24, 220, 64));
    Rows rp {peak, 10, 26, 60, 130};
    combo_row(rp, "Peak:", "CBpeak", items({"OFF", "NET", "GROSS"}));
    auto* met = group(page, "GBmetric", "Operational mode", QRect(534, 94, 220, 64));
    Rows rm {met, 10, 26, 60, 130};
    // prepara_pagine_modello takes index 1 of this list as metric mode and then shows the gravity
    // group, so METRIC must stay second.
    combo_row(rm, "Mode:", "cbmetric", items({"FREE", "METRIC"}));
    auto* mem = group(page, "gb_memory", "Memory settings", QRect(534, 164, 300, 64));
    Rows rme {mem, 10, 26, 84, 116};
    combo_row(rme, "Memory:", "cb_memory", items({"NO", "ALIBI MEMORY"}));
    // Shown only for an alibi memory in metric mode (the memory fields decide).
    button(mem, "BT_Delmem", "Erase", QRect(216, 22, 76, 30))->hide();

    auto* clock = group(page, "Gb_Clock", "Clock Settings", QRect(16, 176, 240, 104));
    auto* date = new QDateEdit(clock);
    date->setObjectName("Date_pick");
    date->setDisplayFormat(QStringLiteral("dd/MM/yyyy"));
    date->setGeometry(10, 28, 130, 28);
    auto* time = new QTimeEdit(clock);
    time->setObjectName("Time_pick");
    time->setDisplayFormat(QStringLiteral("HH:mm:ss"));
    time->setGeometry(10, 64, 130, 28);

    auto* lang = group(page, "GB_Language", "Language", QRect(16, 290, 240, 64));
    button(lang, "BtIta", "Ita", QRect(10, 24, 100, 30));
    button(lang, "BtEng", "Eng", QRect(120, 24, 100, 30));
}

void ParameterPagesC::build_logger()
{
    QWidget* page = host_.page(12);
    // The host may have no such page. Nothing is built then, and the code that uses these controls
    // has to accept that a lookup by name finds none.
    if (!page)
        return;
    logger_.build_pc_logger(QRect(350, 24, 430, 200), "PC");
    auto* g = group(page, "GB_DLKRV", "Internal", QRect(16, 24, 320, 190));
    // Qt disables the children of a checkable group while it is unchecked, so the fields start out
    // greyed.
    g->setCheckable(true);
    g->setChecked(false);
    Rows r {g, 10, 30, 90, 170, 34};
    // enable_interval goes by the index: 0 hides both the trigger and the interval, 1 shows the
    // trigger, 2 shows both.
    combo_row(r, "Type:", "cblogtype", items({"None", "Single", "Continue"}));
    combo_row(r, "Trigger:", "cblogtrigger", items({"Manual", "OUT 1", "OUT 2"}), "lblogtrigger");
    combo_row(r, "Interval", "cbloginterval",
              items({"10 Minuts", "5 Minuts", "1 Minut", "10 Seconds", "5 Seconds", "2 Seconds", "1 Hz", "5 Hz", "10 Hz",
                     "High"}),
              "lbloginterval");
    button(g, "btSave", "Save Data", QRect(190, r.y + 4, 110, 32));
}

void ParameterPagesC::build_factory_options()
{
    QWidget* page = host_.page(13);
    if (!page)
        return;
    auto* g = group(page, "GB_Options", "Hardware selection", QRect(16, 24, 300, 170));
    Rows r {g, 10, 26, 90, 170, 32};
    combo_row(r, "Fieldbus:", "cbhardware",
              items({"RS485", "PROFIBUS", "PROFINET", "DEVICENET", "CANOPEN", "ETHERNET", "ETHERNET/IP", "ETHERCAT"}));
    combo_row(r, "Analog:", "CBanalog", items({"NO", "UNIPOLAR", "BIPOLAR"}));
    combo_row(r, "Memory:", "cbmemory", items({"NO", "ALIBI MEMORY"}));
    // on_cells_text reads this choice as the limit for the number of cells: index 1 allows 8, and
    // anything else, a missing list included, allows 4.
    combo_row(r, "N.of cells:", "CbNCells", items({"4", "8"}));

    auto* clock = group(page, "GB_DateTime", "Date/Time", QRect(16, 200, 300, 64));
    label(clock, "PC date and time", 10, 26, 170);
    button(clock, "btdata", "Set", QRect(190, 22, 96, 30));
}

void ParameterPagesC::build_cells_view()
{
    QWidget* page = host_.page(0);
    if (!page)
        return;
    auto* g = group(page, "GB_cells", "Cells", QRect(16, 24, 360, 160));
    // The same two columns of four as the sensitivities, 24 apart: cell 4 ends at y 118, just
    // above the button at 122. The labels start hidden because refresh_cells shows as many as are
    // in use, finding them as "Lb_Hcell" plus the number.
    for (int c = 1; c <= kCells; ++c) {
        auto* l = new QLabel(QStringLiteral("C%1: ------").arg(c), g);
        l->setObjectName(QStringLiteral("Lb_Hcell%1").arg(c));
        l->setGeometry(10 + ((c - 1) / 4) * 170, 24 + ((c - 1) % 4) * 24, 160, 22);
        l->hide();
    }
    // Each click moves cell_view_ to the next of its three views; apply_cells disables the button
    // when there is one cell or no valid count.
    button(g, "Bt_ViewCells", "Change view", QRect(10, 122, 140, 30));
}

} // namespace qv
