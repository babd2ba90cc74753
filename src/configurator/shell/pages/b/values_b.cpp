// Values onto build B's pages and the technician's changes back to the
// instrument. Filling a control never writes: change events are blocked while
// a value is put in, and a write goes out only when the value really changed.

#include "shell/pages/b/pages_b.h"

#include "shell/kit/page_values.h"

#include "link/link.h"
#include "model/app_log.h"
#include "builds/catalogue.h"
#include "model/parameter_model.h"
#include "shell/kit/page_host.h"
#include "shell/kit/widget_registry.h"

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

// Fills build B's pages from the instrument's values and adapts them to the program it runs. The
// constructor builds all controls first, then collects and wires them, and prepares the pages
// last; a control built after the wiring would stay unconnected. Each value reaches apply, which
// offers it to the bound controls and keeps the live readings in members. When a connection is
// complete, connection_done prepares the pages again for the program now known and switches on the
// decimal updates, which do nothing before that.
ParameterPagesB::ParameterPagesB(PageHost& host, ConfiguratorState& state, ParameterModel& model, Link& engine,
                                  QObject* parent)
    : PagesBase(host, state, model, engine, parent)
{
    build_calibration();
    build_filters();
    build_weight_parameters();
    build_communications();
    build_analog();
    build_functions();
    build_data_logger();
    build_factory_options();
    hardware_test_.build();
    collect_widgets();
    wire_handlers();
    hardware_test_.wire();
    logger_.wire_pc_logger();
    calibration_.wire();
    wire_filters();
    prepara_pagine_modello();
    prepara_fieldbus();
}

// The profile is asked on each call and nothing is cached, so the answer follows model_prefix and
// program_number as soon as they change.
bool ParameterPagesB::two_channel() const
{
    return state_.profile().two_channel(state_.model_prefix, state_.version.program_number);
}

// Gives the weight index for a bound channel: C2 becomes 1 on a two-channel program, and anything
// else becomes 0. On a one-channel program C2 therefore falls back to index 0.
int ParameterPagesB::canale_peso(int ch) const
{
    return (ch == bind::C2 && two_channel()) ? 1 : 0;
}

// ---- applying ----------------------------------------------------------------------------------

void ParameterPagesB::aggiorna_pagine()
{
    apply_all_entries();
    // The unit selectors are handed over after the entries have been applied. CBUnitB is passed
    // for one-channel programs as well; division_applies tells whether index 1 counts.
    division_.imposta_divisione(w<QComboBox>("CBUnitA"));
    division_.imposta_divisione(w<QComboBox>("CBUnitB"));
}

void ParameterPagesB::apply(int code, const QString& v)
{
    // A value taken by a bound control ends here; what follows sees just the codes without a
    // binding.
    if (apply_bound(code, v))
        return;
    // Live values: channel 2's follow channel 1's.
    constexpr int status = code_b("WGT_STATUS"), net = code_b("WGT_NETTO1"), points = code_b("WGT_PUNTI1"),
                  converted = code_b("WGT_PUNTICONV1"), key = code_b("VAL_TS_X");
    // The address goes on as text, ahead of the range check and the integer conversion that the
    // live values pass through.
    if (code == code_b("COM_ADDRESS"))
        return fieldbus_.show_address(v);
    // This relies on the order of the codes: a live value handled below must lie between
    // WGT_STATUS and VAL_INOUT, or it is dropped here.
    if (code < status || code > code_b("VAL_INOUT"))
        return;
    // Text that is not an integer leaves the last reading in place.
    const auto n = integer_of(v);
    if (!n)
        return;
    const int x = int(*n);
    // The distance from channel 1's code is the array index, so status + 1 fills stato_peso_[1].
    // Status words keep their low 16 bits: 70000 is stored as 4464, and -1 as 65535.
    switch (code) {
    case status: case status + 1: stato_peso_[std::size_t(code - status)] = x & 0xFFFF; break;
    case net: case net + 1: peso_netto_[std::size_t(code - net)] = x; break;
    case points: case points + 1: punti_[std::size_t(code - points)] = x; break;
    case converted: case converted + 1: punti_conv_[std::size_t(code - converted)] = x; break;
    case code_b("WGT_ANALOG"): valore_analogico_ = x; break;
    case code_b("POWER_VOLT"): tensione_alim_ = x; break;
    // The number is kept in tasti_, while the field shows the text as received.
    case key: case key + 1:
        tasti_[std::size_t(code - key)] = x;
        set_text(code == key ? "evkey1" : "evkey2", v);
        break;
    case code_b("VAL_INOUT"): stato_io_ = x & 0xFFFF; break;
    default: break;
    }
}

