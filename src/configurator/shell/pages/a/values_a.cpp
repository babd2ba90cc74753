// Values onto build A's pages and the technician's changes back to the
// instrument. Filling a control never writes: change events are blocked while
// a value is put in, and a write goes out only when the value really changed.

#include "shell/pages/a/pages_a.h"

#include "shell/kit/page_values.h"

#include "link/link.h"
#include "model/app_log.h"
#include "builds/catalogue.h"
#include "model/parameter_model.h"
#include "shell/kit/page_host.h"
#include "shell/kit/widget_registry.h"

#include <QApplication>
#include <QChartView>
#include <QEvent>
#include <QLineSeries>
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

// Lives and dies with its chart, so it never outlasts what it empties.
class ClickEmptiesChart : public QObject {
public:
    explicit ClickEmptiesChart(QChartView* chart) : QObject(chart), chart_(chart) {}

protected:
    // Installed on the chart's viewport, because a QChartView receives its mouse presses there and
    // not on the view itself. The result comes from the base class, which does not consume the
    // event, so the press still reaches the chart after the lines are emptied.
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // Any mouse button counts. clear() removes the points but leaves the series attached to
        // the chart and its axes, so later points go on in the same line.
        if (event->type() == QEvent::MouseButtonPress)
            for (QAbstractSeries* s : chart_->chart()->series())
                if (auto* line = qobject_cast<QLineSeries*>(s))
                    line->clear();
        return QObject::eventFilter(watched, event);
    }

private:
    QChartView* chart_;
};

} // namespace

// The order matters: the builders create the controls, collect_widgets follows, and then the
// wiring looks controls up by name. wire_handlers skips a name it does not find, so wiring too
// early would leave a control dead without any message.
ParameterPages::ParameterPages(PageHost& host, ConfiguratorState& state, ParameterModel& model, Link& engine,
                                QObject* parent)
    : PagesBase(host, state, model, engine, parent)
{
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
    hardware_test_.build();
    collect_widgets();
    wire_handlers();
    hardware_test_.wire();
    logger_.wire_pc_logger();
    calibration_.wire();
    wire_filters();
    // The model-dependent lists exist before the first values arrive.
    prepara_pagine_modello();
    prepara_fieldbus();
}

// ---- who is on the line ---------------------------------------------------------------------

bool ParameterPages::krv() const
{
    return state_.model_prefix == QLatin1String("KRV");
}

// Asked afresh on each call from the model prefix and program number in the state, so the answer
// follows the connected instrument and no copy has to be refreshed.
bool ParameterPages::two_channel() const
{
    return state_.profile().two_channel(state_.model_prefix, state_.version.program_number);
}

bool ParameterPages::dosing() const
{
    return krv() && state_.version.program_number == 14;
}

// Gives index 1 just for bind::C2 on a two-channel instrument. A C2 control on a single-channel
// one falls back on index 0, in step with aggiorna_virgole, which there formats EVal2 and EHys2
// with weight 0.
int ParameterPages::canale_peso(int ch) const
{
    return (ch == bind::C2 && two_channel()) ? 1 : 0;
}

// ---- applying ----------------------------------------------------------------------------------

void ParameterPages::aggiorna_pagine()
{
    // The entries go in first so that the unit boxes already hold their values when they are
    // handed to imposta_divisione.
    apply_all_entries();
    division_.imposta_divisione(w<QComboBox>("CBUnitA"));
    division_.imposta_divisione(w<QComboBox>("CBUnitB"));
}

