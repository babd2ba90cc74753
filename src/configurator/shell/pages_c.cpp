// Values onto build C's pages and the technician's changes back to the
// instrument. Filling a control never writes: change events are blocked while
// a value is put in, and a write goes out only when the value really changed.

#include "shell/pages_c.h"

#include "shell/page_values.h"

#include "link/link.h"
#include "link/pump.h"
#include "model/app_log.h"
#include "model/parameter_model.h"
#include "shell/main_window.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDateTime>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTabWidget>
#include <QTimeEdit>

#include <cmath>

namespace qv {

namespace {

using namespace rules;

// Build C codes the rules below refer to by meaning.
enum : int {
    // Entries ending in 1 open runs of consecutive codes, so cell i is found by adding i to the
    // first one. CFG_PUNTIZERO1 (154) and CFG_PUNTIFS1 (162) are eight codes apart and adjoin,
    // which apply_store() uses to test both runs as a single range.
    FUN_STANDBY = 1, FUN_PASSWORD = 2, FUN_KEYLOCK = 3, FUN_DATALOGGER = 5, FUN_LANGUAGE = 10, CAL_CAPAC = 11,
    CAL_SENSIT1 = 12, CAL_VALDIV = 20, CAL_DECIMAL = 21, CAL_SPAN = 24, CAL_ZERO_LINEAR = 25, CAL_G_CAL = 36,
    CAL_G_USE = 37, PAR_FULLSCALE = 45, PAR_OPERATING_MODE = 50, COM_PROT232 = 81, COM_PROTBUS = 82,
    COM_PROTETH = 83, COM_BAUDFIELD = 87, COM_ADDRESS = 93, COM_IPADDR1 = 94, COM_PARAM1 = 107, COM_PARAM2 = 108,
    COM_CHANNEL = 112, ANA_MODE = 115, CAL_NCELLS = 121, CELL_ZERO1 = 122, CELL_FACTOR1 = 130, PAR_UNIT = 138,
    ALARM_UNB = 142, ALARM_PERCELL = 143, COM_ENABLEBUS = 144, CFG_NCELLS = 150, CFG_FIELDBUS = 151, CFG_OUTAN = 152,
    CFG_MEMORY = 153, CFG_PUNTIZERO1 = 154, CFG_PUNTIFS1 = 162, WGT_PUNTI1 = 172, DATA_ANNO = 186, WGT_ALARM = 190,
};

// Codes that one control can show without further work. apply() tries this table first, so a code
// listed here is meant to need none of the special cases in its switch.
const std::vector<ApplyRule>& rules_c()
{
    static const std::vector<ApplyRule> r = {
        {4, Fam::Combo, "CBpeak"}, {6, Fam::Combo, "cblogtrigger"}, {7, Fam::Combo, "cbloginterval"},
        {22, Fam::Weight, "epretare"}, {23, Fam::Text, "Ezero"},
        {31, Fam::PointWeight, "Epeso1a"}, {32, Fam::PointWeight, "Epeso2a"}, {33, Fam::PointWeight, "Epeso3a"},
        {34, Fam::PointWeight, "Epeso4a"}, {35, Fam::PointWeight, "Epeso5a"},
        {36, Fam::Scaled, "E_G_Cal", nullptr, C1, 100000, "0.00000"}, {37, Fam::Scaled, "E_G_use", nullptr, C1, 100000, "0.00000"},
        {39, Fam::Combo, "CbFilter"}, {40, Fam::Combo, "CBRate"},
        {41, Fam::Text, "Eaverage"}, {42, Fam::Text, "EtMotion"}, {43, Fam::Text, "EtOscill"}, {44, Fam::Text, "ErOscill"},
        {46, Fam::Text, "Estab"}, {47, Fam::Weight, "EAutozero"}, {48, Fam::Combo, "cb_track"}, {49, Fam::Text, "Ezband"},
        {51, Fam::Combo, "CbFunz1"}, {52, Fam::Combo, "CbFunz2"},
        {53, Fam::Combo, "CBMode1"}, {54, Fam::Combo, "CBMode2"}, {55, Fam::Combo, "CBMode3"}, {56, Fam::Combo, "CBMode4"},
        {57, Fam::Combo, "CbType1"}, {58, Fam::Combo, "CBType2"}, {59, Fam::Combo, "CBType3"}, {60, Fam::Combo, "CBType4"},
        {61, Fam::Combo, "CBSign1"}, {62, Fam::Combo, "CBSign2"}, {63, Fam::Combo, "CBSign3"}, {64, Fam::Combo, "CBSign4"},
        {65, Fam::Combo, "CBStab1"}, {66, Fam::Combo, "CBStab2"}, {67, Fam::Combo, "CBStab3"}, {68, Fam::Combo, "CBStab4"},
        {69, Fam::Weight, "EHys1"}, {70, Fam::Weight, "EHys2"}, {71, Fam::Weight, "EHys3"}, {72, Fam::Weight, "EHys4"},
        {73, Fam::Scaled, "ETime1", nullptr, C1, 100, "0.00"}, {74, Fam::Scaled, "ETime2", nullptr, C1, 100, "0.00"},
        {75, Fam::Scaled, "ETime3", nullptr, C1, 100, "0.00"}, {76, Fam::Scaled, "ETime4", nullptr, C1, 100, "0.00"},
        {77, Fam::Scaled, "EDelay1", nullptr, C1, 100, "0.00"}, {78, Fam::Scaled, "EDelay2", nullptr, C1, 100, "0.00"},
        {79, Fam::Scaled, "EDelay3", nullptr, C1, 100, "0.00"}, {80, Fam::Scaled, "EDelay4", nullptr, C1, 100, "0.00"},
        {81, Fam::Combo, "CBProt1"}, {82, Fam::Combo, "CBProt2"}, {83, Fam::Combo, "cbeth_prot"},
        {85, Fam::Combo, "CBBaud1"}, {86, Fam::Combo, "CBBaud2"}, {87, Fam::Combo, "CBBaudField"},
        {89, Fam::Combo, "CBFrame1"}, {90, Fam::Combo, "CBFrame2"},
        {106, Fam::Text, "eporta"}, {107, Fam::Combo, "cbcomd1"}, {108, Fam::Combo, "cbcomd2"}, {109, Fam::Combo, "Cb_ModEth"},
        {110, Fam::ComboText, "cbinput"}, {111, Fam::ComboText, "cboutput"}, {112, Fam::Text, "Echannel"},
        {113, Fam::Weight, "Eanazero"}, {114, Fam::Weight, "EanaFS"}, {115, Fam::Combo, "CBAnaMode"}, {116, Fam::Combo, "CBRange"},
        {117, Fam::Weight, "EVal1"}, {118, Fam::Weight, "EVal2"}, {119, Fam::Weight, "EVal3"}, {120, Fam::Weight, "EVal4"},
        {142, Fam::Weight, "eAlarmUnb"}, {143, Fam::Text, "Epercell"}, {144, Fam::Check, "cbenable"},
        {145, Fam::Combo, "CBdata1"}, {146, Fam::Combo, "CBdata2"}, {147, Fam::Combo, "CBdataeth"},
        {150, Fam::Combo, "CbNCells"},
    };
    return r;
}

// The opposite direction: control name first, then the code it writes. Echannel, Epercell,
// cbenable and EAddress1 are left out on purpose because wire_handlers() connects them separately;
// a row here as well would give the same edit two handlers.
const std::vector<EditRule>& edit_rules_c()
{
    static const std::vector<EditRule> r = {
        {"CBpeak", 4, Edit::Combo}, {"cblogtrigger", 6, Edit::Combo}, {"cbloginterval", 7, Edit::Combo},
        {"cb_track", 48, Edit::Combo}, {"CbFunz1", 51, Edit::Combo}, {"CbFunz2", 52, Edit::Combo},
        {"CBMode1", 53, Edit::Combo}, {"CBMode2", 54, Edit::Combo}, {"CBMode3", 55, Edit::Combo},
        {"CBMode4", 56, Edit::Combo}, {"CbType1", 57, Edit::Combo}, {"CBType2", 58, Edit::Combo},
        {"CBType3", 59, Edit::Combo}, {"CBType4", 60, Edit::Combo}, {"CBSign1", 61, Edit::Combo},
        {"CBSign2", 62, Edit::Combo}, {"CBSign3", 63, Edit::Combo}, {"CBSign4", 64, Edit::Combo},
        {"CBStab1", 65, Edit::Combo}, {"CBStab2", 66, Edit::Combo}, {"CBStab3", 67, Edit::Combo},
        {"CBStab4", 68, Edit::Combo}, {"CBProt1", 81, Edit::Combo}, {"CBProt2", 82, Edit::Combo},
        {"cbeth_prot", 83, Edit::Combo}, {"CBBaud1", 85, Edit::Combo}, {"CBBaud2", 86, Edit::Combo},
        {"CBBaudField", 87, Edit::Combo}, {"CBFrame1", 89, Edit::Combo}, {"CBFrame2", 90, Edit::Combo},
        {"cbcomd1", 107, Edit::Combo}, {"cbcomd2", 108, Edit::Combo}, {"Cb_ModEth", 109, Edit::Combo},
        {"CBAnaMode", 115, Edit::Combo}, {"CBRange", 116, Edit::Combo}, {"CBdata1", 145, Edit::Combo},
        {"CBdata2", 146, Edit::Combo}, {"CBdataeth", 147, Edit::Combo}, {"CbNCells", 150, Edit::Combo},
        {"cbinput", 110, Edit::ComboText}, {"cboutput", 111, Edit::ComboText},
        {"estandby", 1, Edit::Text}, {"epassword", 2, Edit::Text}, {"Eaverage", 41, Edit::Text},
        {"EtMotion", 42, Edit::Text}, {"EtOscill", 43, Edit::Text}, {"ErOscill", 44, Edit::Text},
        {"Estab", 46, Edit::Text}, {"Ezband", 49, Edit::Text}, {"eporta", 106, Edit::Text},
        {"EAutozero", 47, Edit::Weight}, {"Eanazero", 113, Edit::Weight}, {"EanaFS", 114, Edit::Weight},
        {"EVal1", 117, Edit::Weight}, {"EVal2", 118, Edit::Weight}, {"EVal3", 119, Edit::Weight},
        {"EVal4", 120, Edit::Weight}, {"eAlarmUnb", 142, Edit::Weight},
        {"EHys1", 69, Edit::Weight, C1, 65535}, {"EHys2", 70, Edit::Weight, C1, 65535}, {"EHys3", 71, Edit::Weight, C1, 65535},
        {"EHys4", 72, Edit::Weight, C1, 65535},
        {"ETime1", 73, Edit::Hundredths}, {"ETime2", 74, Edit::Hundredths}, {"ETime3", 75, Edit::Hundredths},
        {"ETime4", 76, Edit::Hundredths}, {"EDelay1", 77, Edit::Hundredths}, {"EDelay2", 78, Edit::Hundredths},
        {"EDelay3", 79, Edit::Hundredths}, {"EDelay4", 80, Edit::Hundredths},
    };
    return r;
}

// Builds a numbered control name, so base "e_sig" with 3 gives "e_sig3". The result is a
// temporary: constData() on it may be used only inside the same full expression, never kept in a
// pointer.
QByteArray indexed(const char* base, int n)
{
    return (QLatin1String(base) + QString::number(n)).toLatin1();
}

} // namespace

// The order matters: pages are built, then the widgets collected, then the handlers wired.
// wire_handlers() skips a control it can't find, so wiring too early would leave fields silently
// unconnected instead of failing.
ParameterPagesC::ParameterPagesC(TForm1& form, ConfiguratorState& state, ParameterModel& model, Link& engine,
                                  QObject* parent)
    : PagesBase(form, state, model, engine, parent)
{
    build_calibration();
    build_filters();
    build_weight_parameters();
    build_in_out();
    build_communications();
    build_analog();
    build_functions();
    build_logger();
    build_factory_options();
    build_cells_view();
    collect_widgets();
    wire_handlers();
    // The clock pickers start at the PC's time, the program-dependent lists
    // exist before the first values arrive.
    const QDateTime now = QDateTime::currentDateTime();
    if (auto* d = w<QDateEdit>("Date_pick"))
        d->setDate(now.date());
    if (auto* t = w<QTimeEdit>("Time_pick"))
        t->setTime(now.time());
    prepara_pagine_modello();
    prepara_fieldbus();
    enable_interval();
}

// The division is set after the replay so that it works on CBUnit as the replayed entries left it.
// setup_read_done() ends with the same step.
void ParameterPagesC::aggiorna_pagine()
{
    apply_all_entries();
    imposta_divisione(w<QComboBox>("CBUnit"));
}

// ---- applying ----------------------------------------------------------------------------------

void ParameterPagesC::apply(int code, const QString& v)
{
    // The index is built from the table on the first call and kept for later ones. Whatever
    // apply_rule() doesn't take goes on to the switch, which handles values that touch several
    // controls, change what is visible or are only remembered.
    static const RuleIndex index(rules_c());
    if (apply_rule(index, code, v))
        return;

    switch (code) {
    case FUN_STANDBY:
    case FUN_PASSWORD:
        apply_check_with_field(code == FUN_STANDBY ? "estandby" : "epassword",
                               code == FUN_STANDBY ? "Cbstandby" : "cbpassword", v);
        break;
    case FUN_KEYLOCK: apply_keylock(v); break;
    case FUN_DATALOGGER: apply_logger(v); break;
    case FUN_LANGUAGE:
        // Any non-zero number counts as the second language; text that isn't a number leaves the
        // colours alone.
        if (auto n = integer_of(v))
            colour_language(*n != 0);
        break;
    case CAL_CAPAC: apply_capacity(0, v, CAL_DECIMAL); break;
    case CAL_VALDIV: apply_step(0, v); break;
    case CAL_DECIMAL:
        if (auto d = integer_of(v))
            apply_decimals(0, int(*d), {"CBUnit"});
        break;
    case CAL_SPAN: apply_span(0, v); break;
    case PAR_FULLSCALE: apply_full_scale(0, v); break;
    case PAR_OPERATING_MODE:
        if (auto n = integer_of(v)) {
            set_combo("cbmetric", int(*n));
            // Has to follow set_combo(), because prepara_pagine_modello() reads cbmetric back to
            // decide metric_ and whether GB_gravita shows.
            prepara_pagine_modello();
        }
        break;
    case COM_ADDRESS: apply_address(v); break;
    case CAL_NCELLS: apply_cells(v); break;
    case PAR_UNIT:
        if (auto n = integer_of(v)) {
            set_combo("cb_Unit", int(*n));
            // Filling the combo raises no change event, so the cb_Unit handler that normally
            // updates unita_ doesn't run and the text is copied here.
            if (auto* c = w<QComboBox>("cb_Unit"))
                unita_ = c->currentText();
        }
        break;
    case CFG_FIELDBUS: apply_fieldbus_board(v); break;
    case CFG_OUTAN: apply_analog_board(v); break;
    case CFG_MEMORY: apply_memory(v); break;
    default:
        if (code >= CAL_SENSIT1 && code < CAL_SENSIT1 + kCells) {
            if (auto x = number_of(v)) {
                // The entry is in ten-thousandths: 19998 is shown as 1.9998. The number kept in
                // sensibilita_ is parsed back from the shown text, so later calculations use
                // exactly the figure on the page, or 0 if it can't be parsed.
                const QString shown = format_float(QStringLiteral("0.0000"), *x / 10000);
                set_text(indexed("ESensibility", code - CAL_SENSIT1 + 1).constData(), shown);
                sensibilita_[std::size_t(code - CAL_SENSIT1)] = as_number(shown).value_or(0);
            }
        } else if (code >= COM_IPADDR1 && code < COM_IPADDR1 + 12) {
            // Twelve codes hold three addresses of four bytes each. Code 99 is 5 past the first
            // one, so 5 / 4 = 1 and 5 % 4 = 1 pick the second address and its second byte.
            apply_ip_byte((code - COM_IPADDR1) / 4, (code - COM_IPADDR1) % 4, v);
        } else if (code >= CELL_ZERO1 && code <= WGT_ALARM) {
            // This range is wider than the values worth keeping; apply_store() does the exact
            // selection and ignores the rest.
            apply_store(code, v);
        }
        break;
    }
}

// Keeps calibration figures that have no field of their own, for later calculations such as the
// means in apply_cells(). An entry that isn't a number leaves the earlier figure in place.
void ParameterPagesC::apply_store(int code, const QString& v)
{
    if (code >= CELL_FACTOR1 && code < CELL_FACTOR1 + kCells) {
        // Factors are handled before the integer parsing below because they carry decimals. They
        // are rounded to four places: 1.23456 becomes 12346 / 10000 = 1.2346.
        if (auto x = number_of(v))
            fattore_[std::size_t(code - CELL_FACTOR1)] = std::round(*x * 10000.0) / 10000.0;
        return;
    }
    const bool stored = (code >= CELL_ZERO1 && code < CELL_ZERO1 + kCells) ||
                        (code >= CFG_PUNTIZERO1 && code < CFG_PUNTIFS1 + kCells) ||
                        (code >= WGT_PUNTI1 && code < WGT_PUNTI1 + kCells) || code == WGT_ALARM || code == 184 ||
                        code == 185;
    if (!stored)
        return;
    const auto n = integer_of(v);
    if (!n)
        return;
    // The order of arrival counts for the factory points: a span is worked out once, from the zero
    // held at that moment. With a zero of 100000 already stored, a full-scale point of 900000
    // gives a span of 800000; a zero that comes in afterwards doesn't recompute it.
    if (code >= CELL_ZERO1 && code < CELL_ZERO1 + kCells)
        zero_calibrato_[std::size_t(code - CELL_ZERO1)] = *n;
    else if (code >= CFG_PUNTIZERO1 && code < CFG_PUNTIZERO1 + kCells)
        zero_fabbrica_[std::size_t(code - CFG_PUNTIZERO1)] = *n;
    else if (code >= CFG_PUNTIFS1 && code < CFG_PUNTIFS1 + kCells)
        // Factory zeros come first in the block, so the span is the distance.
        span_fabbrica_[std::size_t(code - CFG_PUNTIFS1)] = *n - zero_fabbrica_[std::size_t(code - CFG_PUNTIFS1)];
    else if (code >= WGT_PUNTI1 && code < WGT_PUNTI1 + kCells)
        punti_cella_[std::size_t(code - WGT_PUNTI1)] = *n;
    else if (code == WGT_ALARM)
        risultato_bilanciamento_ = int(*n);
    else if (code == 184)
        offset_ana_utente_ = *n;
    else
        fs_ana_utente_ = *n;
}

// The trigger applies to every logger type but the first, the interval to the third item only. A
// missing type list counts as item 0 and hides both.
void ParameterPagesC::enable_interval()
{
    const auto* type = w<QComboBox>("cblogtype");
    const int t = type ? type->currentIndex() : 0;
    set_visible({"cbloginterval", "lbloginterval"}, t == 2);
    set_visible({"cblogtrigger", "lblogtrigger"}, t >= 1);
}

// Takes the cell count, adapts the page to it, averages the factory points of the cells in use and
// turns the calibration entries into signals. The means rest on what apply_store() has kept so
// far, so this needs the factory zeros and spans to be in already.
void ParameterPagesC::apply_cells(const QString& v)
{
    auto* field = w<QLineEdit>("Lb_NCells");
    if (field) {
        // Without the block, setText() would run on_cells_text(), which would write the count back
        // to the instrument and queue reads of the factory zeros.
        const QSignalBlocker quiet(field);
        field->setText(v);
    }
    const auto n = integer_of(field ? field->text() : v);
    if (!n)
        return;
    // The count later bounds the loop over the per-cell arrays, so a figure beyond kCells is
    // refused before it is stored or used.
    if (*n < 0 || *n > kCells)
        return fail(QStringLiteral("Number of cells out of range (%1)").arg(*n));
    numero_celle_ = int(*n);
    // Only the cells in use have a sensitivity to show.
    show_sensitivities(int(*n));
    const bool one = *n == 1;
    set_visible({"GBequilib"}, !one);
    // With one cell the view button is disabled, so a view left at 2 or 3 could no longer be
    // stepped on; it goes back to 1 here.
    if (one)
        cell_view_ = 1;
    if (QWidget* b = any(QStringLiteral("Bt_ViewCells")))
        b->setEnabled(!one);
    // Zero passes the range check above, so the sensitivities are hidden first, but the means
    // below divide by the count and can't be formed.
    if (*n == 0)
        return fail(QStringLiteral("Division by zero"));

    // Sums are 64 bits wide so that adding up raw counts can't overflow. The division is whole:
    // zeros of 100000 and 100003 give a mean of 100001.
    qint64 zero = 0, span = 0;
    for (int i = 0; i < *n; ++i) {
        zero += zero_fabbrica_[std::size_t(i)];
        span += span_fabbrica_[std::size_t(i)];
    }
    mean_adc_zero_ = zero / *n;
    mean_adc_span_ = span / *n;

    // Shows one calibration point in its e_sig field and tells the caller whether it could. An
    // entry that is missing or not a number returns false without a message; a zero mean span is
    // reported as an error.
    const auto signal = [this, n](int point) {
        const auto r = integer_of(entry_value(CAL_ZERO_LINEAR + point));
        if (!r)
            return false;
        QString shown;
        // Two forms share the same code. Below 100000 the entry is already a signal in
        // ten-thousandths, so 15000 shows 1.5000. From 100000 up it is a raw count: with mean zero
        // 100000, mean span 800000 and 2 cells, 500000 gives (400000 / 2) * 2 / 800000 = 0.5000.
        if (*r >= 100000) {
            // A raw count: relative to the mean factory points of the cells.
            if (mean_adc_span_ == 0) {
                fail(QStringLiteral("Division by zero"));
                return false;
            }
            shown = format_float(QStringLiteral("0.0000"),
                                 (double(*r - mean_adc_zero_) / double(*n)) * 2.0 / double(mean_adc_span_));
        } else {
            shown = format_float(QStringLiteral("0.0000"), double(*r) / 10000.0);
        }
        set_text(indexed("e_sig", point).constData(), shown);
        return true;
    };
    // Point 0 is the condition for the rest: if it can't be shown, Tab_Cal isn't enabled here and
    // the other points aren't tried.
    if (!signal(0))
        return;
    if (auto* pager = w<QTabWidget>("Tab_Cal")) {
        pager->setStyleSheet(QStringLiteral("QTabWidget::pane { background: #a6caf0; }"));
        pager->setEnabled(true);
    }
    // Stops at the first point that can't be shown; the fields after it keep their previous text.
    for (int p = 1; p <= 5; ++p)
        if (!signal(p))
            return;
}

// The same address appears in three places. Only EAddress1 has a handler in wire_handlers(), and
// on_address() refreshes the other two when the technician types in it.
void ParameterPagesC::apply_address(const QString& v)
{
    set_text("EAddress1", v);
    set_text("Eaddress", v);
    set_text("lbaddress", v);
}

// ---- writing -----------------------------------------------------------------------------------

void ParameterPagesC::wire_handlers()
{
    // The table covers the plain fields. The connections below are for controls whose edits need a
    // limit, a copy kept in this class or an update elsewhere on the pages.
    wire_edit_rules(edit_rules_c());
    // The type list starts with "None": the logger's value is the item itself.
    wire_logger(FUN_DATALOGGER, 0);
    wire_common({CFG_FIELDBUS, CFG_MEMORY, CFG_OUTAN, COM_ENABLEBUS, FUN_STANDBY, FUN_PASSWORD, FUN_KEYLOCK, CAL_G_CAL,
                 CAL_G_USE, COM_IPADDR1, FUN_LANGUAGE, DATA_ANNO});
    if (auto* c = w<QComboBox>("cb_Unit"))
        connect(c, &QComboBox::currentIndexChanged, this, [this, c] {
            aggiorna_valore(PAR_UNIT, QString::number(c->currentIndex()), 1);
            unita_ = c->currentText();
        });
    if (auto* e = w<QLineEdit>("EAddress1"))
        connect(e, &QLineEdit::textChanged, this, [this, e] { on_address(e, COM_ADDRESS); });
    if (auto* e = w<QLineEdit>("Echannel"))
        connect(e, &QLineEdit::textChanged, this, [this, e] { on_address(e, COM_CHANNEL); });
    if (auto* e = w<QLineEdit>("Lb_NCells"))
        connect(e, &QLineEdit::textChanged, this, [this] { on_cells_text(); });
    if (auto* e = w<QLineEdit>("Epercell"))
        connect(e, &QLineEdit::textChanged, this, [this] { on_percell(); });
    // Steps through the three views in a circle: 1, 2, 3, then 3 % 3 + 1 = 1 again.
    if (auto* b = w<QPushButton>("Bt_ViewCells"))
        connect(b, &QPushButton::clicked, this, [this] { cell_view_ = cell_view_ % 3 + 1; });
}

// Runs on every change of the text, so typing 12 passes through 1 and then 12. Text that isn't a
// number is left alone, which lets the field be emptied before a new address is typed.
void ParameterPagesC::on_address(QLineEdit* field, int code)
{
    if (!address_events_)
        return;
    const auto n = as_integer(field->text());
    if (!n)
        return;
    // This instrument takes the highest address for anything above it.
    qlonglong a = *n;
    // With a limit of 126, typing 200 turns into 126. Zero is replaced by the limit too, but only
    // for COM_ADDRESS; for COM_CHANNEL a zero stands.
    if (a > indirizzo_max_ || (code == COM_ADDRESS && a == 0))
        a = indirizzo_max_;
    // setText() can raise textChanged and re-enter this method. The flag makes that inner call
    // return at once, and it must be set again at the end or later typing in either address field
    // would be ignored.
    address_events_ = false;
    field->setText(QString::number(a));
    aggiorna_valore(code, field->text(), 1);
    if (code == COM_ADDRESS) {
        set_text("Eaddress", field->text());
        set_text("lbaddress", field->text());
    }
    address_events_ = true;
}

// Limits the typed count to what the selected input board takes, updates the page, writes the
// count and then asks again for the factory zero of each possible cell.
void ParameterPagesC::on_cells_text()
{
    auto* field = w<QLineEdit>("Lb_NCells");
    const auto n = field ? as_integer(field->text()) : std::nullopt;
    if (!n)
        return; // an emptied field: nothing to write until a number is typed
    const auto* inputs = w<QComboBox>("CbNCells");
    // The second item of CbNCells allows 8 cells, any other state 4, including a missing list.
    // Typing 6 with the first item selected therefore becomes 4.
    const int most = inputs && inputs->currentIndex() == 1 ? 8 : 4;
    qlonglong cells = *n;
    if (cells > most) {
        cells = most;
        // The corrected text would otherwise trigger this handler a second time before the first
        // pass has written the value.
        const QSignalBlocker quiet(field);
        field->setText(QString::number(most));
    }
    show_sensitivities(int(cells));
    set_visible({"GBequilib"}, cells != 1);
    aggiorna_valore(CAL_NCELLS, field->text(), 1);
    for (int c = 0; c < kCells; ++c)
        engine_.read(CFG_PUNTIZERO1 + c);
}

// Control names count from 1, so 3 cells show numbers 1 to 3 and hide the others, each with its
// label. A count of 0 hides them all.
void ParameterPagesC::show_sensitivities(int cells)
{
    for (int c = 1; c <= kCells; ++c)
        for (const char* base : {"ESensibility", "lbSensibility"})
            if (QWidget* s = any(QString::fromLatin1(indexed(base, c))))
                s->setVisible(c <= cells);
}

void ParameterPagesC::on_percell()
{
    auto* field = w<QLineEdit>("Epercell");
    // Parsed as a decimal number, so 200.5 is caught as well and becomes 200. The replacement is
    // made quietly to avoid running this handler twice; the write below then sends the limited
    // text.
    if (const auto n = as_number(field->text()); n && *n > 200) {
        const QSignalBlocker quiet(field);
        field->setText(QStringLiteral("200"));
    }
    aggiorna_valore(ALARM_PERCELL, field->text(), 1);
}

// ---- decimals ------------------------------------------------------------------------------

void ParameterPagesC::aggiorna_virgole()
{
    // Does nothing until decimal_update_on is set, which connection_done() does, so values
    // arriving during the first read aren't reformatted midway. It also stops once shutdown has
    // begun.
    if (engine_.shutdown_begun() || !state_.decimal_update_on)
        return;
    // The unbalance alarm alone is sent: the instrument compares it in counts.
    const std::vector<WeightField> fields = {
        {"Eportata_max", 11}, {"epretare", 22}, {"efs", 45},   {"Epeso1", -1},  {"Epeso2", -1},    {"Epeso3", -1},
        {"Epeso4", -1},       {"Epeso5", -1},   {"Epeso1a", 31}, {"Epeso2a", 32}, {"Epeso3a", 33},   {"Epeso4a", 34},
        {"Epeso5a", 35},      {"lb_range1", -1}, {"lb_range2", -1}, {"EVal1", 117}, {"EVal2", 118},  {"EHys1", 69},
        {"EHys2", 70},        {"EHys3", 71},    {"EHys4", 72},  {"EAutozero", 47}, {"Eanazero", 113}, {"EanaFS", 114},
        {"eAlarmUnb", ALARM_UNB, 1},
    };
    // Passing alarm_held_ keeps the alarm from being sent while a step change is still undecided;
    // division_change_ends() sends it afterwards if the step is accepted.
    if (!reformat(fields, model_.formato_peso(0), alarm_held_))
        scrivi_log(QStringLiteral("Errore: Aggiornamento virgole errato"));
}

// The index is ignored: this build answers with the same three codes whichever one is asked for.
PagesBase::DivisionCodes ParameterPagesC::division_codes(int) const
{
    return {CAL_VALDIV, CAL_DECIMAL, CAL_SPAN};
}

// The alarm is sent in the new counts only once the new step is accepted:
// a step that is taken back must not leave a rescaled alarm behind.
void ParameterPagesC::division_change_begins()
{
    alarm_held_ = true;
}

// The hold is lifted whether or not the step was accepted, so later reformatting can send the
// alarm again. The text is stripped of its points because the value travels in counts.
void ParameterPagesC::division_change_ends(bool accepted)
{
    alarm_held_ = false;
    if (accepted)
        if (auto* alarm = w<QLineEdit>("eAlarmUnb"))
            aggiorna_valore(ALARM_UNB, without_points(alarm->text()), 1);
}

// ---- what the program decides --------------------------------------------------------------------

void ParameterPagesC::prepara_pagine_modello()
{
    // Called again whenever something it reads may have changed: from the constructor, on a new
    // operating mode and from connection_done(). It depends on the program number, the minor
    // firmware number and cbmetric.
    const int prog = state_.versione.program_number;
    const int rel = state_.versione.firmware_minor;
    // For this combination the metric group is hidden and metric_ keeps its previous value; the
    // combo isn't consulted.
    if (prog == 1 && rel < 6) {
        set_visible({"GBmetric"}, false);
    } else {
        set_visible({"GBmetric"}, true);
        const auto* m = w<QComboBox>("cbmetric");
        metric_ = m && m->currentIndex() == 1;
        set_visible({"GB_gravita"}, metric_);
    }

    const QStringList net_gross = {qv_text("NET"), qv_text("GROSS")};
    QStringList comd, prot2, prot1, eth, ana;
    // The position in a list is the value exchanged with the instrument, so the order of the items
    // matters. Modbus RTU on the first port is position 2 for program 7 but position 5 for the
    // others, after the five common items.
    if (prog == 7) {
        set_visible({"GB_Peak", "GB_password", "GB_Multirange"}, false);
        comd = net_gross;
        prot2 = {qv_text("None"), qv_text("Continue"), qv_text("Printer")};
        prot1 = {qv_text("None"), qv_text("Continue"), qv_text("Modbus RTU")};
        eth = {qv_text("None"), qv_text("Continue"), qv_text("Modbus TCP")};
        ana = net_gross;
    } else {
        set_visible({"GB_Peak", "GB_password"}, true);
        comd = net_gross + QStringList {qv_text("PEAK")};
        const QStringList five = {qv_text("None"), qv_text("Continue"), qv_text("On Demand"), qv_text("Automatic"),
                                  qv_text("Slave")};
        prot2 = five + QStringList {qv_text("Printer")};
        // Added at the end, as position 6, so that Printer stays at 5 for all programs that use
        // the longer list.
        if (prog == 2 && rel >= 6)
            prot2 << qv_text("Modbus RTU");
        prot1 = five + QStringList {qv_text("Modbus RTU")};
        eth = five + QStringList {qv_text("Modbus TCP")};
        ana = comd;
    }
    refill("cbcomd1", comd, COM_PARAM1);
    refill("cbcomd2", comd, COM_PARAM2);
    refill("CBProt2", prot2, COM_PROTBUS);
    refill("CBProt1", prot1, COM_PROT232);
    refill("cbeth_prot", eth, COM_PROTETH);
    refill("CBAnaMode", ana, ANA_MODE);
}

// Shows the controls that belong to the selected fieldbus board and sets the address limit that
// on_address() applies. A missing cbhardware counts as item 0, the plain RS485 case.
void ParameterPagesC::prepara_fieldbus()
{
    // The limit starts at 32 on every call and only items 1, 3 and 4 raise it, so changing board
    // can't leave a previous board's higher limit behind.
    indirizzo_max_ = 32;
    const auto* hw = w<QComboBox>("cbhardware");
    const int index = hw ? hw->currentIndex() : 0;
    const std::initializer_list<const char*> ip = {"MEIP", "MESNET", "MEGATE"};
    const std::initializer_list<const char*> sizes = {"cbinput", "cboutput", "lbinputarea", "lboutputarea", "cbenable"};
    const std::initializer_list<const char*> baud = {"lbBaudField", "CBBaudField"};
    const std::initializer_list<const char*> address = {"lbaddress2", "Echannel"};
    const std::initializer_list<const char*> eth = {"cbeth_prot", "lb_prot", "CBdataeth", "lbdataeth", "Cb_ModEth",
                                                    "Lb_ModeEth"};

    switch (index) {
    case 0:
        set_visible({"GBRS485"}, true);
        set_visible({"GBNET"}, false);
        break;
    // These three boards share the address and area-size controls. Items 3 and 4 also offer a
    // speed, each with its own list; item 1 hides it.
    case 1:
    case 3:
    case 4:
        set_visible({"GBNET"}, true);
        set_visible(address, true);
        set_visible(sizes, true);
        set_visible({"GBRS485", "eporta"}, false);
        set_visible(ip, false);
        set_visible(eth, false);
        set_visible(baud, index != 1);
        if (index == 3)
            refill("CBBaudField", {"   125", "   250", "   500"});
        if (index == 4) {
            refill("CBBaudField", {"   10K", "  20 K", "  50 K", " 125 K", " 250 K", " 500 K", "   1 M"});
            // Must come after the whole size group was shown above: it takes the four area
            // controls away again and leaves cbenable visible.
            set_visible({"cbinput", "cboutput", "lbinputarea", "lboutputarea"}, false);
        }
        // Reads as 126 for item 1, 63 for item 3 and 127 for item 4, the only other one that gets
        // here.
        indirizzo_max_ = index == 1 ? 126 : index == 3 ? 63 : 127;
        break;
    case 5:
        set_visible({"GBNET", "eporta"}, true);
        set_visible(ip, true);
        set_visible(eth, true);
        set_visible({"GBRS485"}, false);
        set_visible(address, false);
        set_visible(baud, false);
        set_visible(sizes, false);
        break;
    // Like item 5 it shows network address fields, but without MEGATE and the port, and it uses
    // the area sizes instead of the protocol controls.
    case 6:
        set_visible({"GBNET", "MEIP", "MESNET"}, true);
        set_visible(sizes, true);
        set_visible({"GBRS485", "MEGATE", "eporta"}, false);
        set_visible(address, false);
        set_visible(baud, false);
        set_visible(eth, false);
        break;
    // Item 2 lands here too, and so does -1, the index of a list with nothing selected.
    default: // PROFINET, ETHERCAT
        set_visible({"GBNET"}, true);
        set_visible(sizes, true);
        set_visible({"GBRS485", "eporta"}, false);
        set_visible(ip, false);
        set_visible(address, false);
        set_visible(baud, false);
        set_visible(eth, false);
        break;
    }
    set_visible({"GB_Profi"}, index == 1);
    fieldbus_name_ = hw ? hw->currentText() : QString();
    // The speed list may just have been replaced, so the selection is put on its first item, or on
    // none if it is empty. CBBaudField has an edit rule, and without the block this move would be
    // taken for a technician's change of COM_BAUDFIELD.
    if (auto* f = w<QComboBox>("CBBaudField")) {
        const QSignalBlocker quiet(f);
        f->setCurrentIndex(f->count() > 0 ? 0 : -1);
    }
}

// ---- the connection's steps ------------------------------------------------------------------------

void ParameterPagesC::setup_read_done()
{
    imposta_divisione(w<QComboBox>("CBUnit"));
}

// The lists are prepared again now that the connection steps are over. decimal_update_on has to be
// set before the last call, because aggiorna_virgole() returns at once while it is off.
void ParameterPagesC::connection_done()
{
    prepara_pagine_modello();
    state_.decimal_update_on = true;
    aggiorna_virgole();
}

} // namespace qv