// ---- writing -----------------------------------------------------------------------------------

void ParameterPagesB::wire_handlers()
{
    wire_bindings();
    fieldbus_.wire_address_fields();
    // A button that is not found is skipped without a message. Each Send passes its own panel's
    // name, so the other channel's edits stay unsent.
    if (auto* b = w<QPushButton>("btsend02A"))
        connect(b, &QPushButton::clicked, this, [this] { send_fields({"Pan_ParC1"}); });
    if (auto* b = w<QPushButton>("btsend02B"))
        connect(b, &QPushButton::clicked, this, [this] { send_fields({"Pan_ParC2"}); });
}

// ---- decimals ------------------------------------------------------------------------------

void ParameterPagesB::aggiorna_virgole()
{
    // decimal_update_on is set in connection_done; until then, and once shutdown has begun, the
    // fields keep their text.
    if (engine_.shutdown_begun() || !state_.decimal_update_on)
        return;
    std::vector<WeightField> fields;
    // Both lists use channel 1's codes and differ in the control names, with suffix A for two
    // channels and none for one. Fields given -1 have no parameter code here.
    if (two_channel())
        fields = {
            {"Eportata_maxA", code_b("CAL_CAPAC1")}, {"epretareA", code_b("CAL_PRELOAD1")},
            {"efsA", code_b("PAR_FULLSCALE1")}, {"Epeso1_A", -1}, {"Epeso2_A", -1}, {"Epeso3_A", -1},
            {"Epeso4_A", -1}, {"Epeso5_A", -1}, {"Epeso1a_A", code_b("CAL_Y_LINEAR11")},
            {"Epeso2a_A", code_b("CAL_Y_LINEAR12")}, {"Epeso3a_A", code_b("CAL_Y_LINEAR13")},
            {"Epeso4a_A", code_b("CAL_Y_LINEAR14")}, {"Epeso5a_A", code_b("CAL_Y_LINEAR15")}};
    else
        fields = {
            {"Eportata_max", code_b("CAL_CAPAC1")}, {"epretare", code_b("CAL_PRELOAD1")},
            {"efs", code_b("PAR_FULLSCALE1")}, {"Epeso1", -1}, {"Epeso2", -1}, {"Epeso3", -1}, {"Epeso4", -1},
            {"Epeso5", -1}, {"Epeso1a", code_b("CAL_Y_LINEAR11")}, {"Epeso2a", code_b("CAL_Y_LINEAR12")},
            {"Epeso3a", code_b("CAL_Y_LINEAR13")}, {"Epeso4a", code_b("CAL_Y_LINEAR14")},
            {"Epeso5a", code_b("CAL_Y_LINEAR15")}, {"lb_range1", -1}, {"lb_range2", -1}};
    // These three fields have the same names for either kind of program, so they join whichever
    // list was chosen. The analogue limits thus follow channel 1's format.
    for (WeightField f : std::initializer_list<WeightField> {{"EAutozeroA", code_b("PAR_AUTOZERO1")},
                                                             {"Eanazero", code_b("ANA_ZERO")},
                                                             {"EanaFS", code_b("ANA_FULLSCALE")}})
        fields.push_back(f);
    if (!reformat(fields, model_.formato_peso(0)))
        scrivi_log(QStringLiteral("Errore: Aggiornamento virgole A errato"));
}