// apply_bound has the first say, and a true result ends the matter. The switch sees just the codes
// it turned down, and a code with no case here is dropped without a message.
void ParameterPages::apply(int code, const QString& v)
{
    if (apply_bound(code, v))
        return;
    // Case labels must be compile-time constants, so code_a is evaluated while compiling. Two
    // names in this switch that resolved to the same code would stop the build.
    switch (code) {
    case code_a("COM_ADDRESS"): fieldbus_.show_address(v); break;
    case code_a("PROT_ETH"):
        if (state_.model_prefix != QLatin1String("626"))
            if (auto n = integer_of(v))
                set_combo("cbeth_prot", int(*n));
        break;
    case code_a("WGT_STATUS"): case code_a("WGT_STATUS2"): case code_a("WGT_NETTO"): case code_a("WGT_NETTO2"):
    case code_a("WGT_PUNTI"): case code_a("WGT_PUNTI2"): case code_a("WGT_PUNTICONV"): case code_a("WGT_PUNTICONV2"):
    case code_a("WGT_ANALOG"): case code_a("POWER_VOLT"): case code_a("VAL_KEY1"): case code_a("VAL_KEY2"):
    case code_a("VAL_KEY3"): case code_a("VAL_KEY4"): case code_a("USR_OFFANA"): case code_a("USR_FSANA"):
        apply_store(code, v);
        break;
    case code_a("CLOCK_ACTIVE"):
        // Text that is not an integer leaves the group as it is; 0 hides it and any other number
        // shows it.
        if (auto n = integer_of(v))
            set_visible({"Gb_Clock"}, *n != 0);
        break;
    default: break;
    }
}

// Keeps values as integers, partly for the getters stato_peso and peso_netto. Text that does not
// parse returns early, so the last good value stays in place.
void ParameterPages::apply_store(int code, const QString& v)
{
    const auto n = integer_of(v);
    if (!n)
        return;
    const int x = int(*n);
    // Channel 2's live values follow channel 1's.
    constexpr int status = code_a("WGT_STATUS"), net = code_a("WGT_NETTO"), points = code_a("WGT_PUNTI"),
                  converted = code_a("WGT_PUNTICONV"), key = code_a("VAL_KEY1");
    switch (code) {
    case status:
        // One number carries two bytes: the low one is channel 1's status, the next goes to
        // stato_extra_. 0x0341 gives 0x41 and 0x03, and higher bits are dropped.
        stato_peso_[0] = x & 0xFF;
        stato_extra_ = (x >> 8) & 0xFF;
        break;
    // Channel 2's status is stored whole, without the split made for channel 1.
    case code_a("WGT_STATUS2"): stato_peso_[1] = x; break;
    // The distance from the first code is the array index: net gives 0 and net + 1 gives 1. This
    // and the cases like it hold as long as the codes of one family stay consecutive.
    case net: case net + 1: peso_netto_[std::size_t(code - net)] = x; break;
    case points: case points + 1: punti_[std::size_t(code - points)] = x; break;
    case converted: case converted + 1: punti_conv_[std::size_t(code - converted)] = x; break;
    case code_a("WGT_ANALOG"): valore_analogico_ = x; break;
    case code_a("POWER_VOLT"): tensione_alim_ = x; break;
    case key: case key + 1: case key + 2: case key + 3:
        tasti_[std::size_t(code - key)] = x;
        // Control names count from 1 while the array counts from 0, so key + 2 fills tasti_[2] and
        // evkey3.
        set_text(QStringLiteral("evkey%1").arg(code - key + 1).toLatin1().constData(), v);
        // The first key alone decides whether both groups show; values for the other three leave
        // visibility untouched.
        if (code == key)
            set_visible({"GBkey", "Gbtouch"}, x != 0);
        break;
    case code_a("USR_OFFANA"):
        offset_ana_utente_ = x;
        set_text("Edit1", v);
        break;
    case code_a("USR_FSANA"):
        fs_ana_utente_ = x;
        set_text("Edit2", v);
        break;
    default: break;
    }
}

// ---- writing -----------------------------------------------------------------------------------

