// Values onto build C's pages and the technician's changes back to the
// instrument. Filling a control never writes: change events are blocked while
// a value is put in, and a write goes out only when the value really changed.

#include "shell/pages/c/pages_c.h"

#include "shell/dialogs/balancing_window.h"
#include "shell/pages/calibration_view.h"
#include "weighing/cell_means.h"

#include "shell/kit/page_values.h"

#include "link/link.h"
#include "model/app_log.h"
#include "builds/c/codes_c.h"
#include "model/parameter_model.h"
#include "shell/kit/page_host.h"
#include "shell/kit/widget_registry.h"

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

#include <algorithm>
#include <cmath>

namespace qv {

using namespace codes_c;

namespace {

// Carries values both ways between the instrument's numbered parameters and the pages. Incoming
// ones pass through apply(), which fills controls and keeps the per-cell numbers in member arrays;
// edits come from the handlers joined in wire_handlers and go out through aggiorna_valore. The
// mean factory points are derived state: update_means takes them from the cell count, the factory
// points and the sensitivities held at that moment, and the signal fields are worked out from them
// afterwards. What depends on the program, such as the lists and the metric groups, is set up at
// construction and again once the connection is done.
QByteArray indexed(const char* base, int n)
{
    return (QLatin1String(base) + QString::number(n)).toLatin1();
}

} // namespace

// The order matters. All controls are built before collect_widgets gathers them, and wiring
// follows that, so the starting texts put in while building reach no handler. The
// program-dependent set-up comes last because it looks up and refills the collected lists.
ParameterPagesC::ParameterPagesC(PageHost& host, ConfiguratorState& state, ParameterModel& model, Link& engine,
                                  QObject* parent)
    : PagesBase(host, state, model, engine, parent)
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
    hardware_test_.build();
    build_cell_readings();
    collect_widgets();
    wire_handlers();
    hardware_test_.wire();
    logger_.wire_pc_logger();
    calibration_.wire();
    wire_filters();
    // The calibration's zero under a pre-tare and its curve come from the cells' means.
    if (CalibrationView* view = calibration_.view(QString()))
        view->set_cells(
            [this]() -> std::optional<CellMeans> {
                const int n = numero_celle_;
                // Until a count is known there are no means to give. This also keeps the division
                // by n below away from zero and the index inside the arrays.
                if (n <= 0 || n > kCells)
                    return std::nullopt;
                double sum = 0;
                for (int i = 0; i < n; ++i)
                    sum += sensibilita_.at(std::size_t(i));
                // The ADC means are those last stored by update_means, while the sensitivity is
                // averaged afresh on each call: 2.0, 2.0, 1.9 and 2.1 give 8.0 / 4 = 2.0.
                return CellMeans {mean_adc_zero_, mean_adc_span_, sum / n};
            },
            [this] { return numero_celle_; });
    // The input's present signal is the one the cells block derives from the cells.
    if (CalibrationView* view = calibration_.view(QString()))
        view->calibration().set_signal_source([this] { return cells_.signal(); });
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

void ParameterPagesC::aggiorna_pagine()
{
    apply_all_entries();
    // Comes after the entries, since it works from the scale division list that they have just
    // filled.
    division_.imposta_divisione(w<QComboBox>("CBUnit"));
}

// ---- applying ----------------------------------------------------------------------------------

void ParameterPagesC::apply(int code, const QString& v)
{
    // The bound controls get the first say; the switch sees only the codes they did not take.
    if (apply_bound(code, v))
        return;

    switch (code) {
    case COM_ADDRESS: apply_address(v); break;
    case CAL_NCELLS: apply_cells(v); break;
    case PAR_UNIT:
        if (auto n = integer_of(v)) {
            set_combo("cb_Unit", int(*n));
            // The unit's name is read back from the list, so it is the text shown, and it is kept
            // here as well because the handler that also sets it answers changes made on the page.
            if (auto* c = w<QComboBox>("cb_Unit"))
                unita_ = c->currentText();
        }
        break;
    default:
        if (code >= CAL_SENSIT1 && code < CAL_SENSIT1 + kCells) {
            if (auto x = number_of(v)) {
                // Sensitivities arrive multiplied by 10000: 20000 is shown as 2.0000. The number
                // kept is parsed from the shown text, so calculations use exactly the four
                // decimals on the page.
                const QString shown = format_float(QStringLiteral("0.0000"), *x / 10000);
                set_text(indexed("ESensibility", code - CAL_SENSIT1 + 1).constData(), shown);
                sensibilita_[std::size_t(code - CAL_SENSIT1)] = as_number(shown).value_or(0);
            }
        } else if (code >= CELL_ZERO1 && code <= WGT_ALARM) {
            // This is only a coarse range; apply_store picks out the codes it keeps and ignores
            // the rest. A stored code outside the range would never get there.
            apply_store(code, v);
        }
        break;
    }
}

QStringList ParameterPagesC::logged_cells() const
{
    // Each cell's share of the weight, in the channel's format; without a
    // span there is no weight to give, and 0 is written.
    QStringList out;
    const double span = division_.span_factor(0);
    // The cell weights are counts of the last decimal place: with two decimals the scale is 100,
    // and 1250 is written as 12.50.
    const double scale = std::pow(10.0, model_.decimali(0));
    // The clamp keeps the index inside the arrays whatever the count; with no cells the list is
    // empty.
    for (std::size_t i = 0; i < std::size_t(std::clamp(numero_celle_, 0, kCells)); ++i) {
        const double units = span != 0 ? cells_.cell_weight()[i] : 0.0;
        out << format_float(model_.formato_peso(0), units / scale);
    }
    return out;
}

void ParameterPagesC::apply_store(int code, const QString& v)
{
    // Factors are decimals, so they are handled before the whole-number parsing below. They are
    // kept to four places: 1.23456 becomes 1.2346.
    if (code >= CELL_FACTOR1 && code < CELL_FACTOR1 + kCells) {
        if (auto x = number_of(v))
            fattore_[std::size_t(code - CELL_FACTOR1)] = std::round(*x * 10000.0) / 10000.0;
        return;
    }
    // The second test spans the factory zeros and the factory full scales in one range, which
    // relies on the two blocks lying next to each other. A code accepted here but matched by no
    // earlier branch below ends in the final else, so a new code needs its own branch.
    const bool stored = (code >= CELL_ZERO1 && code < CELL_ZERO1 + kCells) ||
                        (code >= CFG_PUNTIZERO1 && code < CFG_PUNTIFS1 + kCells) ||
                        (code >= WGT_PUNTI1 && code < WGT_PUNTI1 + kCells) || code == WGT_ALARM || code == USR_OFFANA ||
                        code == USR_FSANA;
    if (!stored)
        return;
    const auto n = integer_of(v);
    // A value that does not parse leaves the number held before in place.
    if (!n)
        return;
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
    else if (code == USR_OFFANA)
        offset_ana_utente_ = *n;
    else
        fs_ana_utente_ = *n;
}

void ParameterPagesC::enable_interval()
{
    const auto* type = w<QComboBox>("cblogtype");
    // A missing list counts as "None", and an empty one gives index -1, so in both cases the
    // trigger and the interval are hidden.
    const int t = type ? type->currentIndex() : 0;
    set_visible({"cbloginterval", "lbloginterval"}, t == 2);
    set_visible({"cblogtrigger", "lblogtrigger"}, t >= 1);
}

void ParameterPagesC::apply_cells(const QString& v)
{
    auto* field = w<QLineEdit>("Lb_NCells");
    if (field) {
        // Without the blocker, putting the text in would run on_cells_text and write the count
        // straight back.
        const QSignalBlocker quiet(field);
        field->setText(v);
    }
    const auto n = integer_of(field ? field->text() : v);
    if (!n)
        return;
    // A number the instrument cannot have is shown as it came and means no
    // cells: nothing to balance, no view to change, nothing to divide by.
    const bool valid = CellsBlock::valid_cells(int(std::clamp<qlonglong>(*n, -1, kCells + 1)));
    // The clamp above turns any outsized number into 9 or -1 before it is narrowed to int, so it
    // fails the check instead of wrapping round to a count that looks right. Only a valid count is
    // then narrowed here.
    numero_celle_ = valid ? int(*n) : 0;
    // Only the cells in use have a sensitivity to show.
    show_sensitivities(numero_celle_);
    const bool one = numero_celle_ == 1;
    set_visible({"GBequilib"}, valid && !one);
    // With one cell or none the view button is disabled, so the view has to return to the first
    // one here; the user could not leave another.
    if (one || !valid)
        cell_view_ = 1;
    if (QWidget* b = any(QStringLiteral("Bt_ViewCells")))
        b->setEnabled(valid && !one);
    if (!valid)
        return fail(QStringLiteral("Number of cells out of range"));
    // Must come before the signals below, which use these means for raw counts.
    update_means();

    // Shows the signal of one calibration point, 0 being the zero, and returns false when it
    // cannot. A value under 100000 is the signal times 10000: 15000 gives 1.5000. A larger one is
    // worked out from the means: with 4 cells, a mean zero of 200000 and a mean span of 400000, a
    // count of 1000000 gives 800000 / 4 * 2 / 400000 = 1.0000. The codes of the six points must be
    // consecutive.
    const auto signal = [this, n](int point) {
        const auto r = integer_of(entry_value(CAL_ZERO_LINEAR + point));
        if (!r)
            return false;
        QString shown;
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
    // Without a zero point the method ends here, and the linearisation tab stays as it was.
    if (!signal(0))
        return;
    if (auto* pager = w<QTabWidget>("Tab_Cal")) {
        pager->setStyleSheet(QStringLiteral("QTabWidget::pane { background: #a6caf0; }"));
        pager->setEnabled(true);
    }
    // The first point that cannot be shown ends the loop; the fields after it keep their earlier
    // text.
    for (int p = 1; p <= 5; ++p)
        if (!signal(p))
            return;
}

void ParameterPagesC::update_means()
{
    // The signals of the whole input stand on the cells' mean factory points.
    std::array<qint64, kCells> full {};
    // apply_store keeps the span as a distance from the zero, so the zero is added back to get the
    // full-scale point that cell_means takes.
    for (std::size_t i = 0; i < kCells; ++i)
        full[i] = zero_fabbrica_[i] + span_fabbrica_[i];
    // When no means can be formed, the previous ones stay in force.
    if (const auto m = cell_means(numero_celle_, zero_fabbrica_, full, sensibilita_)) {
        mean_adc_zero_ = m->adc_zero;
        mean_adc_span_ = m->adc_span;
    }
}

void ParameterPagesC::apply_address(const QString& v)
{
    // The address is shown in three places; on_address updates the other two when it is typed in
    // the first.
    set_text("EAddress1", v);
    set_text("Eaddress", v);
    set_text("lbaddress", v);
}

// ---- writing -----------------------------------------------------------------------------------

void ParameterPagesC::wire_handlers()
{
    // The type list starts with "None": the logger's value is the item itself.
    logger_.set_type_offset(0);
    wire_bindings();
    if (auto* c = w<QComboBox>("cb_Unit"))
        connect(c, &QComboBox::currentIndexChanged, this, [this, c] {
            // The index is written, not the text, so the value does not depend on the language of
            // the items.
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
    // Steps through 1, 2, 3 and back to 1, as 3 % 3 + 1 = 1. Nothing is redrawn here: the next
    // refresh_cells passes the new view on.
    if (auto* b = w<QPushButton>("Bt_ViewCells"))
        connect(b, &QPushButton::clicked, this, [this] { cell_view_ = cell_view_ % 3 + 1; });
    if (auto* b = w<QPushButton>("BtStart"))
        connect(b, &QPushButton::clicked, this, [this] { open_balancing(); });
}

void ParameterPagesC::on_address(QLineEdit* field, int code)
{
    // The setText below fires textChanged again, and this flag stops that second round. It is
    // shared by both address fields, and every early return comes before it is cleared, so it is
    // always restored.
    if (!address_events_)
        return;
    const auto n = as_integer(field->text());
    if (!n)
        return;
    // This instrument takes the highest address for anything above it.
    qlonglong a = *n;
    // With a maximum of 32, a typed 40 becomes 32. A typed 0 also becomes 32 for COM_ADDRESS, but
    // stays 0 for COM_CHANNEL.
    const int most = fieldbus_.max_address();
    if (a > most || (code == COM_ADDRESS && a == 0))
        a = most;
    address_events_ = false;
    // Writing the number back also tidies the text, so "07" becomes "7" before it is sent.
    field->setText(QString::number(a));
    aggiorna_valore(code, field->text(), 1);
    if (code == COM_ADDRESS) {
        set_text("Eaddress", field->text());
        set_text("lbaddress", field->text());
    }
    address_events_ = true;
}

void ParameterPagesC::on_cells_text()
{
    auto* field = w<QLineEdit>("Lb_NCells");
    const auto n = field ? as_integer(field->text()) : std::nullopt;
    if (!n)
        return; // an emptied field: nothing to write until a number is typed
    // The typed text is copied first because the field is overwritten before the message quotes
    // it.
    if (*n < 1) {
        // No cells is no scale: the number held comes back, nothing is sent.
        const QString typed = field->text();
        {
            const QSignalBlocker quiet(field);
            field->setText(entry_value(CAL_NCELLS));
        }
        host_.ask(qv_text("Invalid number!") + QStringLiteral(" :") + typed, 1);
        return;
    }
    // The limit comes from the hardware choice on the factory page: with four inputs, a typed 6 is
    // replaced by 4, and the same 4 is shown, kept and written.
    const auto* inputs = w<QComboBox>("CbNCells");
    const int most = inputs && inputs->currentIndex() == 1 ? 8 : 4;
    qlonglong cells = *n;
    if (cells > most) {
        cells = most;
        const QSignalBlocker quiet(field);
        field->setText(QString::number(most));
    }
    // The count is stored first because update_means reads it from the member.
    numero_celle_ = int(cells);
    update_means();
    show_sensitivities(int(cells));
    set_visible({"GBequilib"}, cells != 1);
    aggiorna_valore(CAL_NCELLS, field->text(), 1);
    // The factory zero of every cell is read again, including cells not in use.
    for (int c = 0; c < kCells; ++c)
        engine_.read(CFG_PUNTIZERO1 + c);
}

void ParameterPagesC::show_sensitivities(int cells)
{
    // A count of 0 hides all eight pairs, since no cell number is that low.
    for (int c = 1; c <= kCells; ++c)
        for (const char* base : {"ESensibility", "lbSensibility"})
            if (QWidget* s = any(QString::fromLatin1(indexed(base, c))))
                s->setVisible(c <= cells);
}

void ParameterPagesC::on_percell()
{
    auto* field = w<QLineEdit>("Epercell");
    if (const auto n = as_number(field->text()); n && *n > 200) {
        // Blocked so that the correction does not run this handler a second time; the one write
        // below then sends the corrected text.
        const QSignalBlocker quiet(field);
        field->setText(QStringLiteral("200"));
    }
    aggiorna_valore(ALARM_PERCELL, field->text(), 1);
}

// ---- decimals ------------------------------------------------------------------------------

void ParameterPagesC::aggiorna_virgole()
{
    // Before the connection is done the flag is off, so fields that still hold starting texts are
    // not reformatted.
    if (engine_.shutdown_begun() || !state_.decimal_update_on)
        return;
    // The unbalance alarm alone is sent: the instrument compares it in counts.
    const std::vector<WeightField> fields = {
        {"Eportata_max", CAL_CAPAC},  {"epretare", CAL_PRELOAD}, {"efs", PAR_FULLSCALE},  {"Epeso1", -1},
        {"Epeso2", -1},               {"Epeso3", -1},            {"Epeso4", -1},          {"Epeso5", -1},
        {"Epeso1a", CAL_Y_LINEAR1},   {"Epeso2a", CAL_Y_LINEAR2}, {"Epeso3a", CAL_Y_LINEAR3}, {"Epeso4a", CAL_Y_LINEAR4},
        {"Epeso5a", CAL_Y_LINEAR5},   {"lb_range1", -1},         {"lb_range2", -1},       {"EVal1", SETPOINT1},
        {"EVal2", SETPOINT2},         {"EHys1", IO_OUTHYST1},    {"EHys2", IO_OUTHYST2},  {"EHys3", IO_OUTHYST3},
        {"EHys4", IO_OUTHYST4},       {"EAutozero", PAR_AUTOZERO}, {"Eanazero", ANA_ZERO}, {"EanaFS", ANA_FULLSCALE},
        {"eAlarmUnb", ALARM_UNB, 1},
    };
    // alarm_held_ goes along so that a reformat in the middle of a division change can hold back
    // the alarm's write. Fields listed with -1 have no parameter code and are only reformatted.
    if (!reformat(fields, model_.formato_peso(0), alarm_held_))
        scrivi_log(QStringLiteral("Errore: Aggiornamento virgole errato"));
}

// The alarm is sent in the new counts only once the new step is accepted:
// a step that is taken back must not leave a rescaled alarm behind.
void ParameterPagesC::division_change_begins()
{
    alarm_held_ = true;
}

void ParameterPagesC::division_change_ends(bool accepted)
{
    // The hold ends whether or not the step was accepted, otherwise later reformats would go on
    // holding the alarm back. When accepted, the alarm goes out without its point: 12.50 is sent
    // as 1250.
    alarm_held_ = false;
    if (accepted)
        if (auto* alarm = w<QLineEdit>("eAlarmUnb"))
            aggiorna_valore(ALARM_UNB, without_points(alarm->text()), 1);
}

// ---- what the program decides --------------------------------------------------------------------

void ParameterPagesC::prepara_pagine_modello()
{
    const int prog = state_.version.program_number;
    const int rel = state_.version.firmware_minor;
    // For program 1 below minor release 6 the mode group is hidden and metric_ keeps its value;
    // otherwise metric_ follows the list and decides whether the gravity group shows.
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
        // Added at the end so that the earlier items keep their positions: "Printer" stays at 5
        // and "Modbus RTU" becomes 6.
        if (prog == 2 && rel >= 6)
            prot2 << qv_text("Modbus RTU");
        prot1 = five + QStringList {qv_text("Modbus RTU")};
        eth = five + QStringList {qv_text("Modbus TCP")};
        ana = comd;
    }
    // Each list is refilled together with the code of the parameter it shows, so the two must be
    // kept paired.
    refill("cbcomd1", comd, COM_PARAM1);
    refill("cbcomd2", comd, COM_PARAM2);
    refill("CBProt2", prot2, COM_PROTBUS);
    refill("CBProt1", prot1, COM_PROT232);
    refill("cbeth_prot", eth, COM_PROTETH);
    refill("CBAnaMode", ana, ANA_MODE);
    logger_.update_memory_fields();
}

// ---- the connection's steps ------------------------------------------------------------------------

void ParameterPagesC::setup_read_done()
{
    division_.imposta_divisione(w<QComboBox>("CBUnit"));
}

void ParameterPagesC::connection_done()
{
    // The program-dependent lists are set up again here, now for the connected instrument. The
    // decimal flag must be turned on before the last call, because aggiorna_virgole returns at
    // once while it is off.
    calibration_connection_began();
    prepara_pagine_modello();
    state_.decimal_update_on = true;
    aggiorna_virgole();
}

} // namespace qv
