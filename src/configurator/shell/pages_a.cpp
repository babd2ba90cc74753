// Values onto build A's pages and the technician's changes back to the
// instrument. Filling a control never writes: change events are blocked while
// a value is put in, and a write goes out only when the value really changed.

#include "shell/pages_a.h"

#include "shell/page_values.h"

#include "link/link.h"
#include "link/pump.h"
#include "model/app_log.h"
#include "model/parameter_model.h"
#include "shell/main_window.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTabWidget>
#include <QTimeEdit>
#include <QToolButton>

#include <cmath>
#include <functional>

namespace qv {

namespace {

using namespace rules;

// Build A codes the rules below refer to by meaning.
enum : int {
    // Several of these are the first code of a run, and the rules add an offset to them.
    // CAL_CAPAC, CAL_VALDIV, CAL_DECIMAL, CAL_SPAN, CAL_ZERO_LINEAR and PAR_FULLSCALE cover two
    // codes each, the second for the second channel. COM_IPADDR1 starts twelve. Changing one value
    // therefore moves its whole run.
    FUN_STANDBY = 1, FUN_KEYLOCK = 2, FUN_PASSWORD = 3, FUN_DATALOGGER = 5, CAL_CAPAC = 8, CAL_VALDIV = 12, CAL_DECIMAL = 14,
    CAL_SPAN = 20, CAL_ZERO_LINEAR = 22, PAR_FULLSCALE = 50, COM_PROTBUS = 80, COM_BAUDBUS = 81,
    COM_ADDRESS = 83, COM_IPADDR1 = 84, OP_MODE = 118, PROT_ETH = 122, CAL_RANGE1 = 125, COM_EOL = 138,
    COPY_FIELDBUS = 139, CFG_FIELDBUS = 143, CFG_OUTAN = 144, CFG_MEMORY = 145, CFG_PUNTIZERO = 146,
    CFG_PUNTIFS = 148, DATA_ANNO = 174, DATA_GIORNO = 175, DATA_MINUTI = 176,
};

// Codes that one table row can place: the code, the family that says how the value is shown, one
// or two control names, and for weights the channel. apply() tries this table first, so a row
// added here takes its code away from the switch below.
const std::vector<ApplyRule>& rules_a()
{
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid for the index that apply() builds from it.
    static const std::vector<ApplyRule> r = {
        {4, Fam::Combo, "CBpeak"}, {6, Fam::Combo, "cblogtrigger"}, {7, Fam::Combo, "cbloginterval"},
        {10, Fam::Scaled, "ESensibility", "ESensibilityA", C1, 10000, "0.0000"},
        {11, Fam::Scaled, "ESensibilityB", nullptr, C2, 10000, "0.0000"},
        {16, Fam::Weight, "epretare", "epretareA"}, {17, Fam::Weight, "epretareB", nullptr, C2},
        {18, Fam::Text, "Ezero", "EzeroA"}, {19, Fam::Text, "EzeroB"},
        {34, Fam::PointWeight, "Epeso1a", "Epeso1a_A"}, {35, Fam::PointWeight, "Epeso1a_B", nullptr, C2},
        {36, Fam::PointWeight, "Epeso2a", "Epeso2a_A"}, {37, Fam::PointWeight, "Epeso2a_B", nullptr, C2},
        {38, Fam::PointWeight, "Epeso3a", "Epeso3a_A"}, {39, Fam::PointWeight, "Epeso3a_B", nullptr, C2},
        {40, Fam::PointWeight, "Epeso4a", "Epeso4a_A"}, {41, Fam::PointWeight, "Epeso4a_B", nullptr, C2},
        {42, Fam::PointWeight, "Epeso5a", "Epeso5a_A"}, {43, Fam::PointWeight, "Epeso5a_B", nullptr, C2},
        {44, Fam::Combo, "CbFilter"}, {45, Fam::Combo, "CBRate"},
        {46, Fam::Text, "Eaverage"}, {47, Fam::Text, "EtMotion"}, {48, Fam::Text, "EtOscill"}, {49, Fam::Text, "ErOscill"},
        {52, Fam::Text, "Estab"}, {53, Fam::Text, "Estab_ch2"}, {58, Fam::Text, "Ezband"}, {59, Fam::Text, "Ezband_ch2"},
        {54, Fam::Weight, "EAutozero"}, {55, Fam::Weight, "EAutozero_ch2", nullptr, C2},
        {56, Fam::Combo, "cb_track"}, {57, Fam::Combo, "cb_track_ch2"}, {60, Fam::Combo, "cb_zeroall"},
        {61, Fam::Combo, "CbFunz1"}, {62, Fam::Combo, "CbFunz2"}, {63, Fam::Combo, "CBMode1"}, {64, Fam::Combo, "CBMode2"},
        {65, Fam::Combo, "CbType1"}, {66, Fam::Combo, "CBType2"}, {67, Fam::Combo, "CBSign1"}, {68, Fam::Combo, "CBSign2"},
        {69, Fam::Combo, "CBStab1"}, {70, Fam::Combo, "CBStab2"},
        {71, Fam::Weight, "EHys1"}, {72, Fam::Weight, "EHys2", nullptr, C2},
        {73, Fam::Scaled, "ETime1", nullptr, C1, 100, "0.00"}, {74, Fam::Scaled, "ETime2", nullptr, C1, 100, "0.00"},
        {75, Fam::Scaled, "EDelay1", nullptr, C1, 100, "0.00"}, {76, Fam::Scaled, "EDelay2", nullptr, C1, 100, "0.00"},
        {77, Fam::Combo, "CBProt1"}, {78, Fam::Combo, "CBBaud1"}, {79, Fam::Combo, "CBFrame1"}, {82, Fam::Combo, "CBFrame2"},
        {96, Fam::Text, "eporta"}, {97, Fam::Combo, "cbcomd1"}, {98, Fam::Combo, "cbcomd2"},
        {99, Fam::Weight, "Eanazero"}, {100, Fam::Weight, "EanaFS"},
        {101, Fam::Combo, "CBMode"}, {102, Fam::Combo, "CBRange"},
        {111, Fam::Weight, "EVal1", "lb_Setpoint"}, {112, Fam::Weight, "EVal2", nullptr, C2},
        {113, Fam::Check, "cbenable"}, {114, Fam::ComboText, "cbinput"}, {115, Fam::ComboText, "cboutput"},
        {119, Fam::Scaled, "E_G_Cal", nullptr, C1, 100000, "0.00000"},
        {120, Fam::Scaled, "E_G_use", nullptr, C1, 100000, "0.00000"},
        {123, Fam::Combo, "cbeth_mode"}, {124, Fam::Combo, "CB_Byte_Mode"},
        {125, Fam::PointWeight, "lb_range1"}, {126, Fam::PointWeight, "lb_range2"},
        {129, Fam::Combo, "cb_led1"}, {130, Fam::Combo, "cb_led2"}, {131, Fam::Combo, "cb_led3"},
        {132, Fam::Combo, "cb_led4"}, {133, Fam::Combo, "Cb_DosMode"},
        {134, Fam::Weight, "lb_maximum"}, {135, Fam::Weight, "lb_Preset"}, {136, Fam::Weight, "Lb_Coda"},
        {137, Fam::Text, "E_Zero_Time"}, {138, Fam::Combo, "cb_eol"}, {142, Fam::Combo, "CBcella"},
    };
    return r;
}

// The opposite direction: which control writes which code. Two controls may share a code when
// different layouts show the same value, as CBBaud2 and CBBaudField do for 81, or EVal1 and
// lb_Setpoint for 111. Controls that need more than a plain write, such as cbeth_prot,
// cb_fieldbus, the address fields and E_Zero_Time, are absent because wire_handlers() connects
// them by hand.
const std::vector<EditRule>& edit_rules_a()
{
    // The rows for EHys1 and EHys2 carry 65535 as an extra argument, while the other weights leave
    // it at its default. The times and delays use Hundredths, which matches the factor 100 and the
    // two-decimal pattern they have in rules_a().
    static const std::vector<EditRule> r = {
        {"CBpeak", 4, Edit::Combo}, {"cblogtrigger", 6, Edit::Combo}, {"cbloginterval", 7, Edit::Combo},
        {"CbFunz1", 61, Edit::Combo}, {"CbFunz2", 62, Edit::Combo}, {"CBMode1", 63, Edit::Combo},
        {"CBMode2", 64, Edit::Combo}, {"CbType1", 65, Edit::Combo}, {"CBType2", 66, Edit::Combo},
        {"CBSign1", 67, Edit::Combo}, {"CBSign2", 68, Edit::Combo}, {"CBStab1", 69, Edit::Combo},
        {"CBStab2", 70, Edit::Combo}, {"CBProt1", 77, Edit::Combo}, {"CBBaud1", 78, Edit::Combo},
        {"CBFrame1", 79, Edit::Combo}, {"CBProt2", 80, Edit::Combo}, {"CBBaud2", 81, Edit::Combo},
        {"CBFrame2", 82, Edit::Combo}, {"CBBaudField", 81, Edit::Combo}, {"cbeth_mode", 123, Edit::Combo},
        {"CB_Byte_Mode", 124, Edit::Combo}, {"cbcomd1", 97, Edit::Combo}, {"cbcomd2", 98, Edit::Combo},
        {"CBMode", 101, Edit::Combo}, {"CBRange", 102, Edit::Combo}, {"cb_led1", 129, Edit::Combo},
        {"cb_led2", 130, Edit::Combo}, {"cb_led3", 131, Edit::Combo}, {"cb_led4", 132, Edit::Combo},
        {"Cb_DosMode", 133, Edit::Combo}, {"cb_eol", 138, Edit::Combo}, {"CBcella", 142, Edit::Combo},
        {"cb_track", 56, Edit::Combo}, {"cb_track_ch2", 57, Edit::Combo}, {"cb_zeroall", 60, Edit::Combo},
        {"cbinput", 114, Edit::ComboText}, {"cboutput", 115, Edit::ComboText},
        {"estandby", 1, Edit::Text}, {"epassword", 3, Edit::Text}, {"Eaverage", 46, Edit::Text},
        {"EtMotion", 47, Edit::Text}, {"EtOscill", 48, Edit::Text}, {"ErOscill", 49, Edit::Text},
        {"Estab", 52, Edit::Text}, {"Estab_ch2", 53, Edit::Text}, {"Ezband", 58, Edit::Text},
        {"Ezband_ch2", 59, Edit::Text}, {"eporta", 96, Edit::Text},
        {"EAutozero", 54, Edit::Weight}, {"EAutozero_ch2", 55, Edit::Weight, C2},
        {"EVal1", 111, Edit::Weight}, {"lb_Setpoint", 111, Edit::Weight}, {"EVal2", 112, Edit::Weight, C2},
        {"EHys1", 71, Edit::Weight, C1, 65535}, {"EHys2", 72, Edit::Weight, C2, 65535},
        {"Eanazero", 99, Edit::Weight}, {"EanaFS", 100, Edit::Weight}, {"lb_maximum", 134, Edit::Weight},
        {"lb_Preset", 135, Edit::Weight}, {"Lb_Coda", 136, Edit::Weight}, {"lb_range1", 125, Edit::Weight},
        {"lb_range2", 126, Edit::Weight},
        {"ETime1", 73, Edit::Hundredths}, {"ETime2", 74, Edit::Hundredths}, {"EDelay1", 75, Edit::Hundredths},
        {"EDelay2", 76, Edit::Hundredths},
    };
    return r;
}

} // namespace

ParameterPages::ParameterPages(TForm1& form, ConfiguratorState& state, ParameterModel& model, Link& engine,
                                QObject* parent)
    : PagesBase(form, state, model, engine, parent)
{
    // The order matters: wire_handlers() looks its controls up by name and skips those it does not
    // find, so a page built after it would stay without its handlers.
    build_calibration();
    build_calibration_two_channel();
    build_filters();
    build_weight_parameters();
    build_in_out();
    build_communications();
    build_analog();
    build_functions();
    build_data_logger();
    build_factory_options();
    collect_widgets();
    wire_handlers();
    // The model-dependent lists exist before the first values arrive.
    prepara_pagine_modello();
    // Runs last because it sets the address limit and decides which address field may write; until
    // then on_address() has no settled layout to follow.
    prepara_fieldbus();
}

// ---- who is on the line ---------------------------------------------------------------------

bool ParameterPages::krv() const
{
    return state_.model_prefix == QLatin1String("KRV");
}

bool ParameterPages::two_channel() const
{
    // The answer depends on both the model prefix and the program number, so it can change once
    // another instrument has identified itself. Ask again each time and do not keep the result.
    return state_.profile().two_channel(state_.model_prefix, state_.versione.program_number);
}

bool ParameterPages::dosing() const
{
    // Dosing is program 14 of the KRV only; the same program number on another model does not
    // count.
    return krv() && state_.versione.program_number == 14;
}

// Turns a rule's channel into the index 0 or 1 of a weight format. C2 falls back to 0 on a
// single-channel instrument, because fields such as EVal2 and EHys2 exist there too and then
// follow the first channel's decimals. aggiorna_virgole() and aggiorna_virgole_B() split those
// fields the same way.
int ParameterPages::canale_peso(int ch) const
{
    return (ch == C2 && two_channel()) ? 1 : 0;
}

// ---- applying ----------------------------------------------------------------------------------

void ParameterPages::aggiorna_pagine()
{
    // The entries go in first, so the division lists are worked out from the values just applied
    // and not from the previous ones.
    apply_all_entries();
    imposta_divisione(w<QComboBox>("CBUnitA"));
    imposta_divisione(w<QComboBox>("CBUnitB"));
}

// Puts one value onto the pages. The table handles the plain codes; the switch takes those that
// feed several controls, change the layout or are kept in members. Where a number is needed, text
// that is not an integer is ignored and the control keeps what it had.
void ParameterPages::apply(int code, const QString& v)
{
    // The index is built once and shared by later calls, which works because rules_a() returns the
    // same table each time.
    static const RuleIndex index(rules_a());
    if (apply_rule(index, code, v))
        return;

    switch (code) {
    case FUN_STANDBY:
    case FUN_PASSWORD:
        // Both codes pair a text field with a check box and differ only in the names, so the code
        // picks the pair.
        apply_check_with_field(code == FUN_STANDBY ? "estandby" : "epassword",
                               code == FUN_STANDBY ? "Cbstandby" : "cbpassword", v);
        break;
    case FUN_DATALOGGER: apply_logger(v); break;
    case FUN_KEYLOCK: apply_keylock(v); break;
    case CAL_CAPAC:
    // The third argument is the decimals code of the same channel: 8 gives channel 0 and code 14,
    // 9 gives channel 1 and code 15.
    case CAL_CAPAC + 1: apply_capacity(code - CAL_CAPAC, v, CAL_DECIMAL + code - CAL_CAPAC); break;
    case CAL_VALDIV:
    case CAL_VALDIV + 1:
        apply_step(code - CAL_VALDIV, v);
        break;
    case CAL_DECIMAL:
    case CAL_DECIMAL + 1:
        // Code 14 serves the single-channel list and the first list of the two-channel page; code
        // 15 has only the second channel's list.
        if (auto n = integer_of(v))
            apply_decimals(code - CAL_DECIMAL, int(*n),
                           code == CAL_DECIMAL ? std::initializer_list<const char*> {"CBUnit", "CBUnitA"}
                                                 : std::initializer_list<const char*> {"CBUnitB"});
        break;
    case CAL_SPAN:
    case CAL_SPAN + 1: apply_span(code - CAL_SPAN, v); break;
    case CAL_ZERO_LINEAR:
    case CAL_ZERO_LINEAR + 1:
        // Code 22 stands for channel 0 with the stored points 146 and 148, code 23 for channel 1
        // with 147 and 149. The value itself is then shown as signal 0 of that channel; signals 1
        // to 5 arrive through the default branch.
        apply_linear_zero(code - CAL_ZERO_LINEAR, CFG_PUNTIZERO + code - CAL_ZERO_LINEAR, CFG_PUNTIFS + code - CAL_ZERO_LINEAR);
        apply_signal(code - CAL_ZERO_LINEAR, 0, v);
        break;
    case PAR_FULLSCALE:
    case PAR_FULLSCALE + 1: apply_full_scale(code - PAR_FULLSCALE, v); break;
    case COM_PROTBUS:
        if (auto n = integer_of(v)) {
            // The bus protocol has two views, the serial page and the Ethernet page.
            // prepara_pagine_modello() fills both lists with the same items, so one index fits
            // both.
            set_combo("CBProt2", int(*n));
            set_combo("cbeth_prot", int(*n));
        }
        break;
    case COM_BAUDBUS:
        if (auto n = integer_of(v)) {
            set_combo("CBBaud2", int(*n));
            // This list changes with the fieldbus, so an index that suits CBBaud2 may lie past its
            // end. It then falls back to the first item: 5 in a list of three entries selects 0.
            // Signals are blocked because this control writes code 81 itself, and filling it must
            // not send the value back.
            if (auto* f = w<QComboBox>("CBBaudField")) {
                const QSignalBlocker quiet(f);
                f->setCurrentIndex(*n < f->count() ? int(*n) : 0);
            }
        }
        break;
    case COM_ADDRESS: apply_address(v); break;
    case OP_MODE:
        if (auto n = integer_of(v)) {
            // The combo has to be set first: prepara_pagine_modello() reads the metric mode from
            // its index, not from the value received.
            set_combo("cbmetric", int(*n));
            prepara_pagine_modello();
        }
        break;
    case PROT_ETH:
        // On the 626 this code leaves cbeth_prot alone, so there the control shows what
        // COM_PROTBUS put into it.
        if (state_.model_prefix != QLatin1String("626"))
            if (auto n = integer_of(v))
                set_combo("cbeth_prot", int(*n));
        break;
    case COPY_FIELDBUS:
    case CFG_FIELDBUS:
        // Either code carries the fieldbus choice and lays the page out again; when both arrive,
        // the later one stands.
        if (auto n = integer_of(v))
            apply_fieldbus(int(*n));
        break;
    case CFG_OUTAN: apply_analog_board(v); break;
    case CFG_MEMORY: apply_memory(v); break;
    case CFG_PUNTIZERO: case CFG_PUNTIZERO + 1: case CFG_PUNTIFS: case CFG_PUNTIFS + 1:
    case 158: case 159: case 160: case 161: case 162: case 163: case 164: case 165: case 166: case 167:
    case 168: case 169: case 170: case 171: case 172: case 173:
        apply_store(code, v);
        break;
    case 177:
        // Zero hides the clock group and any other integer shows it. The value is not kept.
        if (auto n = integer_of(v))
            set_visible({"Gb_Clock"}, *n != 0);
        break;
    default:
        // Codes 24 to 33 alternate between the channels, counted from 22: for 27 the offset is 5,
        // so channel 1 and signal 2. Codes 84 to 95 are three groups of four address bytes: 90 has
        // offset 6, so group 1 and byte 2. Any other code that gets here is dropped without a
        // message.
        if (code >= 24 && code <= 33)
            apply_signal((code - CAL_ZERO_LINEAR) % 2, (code - CAL_ZERO_LINEAR) / 2, v);
        else if (code >= COM_IPADDR1 && code < COM_IPADDR1 + 12)
            apply_ip_byte((code - COM_IPADDR1) / 4, (code - COM_IPADDR1) % 4, v);
        break;
    }
}

// Keeps values in members, and a few of them are also shown. Each case subtracts the first code of
// its run to get the array index, so the case labels and the subtracted number must change
// together.
void ParameterPages::apply_store(int code, const QString& v)
{
    // Text that is not an integer leaves the last stored value in place; it does not reset it to
    // zero.
    const auto n = integer_of(v);
    if (!n)
        return;
    const int x = int(*n);
    switch (code) {
    case CFG_PUNTIZERO: case CFG_PUNTIZERO + 1: punti_zero_[std::size_t(code - CFG_PUNTIZERO)] = x; break;
    case CFG_PUNTIFS: case CFG_PUNTIFS + 1: punti_fs_[std::size_t(code - CFG_PUNTIFS)] = x; break;
    case 158:
        // Code 158 packs two bytes: the low one is the first channel's status, the next one the
        // extra status. 773 is 0x0305, so 5 goes to stato_peso_[0] and 3 to stato_extra_. Code 159
        // is stored whole, without this split.
        stato_peso_[0] = x & 0xFF;
        stato_extra_ = (x >> 8) & 0xFF;
        break;
    case 159: stato_peso_[1] = x; break;
    case 160: case 161: peso_netto_[std::size_t(code - 160)] = x; break;
    case 162: case 163: punti_[std::size_t(code - 162)] = x; break;
    case 164: case 165: punti_conv_[std::size_t(code - 164)] = x; break;
    case 166: valore_analogico_ = x; break;
    case 167: tensione_alim_ = x; break;
    case 168: case 169: case 170: case 171:
        // Codes 168 to 171 fill tasti_[0] to tasti_[3], while the field names count from 1, hence
        // the two different offsets: 170 goes to index 2 and to evkey3.
        tasti_[std::size_t(code - 168)] = x;
        set_text(QStringLiteral("evkey%1").arg(code - 167).toLatin1().constData(), v);
        // Only the first key value decides whether the key groups show. prepara_pagine_modello()
        // hides Gbtouch each time it runs, and a later value of this code is what brings it back.
        if (code == 168)
            set_visible({"GBkey", "Gbtouch"}, x != 0);
        break;
    case 172:
        offset_ana_utente_ = x;
        set_text("Edit1", v);
        break;
    case 173:
        fs_ana_utente_ = x;
        set_text("Edit2", v);
        break;
    default: break;
    }
}

void ParameterPages::apply_address(const QString& v)
{
    // The same address stands in four places. Eaddress and EAddress2 are different controls
    // despite their similar names.
    for (const char* n : {"Eaddress", "EAddress2", "Echannel", "lbaddress"})
        set_text(n, v);
    attach_address_events();
}

// Lets exactly one of the two address fields write: EAddress2 when the hardware index is 0 or the
// combo is absent, Echannel otherwise. The signals stay connected all the time; these flags are
// what on_address() checks.
void ParameterPages::attach_address_events()
{
    const auto* hw = w<QComboBox>("cbhardware");
    const bool fieldbus = hw && hw->currentIndex() != 0;
    echannel_attached_ = fieldbus;
    addr2_attached_ = !fieldbus;
}

void ParameterPages::apply_fieldbus(int v)
{
    // Both combos must hold the new index before the layout is redone, since prepara_fieldbus()
    // reads it from cbhardware.
    for (const char* n : {"cb_fieldbus", "cbhardware"})
        set_combo(n, v);
    prepara_fieldbus();
}

// ---- writing -----------------------------------------------------------------------------------

void ParameterPages::wire_handlers()
{
    wire_edit_rules(edit_rules_a());
    if (auto* c = w<QComboBox>("cbeth_prot"))
        connect(c, &QComboBox::currentIndexChanged, this, [this, c] {
            // The KRV keeps this choice under the bus protocol code, the same one CBProt2 writes;
            // the other models have a code of their own for it.
            aggiorna_valore(krv() ? COM_PROTBUS : PROT_ETH, QString::number(c->currentIndex()), 1);
        });
    wire_common({CFG_FIELDBUS, CFG_MEMORY, CFG_OUTAN, 113, FUN_STANDBY, FUN_PASSWORD, FUN_KEYLOCK, 119, 120, COM_IPADDR1,
                 -1, DATA_ANNO});
    if (auto* c = w<QComboBox>("cb_fieldbus"))
        connect(c, &QComboBox::currentIndexChanged, this, [this, c] {
            // The choice is written first, then copied to cbhardware with signals blocked so that
            // control does not react with a write of its own. The layout comes after the copy
            // because it reads cbhardware.
            aggiorna_valore(COPY_FIELDBUS, QString::number(c->currentIndex()), 1);
            if (auto* hw = w<QComboBox>("cbhardware")) {
                const QSignalBlocker quiet(hw);
                hw->setCurrentIndex(c->currentIndex());
            }
            prepara_fieldbus();
            state_.setup_changed.store(true);
        });
    // Both fields share one handler, which tells them apart by object name and ignores the one
    // that is switched off.
    for (const char* a : {"EAddress2", "Echannel"})
        if (auto* e = w<QLineEdit>(QLatin1String(a)))
            connect(e, &QLineEdit::textChanged, this, [this, e] { on_address(e); });
    // Checked on leaving the field and not at each key, so the limit does not rewrite a number
    // still being typed.
    if (auto* e = w<QLineEdit>("E_Zero_Time"))
        on_exit(e, [this] { on_zero_time(); });
    wire_logger(FUN_DATALOGGER, 1);
    if (auto* b = w<QPushButton>("btsend02"))
        connect(b, &QPushButton::clicked, this,
                [this] { send_fields({"GB_WeightPar", "GB_WeightPar_ch2", "GB_Dosage", "GB_Multirange"}); });
}

// Takes an address typed in either field, brings it into range, writes it once and copies it to
// the other places. The early returns after the flags are cleared must call
// attach_address_events(), or neither field would react again.
void ParameterPages::on_address(QLineEdit* field)
{
    const bool rs485 = field->objectName() == QLatin1String("EAddress2");
    if (!(rs485 ? addr2_attached_ : echannel_attached_))
        return;
    auto* addr2 = w<QLineEdit>("EAddress2");
    auto* channel = w<QLineEdit>("Echannel");
    // setText() emits textChanged at once, so the corrections and copies below would call this
    // handler again. With both flags off those nested calls return immediately and only one write
    // goes out.
    addr2_attached_ = echannel_attached_ = false;
    const auto n = as_integer(field->text());
    if (!n) {
        attach_address_events();
        return; // nothing to take yet (a field being typed in)
    }
    qlonglong a = *n;
    // The range wraps round. With a limit of 32, 33 becomes 1, and 0 becomes 32. The second step
    // is for the RS485 field only; in Echannel 0 stays as it is.
    if (a > indirizzo_max_)
        a = 1;
    if (rs485 && a == 0)
        a = indirizzo_max_;
    // Writing the number back also tidies the text: "07" becomes "7", which the comparison with
    // the snapshot relies on.
    field->setText(QString::number(a));
    // A reference, so clear() empties the form's own copy. The snapshot therefore holds back one
    // matching change only; typing the same address later is written as usual.
    QString& snapshot = form_.comm_address_snapshot;
    if (!snapshot.isEmpty() && field->text() == snapshot) {
        // Opening the page fires these events; they change nothing.
        field->setText(snapshot);
        snapshot.clear();
        attach_address_events();
        return;
    }
    aggiorna_valore(COM_ADDRESS, field->text(), 1);
    QLineEdit* other = rs485 ? channel : addr2;
    // The other field takes the same text while both are still switched off, so the copy does not
    // cause a second write.
    if (other)
        other->setText(field->text());
    set_text("Eaddress", field->text());
    set_text("lbaddress", field->text());
    attach_address_events();
}

// Numbers above 100 are cut to 100 before writing: 250 becomes 100. Text that is not a number is
// passed on unchanged, so this method does not reject it. The field is not tested for null because
// the handler is connected only when it exists.
void ParameterPages::on_zero_time()
{
    auto* e = w<QLineEdit>("E_Zero_Time");
    if (auto n = as_number(e->text()); n && *n > 100)
        e->setText(QStringLiteral("100"));
    aggiorna_valore(137, e->text(), 1);
}

// ---- decimals ------------------------------------------------------------------------------

void ParameterPages::aggiorna_virgole()
{
    // Does nothing during shutdown or before connection_done() has set decimal_update_on, so the
    // fields are not reformatted before the connection is complete.
    if (engine_.shutdown_begun() || !state_.decimal_update_on)
        return;
    // Pairs each weight field with its code; -1 marks a field that has none. The two layouts use
    // different control names. EVal2 and EHys2 are listed only for a single channel, because with
    // two channels they take the second channel's format in aggiorna_virgole_B().
    std::vector<WeightField> fields;
    if (two_channel())
        fields = {{"Eportata_maxA", 8}, {"epretareA", 16}, {"efsA", 50}, {"Epeso1_A", -1}, {"Epeso2_A", -1},
                  {"Epeso3_A", -1}, {"Epeso4_A", -1}, {"Epeso5_A", -1}, {"Epeso1a_A", 34}, {"Epeso2a_A", 36},
                  {"Epeso3a_A", 38}, {"Epeso4a_A", 40}, {"Epeso5a_A", 42}};
    else
        fields = {{"Eportata_max", 8}, {"epretare", 16}, {"efs", 50}, {"Epeso1", -1}, {"Epeso2", -1},
                  {"Epeso3", -1}, {"Epeso4", -1}, {"Epeso5", -1}, {"Epeso1a", 34}, {"Epeso2a", 36},
                  {"Epeso3a", 38}, {"Epeso4a", 40}, {"Epeso5a", 42}, {"EVal2", 112}, {"EHys2", 72}};
    // These fields follow the first channel in both layouts, so they are added whichever list was
    // chosen.
    for (WeightField f : std::initializer_list<WeightField> {{"EVal1", 111}, {"EHys1", 71}, {"EAutozero", 54}, {"Eanazero", 99},
                                                 {"EanaFS", 100}, {"lb_Setpoint", 111}, {"lb_Preset", 135},
                                                 {"Lb_Coda", 136}, {"lb_maximum", 134}})
        fields.push_back(f);
    if (!reformat(fields, model_.formato_peso(0)))
        scrivi_log(QStringLiteral("Errore: Aggiornamento virgole errato"));
}

void ParameterPages::aggiorna_virgole_B()
{
    if (engine_.shutdown_begun() || !state_.decimal_update_on || !two_channel())
        return;
    // The second channel's counterpart, with the odd codes of each pair. A weight field added for
    // channel 2 belongs here; listed in aggiorna_virgole() as well, it would be given two formats
    // in turn.
    const std::vector<WeightField> fields = {
        {"Eportata_maxB", 9}, {"epretareB", 17}, {"efsB", 51}, {"Epeso1_B", -1}, {"Epeso2_B", -1}, {"Epeso3_B", -1},
        {"Epeso4_B", -1}, {"Epeso5_B", -1}, {"Epeso1a_B", 35}, {"Epeso2a_B", 37}, {"Epeso3a_B", 39},
        {"Epeso4a_B", 41}, {"Epeso5a_B", 43}, {"EAutozero_ch2", 55}, {"EVal2", 112}, {"EHys2", 72}};
    if (!reformat(fields, model_.formato_peso(1)))
        scrivi_log(QStringLiteral("Errore: Aggiornamento virgole B errato"));
}

PagesBase::DivisionCodes ParameterPages::division_codes(int c) const
{
    // The codes that belong together for one channel: 12, 14 and 20 for channel 0, 13, 15 and 21
    // for channel 1.
    return {CAL_VALDIV + c, CAL_DECIMAL + c, CAL_SPAN + c};
}

bool ParameterPages::analog_follows_board() const
{
    return !two_channel();
}

bool ParameterPages::division_applies(int c) const
{
    return c == 0 || two_channel();
}

// ---- what the model decides --------------------------------------------------------------------

void ParameterPages::prepara_pagine_modello()
{
    // Shows, hides and refills controls according to model, program, release, operating mode and
    // connection. It runs from the constructor, on each valid operating mode value and when the
    // connection is done, so every step must bear repeating.
    const int prog = state_.versione.program_number;
    const int rel = state_.versione.firmware_minor;
    const bool is626 = state_.model_prefix == QLatin1String("626");
    const bool is410 = state_.model_prefix == QLatin1String("410");
    const bool two = two_channel();
    const bool dos = dosing();

    // KRV program 1 before release 6, and program 8, have no metric choice here. metric_ is not
    // touched in this branch and keeps its earlier value.
    if (krv() && ((prog == 1 && rel < 6) || prog == 8)) {
        set_visible({"GB_gravita", "GBmetric"}, false);
    } else {
        set_visible({"GBmetric"}, true);
        const auto* m = w<QComboBox>("cbmetric");
        metric_ = m && m->currentIndex() == 1;
        set_visible({"GB_gravita"}, metric_);
    }
    // Both are hidden first and brought back only where they apply: GB_Dosage just below for
    // dosing, Gbtouch when key code 168 arrives with a value other than zero.
    set_visible({"Gbtouch", "GB_Dosage"}, false);

    if (krv()) {
        set_visible({"GBkey", "Img_key1", "Img_key2", "Img_key3", "Img_key4", "Cblockt1", "Gbsupply"}, true);
        set_visible({"Img_6261", "Img_6262", "Img_6263"}, false);
        // These two lines are complements: dosing shows its own group and the zero time, and gives
        // up the outputs, the fifth calibration point and the zero-all choice.
        set_visible({"GB_Dosage", "E_Zero_Time", "lb_Zero_Time"}, dos);
        set_visible({"GBOutput", "Epeso5", "e_sig5", "Epeso5a", "lb_zeroall", "cb_zeroall"}, !dos);
    } else if (is626 || is410) {
        set_visible({"GBkey", "Gbsupply"}, false);
        set_visible({"Img_key1", "Img_key2", "Img_key3", "Img_key4", "Cblockt1"}, is410);
        set_visible({"Img_6261", "Img_6262", "Img_6263"}, is626);
        // The LED group needs a 626 with program 1, release 6 or later, outside metric mode.
        // metric_ was settled above, so this test cannot move ahead of it.
        const bool led626 = is626 && !metric_ && prog == 1 && rel >= 6;
        set_visible({"lb_zeroall", "cb_zeroall"}, led626 || (is410 && !metric_));
        set_visible({"GB_Led"}, led626);
    }

    // Read once, so the whole pass uses one answer. The weight panel of the current layout shows
    // only while connected; the panel of the other layout is hidden in any case.
    const bool online = state_.connected.load();
    if (two) {
        set_visible({"Pan_peso"}, false);
        set_visible({"Pan_Peso2"}, online);
        set_visible({"lbpuntiB", "lbsegnaleB", "lbpointsB", "lbsignalB", "lbFS1B", "lbFS2B", "GB_WeightPar_ch2"}, true);
        set_visible({"lbana1", "lbanalog1", "lbana2", "lbanalog2", "GB_Peak", "gb_memory"}, false);
        for (const char* b : {"Button6", "Button12a"})
            if (QWidget* x = form_.button(QLatin1String(b)))
                x->hide();
        // These choices do not apply to two channels, so they go back to the first item. Signals
        // are blocked because otherwise the reset would count as a change by the technician and be
        // written.
        for (const char* n : {"CBanalog", "cbmemory", "CBcella", "CBpeak", "cb_memory"})
            if (auto* c = w<QComboBox>(QLatin1String(n))) {
                const QSignalBlocker quiet(c);
                c->setCurrentIndex(0);
            }
        // The send button makes room for the second channel's weight group; the other branch moves
        // it back to 170.
        if (QWidget* s = any(QStringLiteral("btsend02")))
            s->move(360, 350);
    } else {
        set_visible({"Pan_peso"}, online);
        set_visible({"Pan_Peso2", "lbpuntiB", "lbsegnaleB", "lbpointsB", "lbsignalB", "lbFS1B", "lbFS2B",
                     "GB_WeightPar_ch2"}, false);
        set_visible({"GB_Peak", "gb_memory"}, true);
        if (QWidget* s = any(QStringLiteral("btsend02")))
            s->move(170, 350);
    }

    // These groups depend on the parameter list and not on the model name: they show only if the
    // model holds an entry for the code.
    set_visible({"GB_Multirange"}, model_.voce_di_codice(CAL_RANGE1).has_value());
    set_visible({"lb_eol", "cb_eol"}, model_.voce_di_codice(COM_EOL).has_value());

    // For these lists the position is the value exchanged with the instrument, so items may be
    // added at the end but not reordered. Net and Gross stay 0 and 1 on every model, and Peak and
    // Process follow only where they exist.
    const QStringList net_gross = {qv_text("Net"), qv_text("Gross")};
    refill("CBMode1", two || dos ? net_gross : net_gross + QStringList {qv_text("Peak"), qv_text("Process")});
    refill("CBMode2", two || dos ? net_gross : net_gross + QStringList {qv_text("Peak"), qv_text("Process")});
    // The same index means different functions per layout: 3 is "Zero cell 2" with two channels,
    // "Tare" in dosing on the first input and "Peak" otherwise. That is why the lists are filled
    // again when the model changes.
    QStringList f1, f2;
    if (two) {
        f1 = f2 = {qv_text("Zero cell 1"), qv_text("Tare cell 1"), qv_text("Clear tare cell 1"), qv_text("Zero cell 2"), qv_text("Tare cell 2"),
                   qv_text("Clear tare cell 2")};
    } else if (dos) {
        f1 = {qv_text("Start"), qv_text("Net-Gross"), qv_text("Delete Tare"), qv_text("Tare")};
        f2 = {qv_text("Stop")};
    } else {
        f1 = f2 = {qv_text("Zero or R4eset peak"), qv_text("Autotare"), qv_text("Clear tare"), qv_text("Peak"), qv_text("Hold"), qv_text("Send"),
                   qv_text("Data Log")};
    }
    refill("CbFunz1", f1);
    refill("CbFunz2", f2);
    // p1 is for the first port and p2 for the bus. Modbus RTU is index 2 with two channels but
    // index 5 otherwise, after On Demand, Automatic and Slave. On the first port index 5 is
    // Printer, and dosing adds Rip as 6.
    QStringList p1 = {qv_text("None"), qv_text("Continue")}, p2 = p1, comd = net_gross;
    if (two) {
        p2 << qv_text("Modbus RTU");
    } else {
        p1 << qv_text("On Demand") << qv_text("Automatic") << qv_text("Slave") << qv_text("Printer");
        p2 << qv_text("On Demand") << qv_text("Automatic") << qv_text("Slave") << qv_text("Modbus RTU");
        if (dos)
            p1 << qv_text("Rip");
        else
            comd << qv_text("Peak");
    }
    refill("CBProt1", p1);
    refill("CBProt2", p2);
    refill("cbeth_prot", p2);
    refill("cbcomd1", comd);
    refill("cbcomd2", comd);
    QStringList mode = net_gross;
    if (!dos)
        mode << qv_text("Peak");
    // Dosing exists only on the KRV, so on these two models Peak is already in the list and Hold
    // gets index 3.
    if (is626 || is410)
        mode << qv_text("Hold");
    refill("CBMode", mode);
    set_visible({"lb_fieldbus", "cb_fieldbus"}, !is410);
}

// Lays out the communication page for the index in cbhardware and sets the address limit and the
// active address field with it. Everything is set from that index, so callers must update the
// combo first.
void ParameterPages::prepara_fieldbus()
{
    set_visible({"LB_Byte_Mode", "CB_Byte_Mode"}, false);
    // The limit for the cases that set none of their own; on_address() wraps at this number.
    indirizzo_max_ = 32;
    const auto* hw = w<QComboBox>("cbhardware");
    // Without the combo the page takes layout 0, the plain RS485 one.
    const int index = hw ? hw->currentIndex() : 0;
    const bool is626 = state_.model_prefix == QLatin1String("626");

    // Groups of controls the layouts show and hide together.
    const std::initializer_list<const char*> ip = {"MEIP", "MESNET", "MEGATE"};
    const std::initializer_list<const char*> sizes = {"cbinput", "cboutput", "lbinputarea", "lboutputarea", "cbenable"};
    const std::initializer_list<const char*> baud = {"lbBaudField", "CBBaudField"};
    const std::initializer_list<const char*> address = {"lbaddress2", "ud1", "Echannel"};
    const std::initializer_list<const char*> eth = {"cbeth_prot", "lb_prot", "cbeth_mode", "lbMode_eth"};
    auto baud_items = [this](const QStringList& list) { refill("CBBaudField", list); };

    switch (index) {
    case 0:
        set_visible({"GBRS485"}, true);
        set_visible({"GBNET", "cbeth_mode", "lbMode_eth"}, false);
        addr2_attached_ = true;
        echannel_attached_ = false;
        break;
    case 1:
    case 3:
    case 4:
        set_visible({"GBNET"}, true);
        set_visible(address, true);
        set_visible(sizes, true);
        set_visible({"GBRS485", "eporta"}, false);
        set_visible(ip, false);
        set_visible(eth, false);
        // Index 1 has no speed to choose. The other two fill the list with their own speeds below,
        // so the same position means another speed: 0 is 125 for index 3 and 10 K for index 4.
        set_visible(baud, index != 1);
        if (index == 3)
            baud_items({"   125", "   250", "   500"});
        if (index == 4) {
            baud_items({"  10 K", "  20 K", "  50 K", " 125 K", " 250 K", " 500 K", "   1 M"});
            // Undoes part of the sizes group shown above: the four area controls go, while
            // cbenable stays visible.
            set_visible({"cbinput", "cboutput", "lbinputarea", "lboutputarea"}, false);
        }
        echannel_attached_ = true;
        addr2_attached_ = false;
        // on_address() wraps at these limits: with index 1 an entry of 126 is kept and 127 becomes
        // 1.
        indirizzo_max_ = index == 1 ? 126 : index == 3 ? 63 : 127;
        break;
    // Addressed by IP, so both address fields are switched off here. For models other than the 626
    // the block at the end of the method switches EAddress2 on again.
    case 5:
        set_visible({"GBNET", "eporta", "cbeth_prot", "lb_prot"}, true);
        set_visible(ip, true);
        set_visible({"cbeth_mode", "lbMode_eth"}, !is626);
        set_visible({"GBRS485"}, false);
        set_visible(address, false);
        set_visible(baud, false);
        set_visible(sizes, false);
        addr2_attached_ = echannel_attached_ = false;
        break;
    case 6:
        set_visible({"GBNET", "MEIP", "MESNET"}, true);
        set_visible(sizes, true);
        set_visible({"MEGATE", "eporta"}, false);
        set_visible(address, false);
        set_visible(baud, false);
        set_visible(eth, false);
        addr2_attached_ = echannel_attached_ = false;
        break;
    default: // PROFINET, ETHERCAT
        set_visible({"GBNET"}, true);
        set_visible(sizes, true);
        set_visible({"GBRS485", "eporta"}, false);
        set_visible(ip, false);
        set_visible(address, false);
        set_visible(baud, false);
        set_visible(eth, false);
        addr2_attached_ = echannel_attached_ = false;
        break;
    }
    // Only program 12 of the KRV offers the byte mode, and only for these four indexes. The
    // controls were hidden at the top, so every other case needs no branch.
    if (krv() && state_.versione.program_number == 12 && (index == 1 || index == 2 || index == 6 || index == 7))
        set_visible({"LB_Byte_Mode", "CB_Byte_Mode"}, true);
    set_visible({"GB_Profi"}, index == 1);
    fieldbus_name_ = hw ? hw->currentText() : QString();
    // The list may have just been replaced, so the selection starts at its first item, or at none
    // if it is empty. Blocked, because CBBaudField would otherwise write its speed while the page
    // is only being laid out.
    if (auto* f = w<QComboBox>("CBBaudField")) {
        const QSignalBlocker quiet(f);
        f->setCurrentIndex(f->count() > 0 ? 0 : -1);
    }
    // On these models index 5 keeps the serial port in use next to the network, so the RS485 group
    // and its address field return. It must come after the switch, whose case 5 has just hidden
    // and switched them off.
    if (!is626 && index == 5) {
        set_visible({"GBRS485"}, true);
        echannel_attached_ = false;
        addr2_attached_ = true;
    }
}

// ---- the connection's steps ------------------------------------------------------------------------

void ParameterPages::setup_read_done()
{
    // With the setup read, the division lists can be worked out from the instrument's own values,
    // as aggiorna_pagine() does after a full refresh.
    imposta_divisione(w<QComboBox>("CBUnitA"));
    imposta_divisione(w<QComboBox>("CBUnitB"));
}

void ParameterPages::connection_done()
{
    // KRV program 3 has no contact type to choose, so both type lists and their labels are hidden;
    // every other model and program shows them.
    const bool no_type = krv() && state_.versione.program_number == 3;
    set_visible({"LbType", "CbType1", "LbType2", "CBType2"}, !no_type);
    // Model, program and release are known by now, so the lists filled in the constructor are
    // redone for the instrument actually connected.
    prepara_pagine_modello();
    // Must be set before the next call: aggiorna_virgole() returns at once while this is false.
    state_.decimal_update_on = true;
    aggiorna_virgole();
}

} // namespace qv