void ParameterPages::wire_handlers()
{
    wire_bindings();
    // KRV instruments speak the bus protocol on Ethernet too; the others have their own.
    if (auto* c = w<QComboBox>("cbeth_prot"))
        connect(c, &QComboBox::currentIndexChanged, this, [this, c] {
            // krv() is asked when the index changes, not when the connection is made, so one
            // connection serves whichever instrument is on the line. The written value is the list
            // position, which ties the order of the entries in refill to the instrument's
            // numbering.
            aggiorna_valore(krv() ? code_a("COM_PROTBUS") : code_a("PROT_ETH"), QString::number(c->currentIndex()), 1);
        });
    if (auto* c = w<QComboBox>("cb_fieldbus"))
        connect(c, &QComboBox::currentIndexChanged, this, [this, c] {
            aggiorna_valore(code_a("COPY_FIELDBUS"), QString::number(c->currentIndex()), 1);
            if (auto* hw = w<QComboBox>("cbhardware")) {
                // The second box mirrors the choice with its signals blocked, so this copy does
                // not set off handlers of its own.
                const QSignalBlocker quiet(hw);
                hw->setCurrentIndex(c->currentIndex());
            }
            // The fieldbus controls depend on the type just chosen, so they are laid out again at
            // once.
            prepara_fieldbus();
            state_.mark_setup_changed();
        });
    fieldbus_.wire_address_fields();
    if (auto* e = w<QLineEdit>("E_Zero_Time"))
        on_exit(e, [this] { on_zero_time(); });
    // A click on the filter chart empties it, to watch a new filter from the start.
    if (auto* chart = w<QChartView>("Chart3"))
        chart->viewport()->installEventFilter(new ClickEmptiesChart(chart));
    if (auto* b = w<QPushButton>("btsend02"))
        connect(b, &QPushButton::clicked, this,
                [this] { send_fields({"GB_WeightPar", "GB_WeightPar_ch2", "GB_Dosage", "GB_Multirange"}); });
}

// Caps the entry at 100 before writing: 250 becomes 100 both in the field and in the value sent.
// Text that is not a number passes on unchanged. The field is not tested for null because the
// connection that calls this is made only when it exists.
void ParameterPages::on_zero_time()
{
    auto* e = w<QLineEdit>("E_Zero_Time");
    if (auto n = as_number(e->text()); n && *n > 100)
        e->setText(QStringLiteral("100"));
    aggiorna_valore(code_a("DOS_TIME"), e->text(), 1);
}

// ---- decimals ------------------------------------------------------------------------------

void ParameterPages::aggiorna_virgole()
{
    // Nothing happens during shutdown, nor while decimal_update_on is off. connection_done
    // switches it on just before its own call.
    if (engine_.shutdown_begun() || !state_.decimal_update_on)
        return;
    // Each pair joins a field to the parameter code behind it, with -1 for a field that has no
    // code. EVal2 and EHys2 appear here just for single-channel instruments; with two channels
    // they take the second weight's format in aggiorna_virgole_B.
    std::vector<WeightField> fields;
    if (two_channel())
        fields = {
            {"Eportata_maxA", code_a("CAL_CAPAC")}, {"epretareA", code_a("CAL_PRELOAD")},
            {"efsA", code_a("PAR_FULLSCALE")}, {"Epeso1_A", -1}, {"Epeso2_A", -1}, {"Epeso3_A", -1}, {"Epeso4_A", -1},
            {"Epeso5_A", -1}, {"Epeso1a_A", code_a("CAL_Y_LINEAR1")}, {"Epeso2a_A", code_a("CAL_Y_LINEAR2")},
            {"Epeso3a_A", code_a("CAL_Y_LINEAR3")}, {"Epeso4a_A", code_a("CAL_Y_LINEAR4")},
            {"Epeso5a_A", code_a("CAL_Y_LINEAR5")}};
    else
        fields = {
            {"Eportata_max", code_a("CAL_CAPAC")}, {"epretare", code_a("CAL_PRELOAD")},
            {"efs", code_a("PAR_FULLSCALE")}, {"Epeso1", -1}, {"Epeso2", -1}, {"Epeso3", -1}, {"Epeso4", -1},
            {"Epeso5", -1}, {"Epeso1a", code_a("CAL_Y_LINEAR1")}, {"Epeso2a", code_a("CAL_Y_LINEAR2")},
            {"Epeso3a", code_a("CAL_Y_LINEAR3")}, {"Epeso4a", code_a("CAL_Y_LINEAR4")},
            {"Epeso5a", code_a("CAL_Y_LINEAR5")}, {"EVal2", code_a("SETPOINT2")}, {"EHys2", code_a("IO_OUTHYST2")}};
    // These fields have the same names on both kinds of instrument and follow weight 0. SETPOINT1
    // appears twice because both EVal1 and lb_Setpoint show it.
    for (WeightField f : std::initializer_list<WeightField> {{"EVal1", code_a("SETPOINT1")},
                                                             {"EHys1", code_a("IO_OUTHYST1")},
                                                             {"EAutozero", code_a("PAR_AUTOZERO")},
                                                             {"Eanazero", code_a("ANA_ZERO")},
                                                             {"EanaFS", code_a("ANA_FULLSCALE")},
                                                             {"lb_Setpoint", code_a("SETPOINT1")},
                                                             {"lb_Preset", code_a("DOS_PRESET")},
                                                             {"Lb_Coda", code_a("DOS_FLY")},
                                                             {"lb_maximum", code_a("DOS_MAX")}})
        fields.push_back(f);
    if (!reformat(fields, model_.formato_peso(0)))
        scrivi_log(QStringLiteral("Errore: Aggiornamento virgole errato"));
}

