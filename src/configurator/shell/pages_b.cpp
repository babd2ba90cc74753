// Values onto build B's pages and the technician's changes back to the
// instrument. Filling a control never writes: change events are blocked while
// a value is put in, and a write goes out only when the value really changed.

#include "shell/pages_b.h"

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
#include <QDateTime>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTabWidget>
#include <QTimeEdit>

#include <cmath>
#include <functional>
#include <vector>

namespace qv {

namespace {

using namespace rules;

// Build B codes the rules below refer to by meaning.
enum : int {
    // Names ending in 1 mostly mark the start of a run. Code that handles both channels adds 0 or
    // 1, so CAL_VALDIV1 + 1 = 12 is the second channel's entry. CAL_X_LINEAR11 starts a run of ten
    // and COM_IPADDR1 a run of twelve. The CFG_PUNTI codes do not follow this rule: the two zeros
    // are 135 and 138, so both channels are named.
    FUN_STANDBY = 3, FUN_PASSWORD = 4, FUN_LANGUAGE = 6, CAL_CAPAC1 = 7, CAL_VALDIV1 = 11, CAL_DECIMAL1 = 13,
    CAL_SPAN1 = 19, CAL_ZERO_LINEAR1 = 21, CAL_X_LINEAR11 = 23, FLT_OUTRATE = 48, PAR_OPERATING_MODE = 53,
    PAR_FULLSCALE1 = 54, COM_PROTBUS = 70, COM_BAUDBUS = 71, COM_ADDRESS = 73, COM_IPADDR1 = 74,
    CFG_FIELDBUS = 132, CFG_OUTAN = 133, CFG_MEMORY = 134, CFG_PUNTIZERO1 = 135, CFG_PUNTIFS1 = 136,
    CFG_PUNTIZERO2 = 138, CFG_PUNTIFS2 = 139, CAL_RANGE1 = 124, FUN_BASESCREEN = 121, FUN_DATALOGGER = 108,
    DATA_ANNO = 155,
};

// The simple branches; the special ones follow in apply.
const std::vector<ApplyRule>& rules_b()
{
    // Built on the first call and returned by reference, so the static index in apply can rely on
    // the rows for the rest of the run. A code that apply_rule handles from here does not reach
    // the switch in apply, so a code needs its place in one or the other.
    static const std::vector<ApplyRule> r = {
        {5, Fam::Combo, "CBpeakA"},
        {9, Fam::Scaled, "ESensibility", "ESensibilityA", C1, 10000, "0.0000"},
        {10, Fam::Scaled, "ESensibilityB", nullptr, C2, 10000, "0.0000"},
        {15, Fam::Weight, "epretare", "epretareA"}, {16, Fam::Weight, "epretareB", nullptr, C2},
        {17, Fam::Text, "Ezero", "EzeroA"}, {18, Fam::Text, "EzeroB"},
        {33, Fam::PointWeight, "Epeso1a", "Epeso1a_A"}, {34, Fam::PointWeight, "Epeso2a", "Epeso2a_A"},
        {35, Fam::PointWeight, "Epeso3a", "Epeso3a_A"}, {36, Fam::PointWeight, "Epeso4a", "Epeso4a_A"},
        {37, Fam::PointWeight, "Epeso5a", "Epeso5a_A"}, {38, Fam::PointWeight, "Epeso1a_B", nullptr, C2},
        {39, Fam::PointWeight, "Epeso2a_B", nullptr, C2}, {40, Fam::PointWeight, "Epeso3a_B", nullptr, C2},
        {41, Fam::PointWeight, "Epeso4a_B", nullptr, C2}, {42, Fam::PointWeight, "Epeso5a_B", nullptr, C2},
        {43, Fam::Scaled, "E_G_Cal", nullptr, C1, 100000, "0.00000"},
        {44, Fam::Scaled, "E_G_use", nullptr, C1, 100000, "0.00000"},
        {47, Fam::Combo, "CbFilter"}, {48, Fam::Combo, "CBRate"},
        {49, Fam::Text, "Eaverage"}, {50, Fam::Text, "EtMotion"}, {51, Fam::Text, "EtOscill"}, {52, Fam::Text, "ErOscill"},
        {56, Fam::Text, "EstabA"}, {57, Fam::Text, "EstabB"},
        {58, Fam::Weight, "EAutozeroA"}, {59, Fam::Weight, "EAutozeroB", nullptr, C2},
        {60, Fam::Combo, "cb_trackA"}, {61, Fam::Combo, "cb_trackB"},
        {62, Fam::Text, "EzbandA"}, {63, Fam::Text, "EzbandB"}, {66, Fam::Combo, "Cb_ZeroAll"},
        {67, Fam::Combo, "CBProt1"}, {68, Fam::Combo, "CBBaud1"}, {69, Fam::Combo, "CBFrame1"}, {72, Fam::Combo, "CBFrame2"},
        {86, Fam::Text, "eporta"}, {87, Fam::Combo, "cbcomd1"}, {88, Fam::Combo, "cbcomd2"}, {89, Fam::Combo, "CB_Moduli"},
        {91, Fam::Check, "cbenable"}, {92, Fam::ComboText, "cbinput"}, {93, Fam::ComboText, "cboutput"},
        {95, Fam::Weight, "Eanazero"}, {96, Fam::Weight, "EanaFS"}, {97, Fam::Combo, "CBAnaMode"}, {98, Fam::Combo, "CBRange"},
        {109, Fam::Combo, "cblogtrigger"}, {110, Fam::Combo, "cbloginterval"},
        {111, Fam::Combo, "cbkeyB1"}, {112, Fam::Combo, "cbkeyB2"}, {113, Fam::Combo, "cbkeyB3"}, {114, Fam::Combo, "cbkeyB4"},
        {115, Fam::Combo, "cbkeyF1"}, {116, Fam::Combo, "cbkeyF2"}, {117, Fam::Combo, "cbkeyF3"}, {118, Fam::Combo, "cbkeyF4"},
        {121, Fam::Combo, "Cbbasescr"}, {123, Fam::Text, "eoperator"},
        {124, Fam::PointWeight, "lb_range1"}, {125, Fam::PointWeight, "lb_range2"}, {131, Fam::Combo, "CBcella"},
    };
    return r;
}

// Pairs a control with the code its edits are written to. Codes 70 and 71 stand here twice because
// two controls edit the same entry, one for the RS485 port and one for the network board. The
// weight rows for 59 name C2, matching the channel of the same code in rules_b.
const std::vector<EditRule>& edit_rules_b()
{
    static const std::vector<EditRule> r = {
        {"CBpeakA", 5, Edit::Combo},
        {"cb_trackA", 60, Edit::Combo}, {"cb_trackB", 61, Edit::Combo}, {"Cb_ZeroAll", 66, Edit::Combo},
        {"CBProt1", 67, Edit::Combo}, {"CBBaud1", 68, Edit::Combo}, {"CBFrame1", 69, Edit::Combo},
        {"CBProt2", 70, Edit::Combo}, {"cbeth_prot", 70, Edit::Combo}, {"CBBaud2", 71, Edit::Combo},
        {"CBBaudField", 71, Edit::Combo}, {"CBFrame2", 72, Edit::Combo}, {"cbcomd1", 87, Edit::Combo},
        {"cbcomd2", 88, Edit::Combo}, {"CB_Moduli", 89, Edit::Combo}, {"CBAnaMode", 97, Edit::Combo},
        {"CBRange", 98, Edit::Combo}, {"cblogtrigger", 109, Edit::Combo}, {"cbloginterval", 110, Edit::Combo},
        {"cbkeyB1", 111, Edit::Combo}, {"cbkeyB2", 112, Edit::Combo}, {"cbkeyB3", 113, Edit::Combo},
        {"cbkeyB4", 114, Edit::Combo}, {"cbkeyF1", 115, Edit::Combo}, {"cbkeyF2", 116, Edit::Combo},
        {"cbkeyF3", 117, Edit::Combo}, {"cbkeyF4", 118, Edit::Combo}, {"Cbbasescr", 121, Edit::Combo},
        {"CBcella", 131, Edit::Combo}, {"cbinput", 92, Edit::ComboText}, {"cboutput", 93, Edit::ComboText},
        {"estandby", 3, Edit::Text}, {"epassword", 4, Edit::Text}, {"Eaverage", 49, Edit::Text},
        {"EtMotion", 50, Edit::Text}, {"EtOscill", 51, Edit::Text}, {"ErOscill", 52, Edit::Text},
        {"EstabA", 56, Edit::Text}, {"EstabB", 57, Edit::Text}, {"EzbandA", 62, Edit::Text},
        {"EzbandB", 63, Edit::Text}, {"eporta", 86, Edit::Text}, {"eoperator", 123, Edit::Text},
        {"EAutozeroA", 58, Edit::Weight}, {"EAutozeroB", 59, Edit::Weight, C2}, {"Eanazero", 95, Edit::Weight},
        {"EanaFS", 96, Edit::Weight}, {"lb_range1", 124, Edit::Weight}, {"lb_range2", 125, Edit::Weight},
    };
    return r;
}

} // namespace

ParameterPagesB::ParameterPagesB(TForm1& form, ConfiguratorState& state, ParameterModel& model, Link& engine,
                                  QObject* parent)
    : PagesBase(form, state, model, engine, parent)
{
    // The order matters: the build steps create the controls, collect_widgets gathers them, and
    // only then can wire_handlers and the two prepara calls find them by name. A lookup made too
    // early gives null, and the null checks would skip the connection without any message.
    build_calibration();
    build_filters();
    build_weight_parameters();
    build_communications();
    build_analog();
    build_functions();
    build_data_logger();
    build_factory_options();
    collect_widgets();
    wire_handlers();
    prepara_pagine_modello();
    prepara_fieldbus();
}

bool ParameterPagesB::two_channel() const
{
    // Worked out on each call from the model prefix and program number and not stored, so the
    // answer follows the state when another instrument is identified.
    return state_.profile().two_channel(state_.model_prefix, state_.versione.program_number);
}

// Turns a rule's channel into the index 0 or 1. C2 gives 1 only when the instrument has two
// channels; on a one-channel instrument it falls back to 0, the same as the first channel.
int ParameterPagesB::canale_peso(int ch) const
{
    return (ch == C2 && two_channel()) ? 1 : 0;
}

// ---- applying ----------------------------------------------------------------------------------

void ParameterPagesB::aggiorna_pagine()
{
    // The entries go in first because the unit boxes depend on the steps and decimals that they
    // bring.
    apply_all_entries();
    imposta_divisione(w<QComboBox>("CBUnitA"));
    imposta_divisione(w<QComboBox>("CBUnitB"));
}

// Tries the rule table first and falls to the switch for entries that feed several controls, need
// another entry's code or are kept in members. Where integer_of finds no number, the branch leaves
// the control or member as it was.
void ParameterPagesB::apply(int code, const QString& v)
{
    static const RuleIndex index(rules_b());
    if (apply_rule(index, code, v))
        return;

    switch (code) {
    case FUN_STANDBY:
    case FUN_PASSWORD:
        apply_check_with_field(code == FUN_STANDBY ? "estandby" : "epassword",
                               code == FUN_STANDBY ? "Cbstandby" : "cbpassword", v);
        break;
    case FUN_LANGUAGE:
        if (auto n = integer_of(v))
            colour_language(*n != 0);
        break;
    case CAL_CAPAC1:
    // The channel is the distance from the first code, and the same distance picks the decimals
    // entry that goes with it. Code 8 gives channel 1 and decimals code 13 + 8 - 7 = 14.
    case CAL_CAPAC1 + 1: apply_capacity(code - CAL_CAPAC1, v, CAL_DECIMAL1 + code - CAL_CAPAC1); break;
    case CAL_VALDIV1:
    case CAL_VALDIV1 + 1:
        apply_step(code - CAL_VALDIV1, v);
        break;
    case CAL_DECIMAL1:
    case CAL_DECIMAL1 + 1:
        // The first channel's decimals concern two unit boxes, CBUnit and CBUnitA, while the
        // second channel's concern CBUnitB alone.
        if (auto n = integer_of(v))
            apply_decimals(code - CAL_DECIMAL1, int(*n),
                           code == CAL_DECIMAL1 ? std::initializer_list<const char*> {"CBUnit", "CBUnitA"}
                                                 : std::initializer_list<const char*> {"CBUnitB"});
        break;
    case CAL_SPAN1:
    case CAL_SPAN1 + 1: apply_span(code - CAL_SPAN1, v); break;
    case CAL_ZERO_LINEAR1:
    case CAL_ZERO_LINEAR1 + 1:
        // The counts' codes are picked by name because they are not adjacent: 135 and 136 for the
        // first channel, 138 and 139 for the second. The same value is then shown as signal point
        // 0; points 1 to 5 come from the run starting at CAL_X_LINEAR11.
        apply_linear_zero(code - CAL_ZERO_LINEAR1, code == CAL_ZERO_LINEAR1 ? CFG_PUNTIZERO1 : CFG_PUNTIZERO2,
                          code == CAL_ZERO_LINEAR1 ? CFG_PUNTIFS1 : CFG_PUNTIFS2);
        apply_signal(code - CAL_ZERO_LINEAR1, 0, v);
        break;
    case PAR_OPERATING_MODE:
        if (auto n = integer_of(v)) {
            set_combo("cbmetric", int(*n));
            // Must follow set_combo, since prepara_pagine_modello reads the index of cbmetric to
            // set metric_ and to show or hide GB_gravita.
            prepara_pagine_modello();
        }
        break;
    case PAR_FULLSCALE1:
    case PAR_FULLSCALE1 + 1: apply_full_scale(code - PAR_FULLSCALE1, v); break;
    case COM_PROTBUS:
        if (auto n = integer_of(v)) {
            // One entry feeds two boxes with different item lists, so the same index can read
            // differently: with program 7, index 2 is Modbus RTU in CBProt2 and Modbus TCP in
            // cbeth_prot.
            set_combo("CBProt2", int(*n));
            set_combo("cbeth_prot", int(*n));
        }
        break;
    case COM_BAUDBUS:
        if (auto n = integer_of(v)) {
            set_combo("CBBaud2", int(*n));
            if (auto* f = w<QComboBox>("CBBaudField")) {
                // Without the blocker the new index would look like an edit by the technician. The
                // list's length depends on the board chosen in prepara_fieldbus, so an index past
                // its end falls back to 0: a value of 4 fits the seven-item list but selects item
                // 0 in the three-item one.
                const QSignalBlocker quiet(f);
                f->setCurrentIndex(*n < f->count() ? int(*n) : 0);
            }
        }
        break;
    case COM_ADDRESS: apply_address(v); break;
    case FUN_DATALOGGER: apply_logger(v); break;
    case CFG_FIELDBUS: apply_fieldbus_board(v); break;
    case CFG_OUTAN: apply_analog_board(v); break;
    case CFG_MEMORY: apply_memory(v); break;
    default:
        if (code >= CAL_X_LINEAR11 && code < CAL_X_LINEAR11 + 10) {
            // Ten codes hold five points for each of two channels. Code 30 gives k = 7, so channel
            // 7 / 5 = 1 and point 7 % 5 + 1 = 3. The 1 is added because point 0 is the linear
            // zero.
            const int k = code - CAL_X_LINEAR11;
            apply_signal(k / 5, k % 5 + 1, v);
        } else if (code >= COM_IPADDR1 && code < COM_IPADDR1 + 12) {
            // Twelve codes hold three addresses of four bytes, both counted from 0. Code 81 is 7
            // past the start, which gives address 7 / 4 = 1 and byte 7 % 4 = 3.
            apply_ip_byte((code - COM_IPADDR1) / 4, (code - COM_IPADDR1) % 4, v);
        } else if (code >= CFG_PUNTIZERO1 && code <= 152) {
            // These entries are mostly kept in members for other code to read and not put on a
            // control. The codes between the named ones, such as 137, end in the inner default and
            // are ignored. Text that is not a number keeps the last good value.
            const auto n = integer_of(v);
            if (!n)
                return;
            const int x = int(*n);
            switch (code) {
            case CFG_PUNTIZERO1: punti_zero_[0] = x; break;
            case CFG_PUNTIFS1: punti_fs_[0] = x; break;
            case CFG_PUNTIZERO2: punti_zero_[1] = x; break;
            case CFG_PUNTIFS2: punti_fs_[1] = x; break;
            // The mask keeps the low 16 bits, so a status word that arrives as a negative number
            // becomes its unsigned form: -1 is stored as 65535.
            case 140: case 141: stato_peso_[std::size_t(code - 140)] = x & 0xFFFF; break;
            case 142: case 143: peso_netto_[std::size_t(code - 142)] = x; break;
            case 144: case 145: punti_[std::size_t(code - 144)] = x; break;
            case 146: case 147: punti_conv_[std::size_t(code - 146)] = x; break;
            case 148: valore_analogico_ = x; break;
            case 149: tensione_alim_ = x; break;
            case 150: case 151:
                tasti_[std::size_t(code - 150)] = x;
                // The box gets the text as received, while tasti_ keeps the parsed number.
                set_text(code == 150 ? "evkey1" : "evkey2", v);
                break;
            case 152: stato_io_ = x & 0xFFFF; break;
            default: break;
            }
        }
        break;
    }
}

void ParameterPagesB::apply_address(const QString& v)
{
    for (const char* n : {"Eaddress", "EAddress2", "Echannel", "lbaddress"})
        set_text(n, v);
    // Chosen again after the four controls are filled, so that later typing is heard from the
    // field that belongs to the selected board.
    attach_address_events();
}

// Sets flags and does not touch Qt connections: both fields stay connected, and on_address drops
// an event whose flag is off. Index 0, or no cbhardware box, gives the turn to EAddress2; another
// index gives it to Echannel.
void ParameterPagesB::attach_address_events()
{
    const auto* hw = w<QComboBox>("cbhardware");
    const bool fieldbus = hw && hw->currentIndex() != 0;
    echannel_attached_ = fieldbus;
    addr2_attached_ = !fieldbus;
}

// ---- writing -----------------------------------------------------------------------------------

void ParameterPagesB::wire_handlers()
{
    wire_edit_rules(edit_rules_b());
    wire_common({CFG_FIELDBUS, CFG_MEMORY, CFG_OUTAN, 91, FUN_STANDBY, FUN_PASSWORD, -1, 43, 44, COM_IPADDR1, FUN_LANGUAGE,
                 DATA_ANNO});
    // Both fields share one handler, which tells them apart by object name. The pointer is
    // captured by value, so the lambda keeps its own copy after the loop variable is gone.
    for (const char* a : {"EAddress2", "Echannel"})
        if (auto* e = w<QLineEdit>(QLatin1String(a)))
            connect(e, &QLineEdit::textChanged, this, [this, e] { on_address(e); });
    wire_logger(FUN_DATALOGGER, 1);
    if (auto* b = w<QPushButton>("btsend02A"))
        connect(b, &QPushButton::clicked, this, [this] { send_fields({"Pan_ParC1"}); });
    if (auto* b = w<QPushButton>("btsend02B"))
        connect(b, &QPushButton::clicked, this, [this] { send_fields({"Pan_ParC2"}); });
}

// Takes an edit of either address field, brings it into range, writes it and copies it to the
// other places that show the address. It runs on each text change, not only when the field is
// left.
void ParameterPagesB::on_address(QLineEdit* field)
{
    const bool rs485 = field->objectName() == QLatin1String("EAddress2");
    if (!(rs485 ? addr2_attached_ : echannel_attached_))
        return;
    // Both flags go off because the setText calls below emit textChanged at once and would
    // re-enter this handler, for this field and for the other one. For that reason each way out
    // from here on calls attach_address_events; a return without it would leave both fields deaf.
    addr2_attached_ = echannel_attached_ = false;
    const auto n = as_integer(field->text());
    // An empty or half-typed field ends here: nothing is written and the text is left for the
    // technician to finish.
    if (!n) {
        attach_address_events();
        return;
    }
    qlonglong a = *n;
    // Out-of-range values wrap round. With a limit of 32, typing 33 gives 1, and 0 on the RS485
    // field gives 32. Echannel accepts 0 as it is, so the second test applies to RS485 alone.
    if (a > indirizzo_max_)
        a = 1;
    if (rs485 && a == 0)
        a = indirizzo_max_;
    field->setText(QString::number(a));
    QString& snapshot = form_.comm_address_snapshot;
    // The snapshot is good for one match and is then cleared, so a later edit that returns to the
    // same address goes on to the write. An empty snapshot means there is nothing to compare with.
    if (!snapshot.isEmpty() && field->text() == snapshot) {
        // Opening the page fires these events; they change nothing.
        snapshot.clear();
        attach_address_events();
        return;
    }
    // Sends the text after wrapping, not what was typed. The other controls are filled from the
    // same text, so they agree with the value handed over for writing.
    aggiorna_valore(COM_ADDRESS, field->text(), 1);
    if (auto* other = w<QLineEdit>(rs485 ? "Echannel" : "EAddress2"))
        other->setText(field->text());
    set_text("Eaddress", field->text());
    set_text("lbaddress", field->text());
    attach_address_events();
}

// ---- decimals ------------------------------------------------------------------------------

void ParameterPagesB::aggiorna_virgole()
{
    // Does nothing once shutdown has begun, or while decimal_update_on is off; connection_done
    // turns that flag on.
    if (engine_.shutdown_begun() || !state_.decimal_update_on)
        return;
    std::vector<WeightField> fields;
    // The first channel has two sets of controls: names ending in A for two-channel instruments
    // and plain names for one-channel ones. Only the set in use is reformatted. The two range
    // boxes belong to the one-channel list alone.
    if (two_channel())
        fields = {{"Eportata_maxA", 7}, {"epretareA", 15}, {"efsA", 54}, {"Epeso1_A", -1}, {"Epeso2_A", -1},
                  {"Epeso3_A", -1}, {"Epeso4_A", -1}, {"Epeso5_A", -1}, {"Epeso1a_A", 33}, {"Epeso2a_A", 34},
                  {"Epeso3a_A", 35}, {"Epeso4a_A", 36}, {"Epeso5a_A", 37}};
    else
        fields = {{"Eportata_max", 7}, {"epretare", 15}, {"efs", 54}, {"Epeso1", -1}, {"Epeso2", -1},
                  {"Epeso3", -1}, {"Epeso4", -1}, {"Epeso5", -1}, {"Epeso1a", 33}, {"Epeso2a", 34},
                  {"Epeso3a", 35}, {"Epeso4a", 36}, {"Epeso5a", 37}, {"lb_range1", -1}, {"lb_range2", -1}};
    // These three fields have no separate one-channel twin, so they are added to whichever list
    // was chosen. The analog limits follow the first channel's format for that reason.
    for (WeightField f : std::initializer_list<WeightField> {{"EAutozeroA", 58}, {"Eanazero", 95}, {"EanaFS", 96}})
        fields.push_back(f);
    // A failed reformat is only logged; the caller is not told and goes on.
    if (!reformat(fields, model_.formato_peso(0)))
        scrivi_log(QStringLiteral("Errore: Aggiornamento virgole A errato"));
}

void ParameterPagesB::aggiorna_virgole_B()
{
    // Besides the two conditions of aggiorna_virgole, this one needs a second channel, so callers
    // can run it after the first without asking.
    if (engine_.shutdown_begun() || !state_.decimal_update_on || !two_channel())
        return;
    const std::vector<WeightField> fields = {
        {"Eportata_maxB", 8}, {"epretareB", 16}, {"efsB", 55}, {"Epeso1_B", -1}, {"Epeso2_B", -1}, {"Epeso3_B", -1},
        {"Epeso4_B", -1}, {"Epeso5_B", -1}, {"Epeso1a_B", 38}, {"Epeso2a_B", 39}, {"Epeso3a_B", 40},
        {"Epeso4a_B", 41}, {"Epeso5a_B", 42}, {"EAutozeroB", 59}};
    if (!reformat(fields, model_.formato_peso(1)))
        scrivi_log(QStringLiteral("Errore: Aggiornamento virgole B errato"));
}

PagesBase::DivisionCodes ParameterPagesB::division_codes(int c) const
{
    // The channel is added to each first code: channel 1 gives step 12, decimals 14 and span 20.
    return {CAL_VALDIV1 + c, CAL_DECIMAL1 + c, CAL_SPAN1 + c};
}

bool ParameterPagesB::division_applies(int c) const
{
    return c == 0 || two_channel();
}

void ParameterPagesB::division_set(int c)
{
    // The total of both channels is shown with the finer channel's decimals.
    if (!two_channel())
        return;
    // The channel just set takes over the total when it has more decimals than the other: with c =
    // 0, 3 decimals against 2 sets canale_totale to 0. With equal decimals the earlier choice
    // stands.
    if (c == 0 && model_.decimali(1) < model_.decimali(0))
        state_.canale_totale = 0;
    else if (c == 1 && model_.decimali(0) < model_.decimali(1))
        state_.canale_totale = 1;
}

// ---- what the program decides --------------------------------------------------------------------

void ParameterPagesB::prepara_pagine_modello()
{
    const int prog = state_.versione.program_number;
    const int rel = state_.versione.firmware_minor;
    // Programs fall into three families: 6, then 7 with 27, then the rest. A number not named here
    // is treated as one of the rest.
    const bool p6 = prog == 6;
    const bool p7 = prog == 7 || prog == 27;

    // On this path cbmetric is not read, so metric_ keeps its last value.
    if ((prog == 1 && rel < 6) || p6) {
        set_visible({"GB_gravita", "GBmetric"}, false);
    } else {
        set_visible({"GBmetric"}, true);
        const auto* m = w<QComboBox>("cbmetric");
        metric_ = m && m->currentIndex() == 1;
        set_visible({"GB_gravita"}, metric_);
    }
    // Hidden first for every program, then shown again by the branch that needs them. This clears
    // what an earlier program had left on screen when the function runs again.
    set_visible({"lbsignal1B", "lbpuntiB", "lbpointsB", "lbsegnaleB", "lb_parcella1", "lb_parcella2", "Pan_ParC2",
                 "Cb_ZeroAll", "Lb_ZeroAll"}, false);
    const bool online = state_.connected.load();
    // The group depends on whether the model holds code 124, not on the program number; GB_screen
    // is tested the same way for programs 7 and 27.
    const bool has_range = model_.voce_di_codice(CAL_RANGE1).has_value();
    if (p6) {
        set_visible({"Pan_peso"}, false);
        set_visible({"Pan_Peso2"}, online);
        set_visible({"lbsignal1B", "lbpuntiB", "lbpointsB", "lbsegnaleB", "lb_parcella1", "lb_parcella2", "Pan_ParC2"}, true);
        set_visible({"GB_Moduli", "GB_Multirange", "GB_screen"}, false);
        set_visible({"GB_PeakA", "GB_operator", "GB_password"}, true);
    } else {
        set_visible({"Pan_peso"}, online);
        set_visible({"Pan_Peso2"}, false);
        set_visible({"GB_Multirange"}, has_range);
        if (p7) {
            set_visible({"GB_Moduli"}, true);
            set_visible({"GB_PeakA", "GB_operator", "GB_password"}, false);
            set_visible({"GB_screen"}, model_.voce_di_codice(FUN_BASESCREEN).has_value());
            // Shown for program 7 from minor release 20 on. Program 27 shares the rest of this
            // branch but not these two.
            set_visible({"Cb_ZeroAll", "Lb_ZeroAll"}, prog == 7 && rel >= 20);
        } else {
            set_visible({"GB_Moduli"}, false);
            set_visible({"GB_PeakA", "GB_operator", "GB_password", "GB_screen"}, true);
        }
    }

    // An item's position is the value exchanged with the instrument, so the order in these lists
    // is part of the protocol. Value 2 in prot2 means On Demand for program 6 but Modbus RTU for
    // program 7. Inserting or sorting items would change what existing values mean.
    QStringList keys_b, prot1, prot2, eth, filter, rate;
    const QStringList net_gross = {qv_text("NET"), qv_text("GROSS")};
    const QStringList comd = p6 || p7 ? net_gross : net_gross + QStringList {qv_text("PEAK")};
    const QStringList hz = {qv_text("MANUAL"), qv_text("50 Hz"), qv_text("25 Hz"), qv_text("10 Hz"), qv_text("5 Hz"), qv_text("2 Hz"), qv_text("1.25 Hz"),
                            qv_text("1 Hz"), qv_text("0.7 Hz"), qv_text("0.5 Hz")};
    const bool usb_log = prog == 7 && rel >= 16;
    if (p6) {
        keys_b = {qv_text("NO FUNCTION"), qv_text("ZERO"), qv_text("TARE"), qv_text("DEL TARE"), qv_text("PRINT"), qv_text("DATA LOG"), qv_text("DEL PEAK")};
        prot1 = {qv_text("None"), qv_text("Continue"), qv_text("On Demand"), qv_text("Printer")};
        prot2 = {qv_text("None"), qv_text("Continue"), qv_text("On Demand")};
        eth = {qv_text("None"), qv_text("Continue"), qv_text("Modbus TCP")};
        filter = {qv_text("MANUAL")};
        // MANUAL takes position 0, so the filter numbers lag the index by one: index 1 reads
        // Filter 0 and index 9 reads Filter 8.
        for (int i = 0; i <= 8; ++i)
            filter << qv_text("Filter") + QStringLiteral(" %1").arg(i);
        rate = {qv_text("6.25")};
    } else if (p7) {
        keys_b = {qv_text("NO FUNCTION"), qv_text("ZERO"), qv_text("TARE"), qv_text("DEL TARE"), qv_text("PRINT"), qv_text("START")};
        prot1 = {qv_text("None"), qv_text("Continue"), qv_text("Printer")};
        prot2 = {qv_text("None"), qv_text("Continue"), qv_text("Modbus RTU")};
        // Appended at the end, so the items before it keep their positions whether or not the
        // firmware offers it.
        if (usb_log) {
            prot1 << qv_text("USB Log");
            prot2 << qv_text("USB Log");
        }
        eth = {qv_text("None"), qv_text("Continue"), qv_text("Modbus TCP")};
        filter = hz;
        rate = {qv_text("12"), qv_text("50"), qv_text("100"), qv_text("250")};
    } else {
        keys_b = {qv_text("NO FUNCTION"), qv_text("ZERO"), qv_text("TARE"), qv_text("DEL TARE"), qv_text("DEL PEAK"), qv_text("TOTALIZER"),
                  qv_text("PRINT"), qv_text("PRINT TOTAL"), qv_text("DATA LOG")};
        prot1 = {qv_text("None"), qv_text("Continue"), qv_text("On Demand"), qv_text("Automatic"), qv_text("Slave"), qv_text("Printer")};
        prot2 = {qv_text("None"), qv_text("Continue"), qv_text("On Demand"), qv_text("Automatic"), qv_text("Slave"), qv_text("Modbus RTU")};
        eth = {qv_text("None"), qv_text("Continue"), qv_text("On Demand"), qv_text("Automatic"), qv_text("Slave"), qv_text("Modbus TCP")};
        filter = hz;
        rate = {qv_text("12"), qv_text("50"), qv_text("100"), qv_text("250")};
    }
    for (int k = 0; k < 4; ++k)
        refill(QStringLiteral("cbkeyB%1").arg(k + 1).toLatin1().constData(), keys_b, 111 + k);
    static const char* const f_p7[] = {"CYCLES", "WEIGHT", "FACTOR", "RECIPE"};
    static const char* const f_other[] = {"SETPOINT", "WEIGHT", "PRETARE", "TOTAL"};
    for (int k = 0; k < 4; ++k) {
        // Held in a variable because its pointer is used in a later statement. In the loop above,
        // the temporary lasts until its refill call ends, which is enough there.
        const QByteArray name = QStringLiteral("cbkeyF%1").arg(k + 1).toLatin1();
        // Position 0 blocks the key in all families. Position 1 is a plain ACTIVE for program 6;
        // otherwise its name depends on the key, so F1 offers CYCLES for programs 7 and 27 and
        // SETPOINT for the rest.
        const QStringList f = p6 ? QStringList {qv_text("BLOCKED"), qv_text("ACTIVE")}
                                 : QStringList {qv_text("BLOCKED"), qv_text(p7 ? f_p7[k] : f_other[k])};
        refill(name.constData(), f, 115 + k);
    }
    set_visible({"cbkeyF4"}, !p6);
    refill("cbcomd1", comd, 87);
    refill("cbcomd2", comd, 88);
    refill("CBProt1", prot1, 67);
    refill("CBProt2", prot2, COM_PROTBUS);
    refill("cbeth_prot", eth, COM_PROTBUS);
    refill("CBAnaMode", comd, 97);
    refill("CbFilter", filter, 47);
    refill("CBRate", rate, FLT_OUTRATE);
}

void ParameterPagesB::prepara_fieldbus()
{
    // Reset on each call, so a higher limit from an earlier board does not linger; only boards 1,
    // 3 and 4 raise it again below.
    indirizzo_max_ = 32;
    const auto* hw = w<QComboBox>("cbhardware");
    const int index = hw ? hw->currentIndex() : 0;
    const std::initializer_list<const char*> ip = {"MEIP", "MESNET", "MEGATE"};
    const std::initializer_list<const char*> sizes = {"cbinput", "cboutput", "lbinputarea", "lboutputarea", "cbenable"};
    const std::initializer_list<const char*> baud = {"lbBaudField", "CBBaudField"};
    const std::initializer_list<const char*> address = {"lbaddress2", "Echannel"};
    const std::initializer_list<const char*> eth = {"cbeth_prot", "lb_prot"};
    auto baud_items = [this](const QStringList& list) { refill("CBBaudField", list, COM_BAUDBUS); };

    switch (index) {
    case 0:
        set_visible({"GBRS485"}, true);
        set_visible({"GBNET"}, false);
        // The flags decide which address field on_address listens to, and here it is the RS485
        // one. They are set in each case together with the groups shown.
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
        // Board 1 offers no choice of speed. Boards 3 and 4 do, each with its own list, and the
        // position in that list is the value of COM_BAUDBUS.
        set_visible(baud, index != 1);
        if (index == 3)
            baud_items({"   125", "   250", "   500"});
        if (index == 4) {
            baud_items({"  10 K", "  20 K", "  50 K", " 125 K", " 250 K", " 500 K", "   1 M"});
            // Must come after the whole sizes group is shown above: it takes back four of the five
            // controls and leaves cbenable visible.
            set_visible({"cbinput", "cboutput", "lbinputarea", "lboutputarea"}, false);
        }
        echannel_attached_ = true;
        addr2_attached_ = false;
        // The limit on_address wraps at: with board 3, typing 64 gives 1.
        indirizzo_max_ = index == 1 ? 126 : index == 3 ? 63 : 127;
        break;
    case 5:
        set_visible({"GBNET", "eporta"}, true);
        set_visible(eth, true);
        set_visible(ip, true);
        set_visible(address, false);
        set_visible(baud, false);
        set_visible(sizes, false);
        // The RS485 port stays in use beside the Ethernet one.
        set_visible({"GBRS485"}, true);
        addr2_attached_ = true;
        echannel_attached_ = false;
        break;
    case 6:
        set_visible({"GBNET", "MEIP", "MESNET"}, true);
        set_visible(sizes, true);
        set_visible({"MEGATE", "eporta"}, false);
        set_visible(address, false);
        set_visible(baud, false);
        set_visible(eth, false);
        // With both flags off, on_address returns at once, so no address is written from either
        // field.
        addr2_attached_ = echannel_attached_ = false;
        break;
    // Also reached by index 2, and by -1, which a combo box reports when nothing is selected.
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
    // Placed after the switch so that it is settled for every board, hiding the group again when
    // the choice moves away from 1.
    set_visible({"GB_Profi"}, index == 1);
}

// ---- the connection's steps ------------------------------------------------------------------------

void ParameterPagesB::setup_read_done()
{
    imposta_divisione(w<QComboBox>("CBUnitA"));
    imposta_divisione(w<QComboBox>("CBUnitB"));
}

void ParameterPagesB::connection_done()
{
    prepara_pagine_modello();
    // Must be on before the two calls below, which return at once while it is off. The pages are
    // prepared first, for the program now known.
    state_.decimal_update_on = true;
    aggiorna_virgole();
    aggiorna_virgole_B();
}

} // namespace qv