// Does for channel 2 what aggiorna_virgole does for channel 1, with index 1's format and the B
// names. It returns at once on a one-channel program.
void ParameterPagesB::aggiorna_virgole_B()
{
    if (engine_.shutdown_begun() || !state_.decimal_update_on || !two_channel())
        return;
    const std::vector<WeightField> fields = {
        {"Eportata_maxB", code_b("CAL_CAPAC2")}, {"epretareB", code_b("CAL_PRELOAD2")},
        {"efsB", code_b("PAR_FULLSCALE2")}, {"Epeso1_B", -1}, {"Epeso2_B", -1}, {"Epeso3_B", -1}, {"Epeso4_B", -1},
        {"Epeso5_B", -1}, {"Epeso1a_B", code_b("CAL_Y_LINEAR21")}, {"Epeso2a_B", code_b("CAL_Y_LINEAR22")},
        {"Epeso3a_B", code_b("CAL_Y_LINEAR23")}, {"Epeso4a_B", code_b("CAL_Y_LINEAR24")},
        {"Epeso5a_B", code_b("CAL_Y_LINEAR25")}, {"EAutozeroB", code_b("PAR_AUTOZERO2")}};
    if (!reformat(fields, model_.formato_peso(1)))
        scrivi_log(QStringLiteral("Errore: Aggiornamento virgole B errato"));
}

// Index 0 applies to every program, index 1 just to those with two channels.
bool ParameterPagesB::division_applies(int c) const
{
    return c == 0 || two_channel();
}

void ParameterPagesB::division_set(int c)
{
    // The total of both channels is shown with the finer channel's decimals.
    if (!two_channel())
        return;
    // With 3 decimals on index 0 and 2 on index 1, a call for c = 0 stores 0. When both have the
    // same number neither branch matches and canale_totale stays as it was.
    if (c == 0 && model_.decimali(1) < model_.decimali(0))
        state_.canale_totale = 0;
    else if (c == 1 && model_.decimali(0) < model_.decimali(1))
        state_.canale_totale = 1;
}

// ---- what the program decides --------------------------------------------------------------------