// The second channel's counterpart of aggiorna_virgole, using the format of weight 1. It returns
// at once on a single-channel instrument.
void ParameterPages::aggiorna_virgole_B()
{
    if (engine_.shutdown_begun() || !state_.decimal_update_on || !two_channel())
        return;
    const std::vector<WeightField> fields = {
        {"Eportata_maxB", code_a("CAL_CAPAC2")}, {"epretareB", code_a("CAL_PRELOAD2")},
        {"efsB", code_a("PAR_FULLSCALE2")}, {"Epeso1_B", -1}, {"Epeso2_B", -1}, {"Epeso3_B", -1}, {"Epeso4_B", -1},
        {"Epeso5_B", -1}, {"Epeso1a_B", code_a("CAL_Y_LINEAR21")}, {"Epeso2a_B", code_a("CAL_Y_LINEAR22")},
        {"Epeso3a_B", code_a("CAL_Y_LINEAR23")}, {"Epeso4a_B", code_a("CAL_Y_LINEAR24")},
        {"Epeso5a_B", code_a("CAL_Y_LINEAR25")}, {"EAutozero_ch2", code_a("PAR_AUTOZERO2")},
        {"EVal2", code_a("SETPOINT2")}, {"EHys2", code_a("IO_OUTHYST2")}};
    if (!reformat(fields, model_.formato_peso(1)))
        scrivi_log(QStringLiteral("Errore: Aggiornamento virgole B errato"));
}

bool ParameterPages::analog_follows_board() const
{
    return !two_channel();
}

// Channel 0 has a division on any instrument, a higher index just on a two-channel one.
bool ParameterPages::division_applies(int c) const
{
    return c == 0 || two_channel();
}

// ---- what the model decides --------------------------------------------------------------------

void ParameterPages::prepara_pagine_modello()
{
    // Runs in the constructor and again from connection_done, once the connected model is known.
    // Later steps override earlier ones, so the order of the visibility calls counts.
    const int prog = state_.version.program_number;
    const int rel = state_.version.firmware_minor;
    const bool is626 = state_.model_prefix == QLatin1String("626");
    const bool is410 = state_.model_prefix == QLatin1String("410");
    const bool two = two_channel();
    const bool dos = dosing();

    // KRV program 1 with minor 5 takes this branch, with minor 6 the other one.
    if (krv() && ((prog == 1 && rel < 6) || prog == 8)) {
        set_visible({"GB_gravita", "GBmetric"}, false);
    } else {
        set_visible({"GBmetric"}, true);
        // A missing cbmetric box counts as not metric. The result is used further down for the
        // zero-all controls and the LED group.
        const auto* m = w<QComboBox>("cbmetric");
        metric_ = m && m->currentIndex() == 1;
        set_visible({"GB_gravita"}, metric_);
    }
    // Both start hidden. The KRV branch brings GB_Dosage back for a dosing program, and
    // apply_store shows Gbtouch when a non-zero first key value arrives.
    set_visible({"Gbtouch", "GB_Dosage"}, false);

    if (krv()) {
        set_visible({"GBkey", "Img_key1", "Img_key2", "Img_key3", "Img_key4", "Cblockt1", "Gbsupply"}, true);
        set_visible({"Img_6261", "Img_6262", "Img_6263"}, false);
        set_visible({"GB_Dosage", "E_Zero_Time", "lb_Zero_Time"}, dos);
        set_visible({"GBOutput", "e_sig5", "Epeso5a", "lb_zeroall", "cb_zeroall"}, !dos);
    } else if (is626 || is410) {
        set_visible({"GBkey", "Gbsupply"}, false);
        set_visible({"Img_key1", "Img_key2", "Img_key3", "Img_key4", "Cblockt1"}, is410);
        set_visible({"Img_6261", "Img_6262", "Img_6263"}, is626);
        const bool led626 = is626 && !metric_ && prog == 1 && rel >= 6;
        set_visible({"lb_zeroall", "cb_zeroall"}, led626 || (is410 && !metric_));
        set_visible({"GB_Led"}, led626);
    }

    // Read once, so the rest of the function works from a single answer even if the connection
    // state changes meanwhile.
    const bool online = state_.connected.load();
    if (two) {
        set_visible({"Pan_peso"}, false);
        set_visible({"Pan_Peso2"}, online);
        set_visible({"lbpuntiB", "lbsegnaleB", "lbpointsB", "lbsignalB", "lbFS1B", "lbFS2B", "GB_WeightPar_ch2"}, true);
        set_visible({"lbana1", "lbanalog1", "lbana2", "lbanalog2", "GB_Peak", "gb_memory"}, false);
        for (const char* b : {"Button6", "Button12a"})
            if (QWidget* x = host_.button(QLatin1String(b)))
                x->hide();
        for (const char* n : {"CBanalog", "cbmemory", "CBcella", "CBpeak", "cb_memory"})
            if (auto* c = w<QComboBox>(QLatin1String(n))) {
                // CBanalog's change signal drives outputs_for_board, for one. With the signals
                // blocked, putting these boxes back to their first entry sets off no handler.
                const QSignalBlocker quiet(c);
                c->setCurrentIndex(0);
            }
        // The position is absolute, so running this again does not shift the button further. The
        // single-channel branch puts it back at 170.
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

    // The group shows when the loaded model has an entry for the code, so no list of models has to
    // be kept here.
    set_visible({"GB_Multirange"}, model_.voce_di_codice(code_a("CAL_RANGE1")).has_value());
    set_visible({"lb_eol", "cb_eol"}, model_.voce_di_codice(code_a("COM_EOL")).has_value());

    const QStringList net_gross = {qv_text("Net"), qv_text("Gross")};
    // Peak and Process are added at the end, so Net and Gross keep positions 0 and 1 in both forms
    // of the list.
    refill("CBMode1", two || dos ? net_gross : net_gross + QStringList {qv_text("Peak"), qv_text("Process")});
    refill("CBMode2", two || dos ? net_gross : net_gross + QStringList {qv_text("Peak"), qv_text("Process")});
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
    // p2 copies None and Continue before the lists part ways. Modbus RTU then lands at position 2
    // with two channels and at 5 with one, and cbeth_prot, filled from p2, writes that position.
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
    // Dosing exists just on KRV, so for these two prefixes Peak is already in the list and Hold
    // comes out at position 3.
    if (is626 || is410)
        mode << qv_text("Hold");
    refill("CBMode", mode);
    set_visible({"lb_fieldbus", "cb_fieldbus"}, !is410);
    logger_.update_memory_fields();
}

void ParameterPages::prepara_fieldbus()
{
    // Hidden first, so a change of type or program takes the choice away again when the condition
    // below no longer holds.
    set_visible({"LB_Byte_Mode", "CB_Byte_Mode"}, false);
    const int type = fieldbus_.lay_out();
    // Only KRV program 12 lets the byte order be chosen, and only on
    // PROFIBUS, PROFINET, ETHERNET/IP and ETHERCAT.
    if (krv() && state_.version.program_number == 12 && (type == 1 || type == 2 || type == 6 || type == 7))
        set_visible({"LB_Byte_Mode", "CB_Byte_Mode"}, true);
}

// ---- the connection's steps ------------------------------------------------------------------------

void ParameterPages::setup_read_done()
{
    // Repeats the last two steps of aggiorna_pagine without applying the entries again.
    division_.imposta_divisione(w<QComboBox>("CBUnitA"));
    division_.imposta_divisione(w<QComboBox>("CBUnitB"));
}

void ParameterPages::connection_done()
{
    calibration_connection_began();
    const bool no_type = krv() && state_.version.program_number == 3;
    set_visible({"LbType", "CbType1", "LbType2", "CBType2"}, !no_type);
    prepara_pagine_modello();
    // Must come before aggiorna_virgole, which returns without doing anything while this flag is
    // off.
    state_.decimal_update_on = true;
    aggiorna_virgole();
}

} // namespace qv