void ParameterPagesB::prepara_pagine_modello()
{
    const int prog = state_.version.program_number;
    const int rel = state_.version.firmware_minor;
    const bool p6 = prog == 6;
    // Program 27 shares program 7's pages, but the tests on prog == 7 further down leave it out.
    const bool p7 = prog == 7 || prog == 27;

    // Program 1 before minor version 6, and program 6 in any version, show neither the metric
    // choice nor the gravity group.
    if ((prog == 1 && rel < 6) || p6) {
        set_visible({"GB_gravita", "GBmetric"}, false);
    } else {
        set_visible({"GBmetric"}, true);
        // The mode is read from the selector, not from the model, so the selector must hold its
        // value by now. A missing selector counts as not metric.
        const auto* m = w<QComboBox>("cbmetric");
        metric_ = m && m->currentIndex() == 1;
        set_visible({"GB_gravita"}, metric_);
    }
    // Everything specific to channel 2 or to zero-all is hidden first; the branches below then
    // show what the program has. A new branch therefore starts from the one-channel look.
    set_visible({"lbsignal1B", "lbpuntiB", "lbpointsB", "lbsegnaleB", "lb_parcella1", "lb_parcella2", "Pan_ParC2",
                 "Cb_ZeroAll", "Lb_ZeroAll"}, false);
    // The weight panels show only while connected, which is one reason this method runs again from
    // connection_done.
    const bool online = state_.connected.load();
    const bool has_range = model_.voce_di_codice(code_b("CAL_RANGE1")).has_value();
    if (p6) {
        set_visible({"Pan_peso"}, false);
        set_visible({"Pan_Peso2"}, online);
        // Channel 2's controls appear here by program number, while the decimals ask
        // two_channel(); a further two-channel program has to be covered in both places.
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
            set_visible({"GB_screen"}, model_.voce_di_codice(code_b("FUN_BASESCREEN")).has_value());
            // Program 7 has zero-all from minor version 20: 7 with 19 hides it, and so does 27
            // with any version.
            set_visible({"Cb_ZeroAll", "Lb_ZeroAll"}, prog == 7 && rel >= 20);
        } else {
            set_visible({"GB_Moduli"}, false);
            set_visible({"GB_PeakA", "GB_operator", "GB_password", "GB_screen"}, true);
        }
    }

    QStringList keys_b, prot1, prot2, eth, filter, rate;
    const QStringList net_gross = {qv_text("NET"), qv_text("GROSS")};
    // One list serves both data selectors and the analogue mode, so a change here reaches all
    // three.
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
        // Nine filters follow MANUAL, so Filter 0 sits at index 1 and Filter 8 at index 9, ten
        // items as in the frequency list.
        for (int i = 0; i <= 8; ++i)
            filter << qv_text("Filter") + QStringLiteral(" %1").arg(i);
        rate = {qv_text("6.25")};
    } else if (p7) {
        keys_b = {qv_text("NO FUNCTION"), qv_text("ZERO"), qv_text("TARE"), qv_text("DEL TARE"), qv_text("PRINT"), qv_text("START")};
        prot1 = {qv_text("None"), qv_text("Continue"), qv_text("Printer")};
        prot2 = {qv_text("None"), qv_text("Continue"), qv_text("Modbus RTU")};
        // USB Log is appended at the end, so the items before it keep their index whether or not
        // the firmware has it.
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
    // The temporary name lives until the call returns, so the pointer stays valid during refill.
    // Key codes are consecutive: k = 2 pairs cbkeyB3 with FUN_BASEKEY1 + 2.
    for (int k = 0; k < 4; ++k)
        refill(QStringLiteral("cbkeyB%1").arg(k + 1).toLatin1().constData(), keys_b, code_b("FUN_BASEKEY1") + k);
    static const char* const f_p7[] = {"CYCLES", "WEIGHT", "FACTOR", "RECIPE"};
    static const char* const f_other[] = {"SETPOINT", "WEIGHT", "PRETARE", "TOTAL"};
    for (int k = 0; k < 4; ++k) {
        const QByteArray name = QStringLiteral("cbkeyF%1").arg(k + 1).toLatin1();
        // The second item is the key's own function: for k = 2 it is FACTOR on programs 7 and 27,
        // PRETARE on the others, and plain ACTIVE on program 6.
        const QStringList f = p6 ? QStringList {qv_text("BLOCKED"), qv_text("ACTIVE")}
                                 : QStringList {qv_text("BLOCKED"), qv_text(p7 ? f_p7[k] : f_other[k])};
        refill(name.constData(), f, code_b("FUN_BASEKEY5") + k);
    }
    set_visible({"cbkeyF4"}, !p6);
    refill("cbcomd1", comd, code_b("COM_PARAM1"));
    refill("cbcomd2", comd, code_b("COM_PARAM2"));
    refill("CBProt1", prot1, code_b("COM_PROT232"));
    refill("CBProt2", prot2, code_b("COM_PROTBUS"));
    // CBProt2 and this selector show the same parameter, COM_PROTBUS, through different lists, so
    // an index has to suit both. On the programs other than 6, 7 and 27, index 5 is Modbus RTU
    // there and Modbus TCP here.
    refill("cbeth_prot", eth, code_b("COM_PROTBUS"));
    refill("CBAnaMode", comd, code_b("ANA_MODE"));
    refill("CbFilter", filter, code_b("FLT_FACTOR"));
    refill("CBRate", rate, code_b("FLT_OUTRATE"));
    // This comes after the metric choice has been read, because the Erase button depends on metric
    // mode as well as on the memory type.
    logger_.update_memory_fields();
}

// ---- the connection's steps ------------------------------------------------------------------------

void ParameterPagesB::setup_read_done()
{
    // Repeats the division step of aggiorna_pagine without applying the entries again.
    division_.imposta_divisione(w<QComboBox>("CBUnitA"));
    division_.imposta_divisione(w<QComboBox>("CBUnitB"));
}

void ParameterPagesB::connection_done()
{
    calibration_connection_began();
    prepara_pagine_modello();
    // The flag must be set before the two calls below, which would otherwise return without
    // reformatting anything.
    state_.decimal_update_on = true;
    aggiorna_virgole();
    aggiorna_virgole_B();
}

} // namespace qv
