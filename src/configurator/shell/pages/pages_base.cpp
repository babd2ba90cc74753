/*
 * Shows the parameter values held by the model on the page controls, with the controls' signals
 * blocked so that filling them does not count as an edit. apply_entry hands an entry's code and
 * text to the build's own apply; for codes with bindings, apply_bound passes the value to
 * apply_binding, which picks a setter by kind or forwards it to the division, calibration or
 * logger object. Controls are looked up by name in the host's registry, and the setters pass over
 * a name that has no control. Two members carry state between calls: errore_ holds an entry's
 * first failure for the log, and ip_bytes_ gathers an address over several entries.
 */
#include "shell/pages/pages_base.h"

#include "model/app_log.h"
#include "model/parameter_model.h"
#include "shell/kit/page_values.h"
#include "shell/live/live_widgets.h"
#include "weighing/filters.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTabWidget>

#include <cmath>

namespace qv {

// The binding table is chosen once, from the model's build, and held by reference for the life of
// the pages.
PagesBase::PagesBase(PageHost& host, ConfiguratorState& state, ParameterModel& model, Link& engine,
                      QObject* parent)
    : QObject(parent), host_(host), state_(state), model_(model), engine_(engine),
      bindings_(bind::binding_table(model.build()))
{
    // Before the pages' own controls, so that these keep their place.
    build_live_widgets(host_.widgets(), state_.profile().live);
    if (QWidget* home = host_.page(0)) {
        // Level with the home page's "Update" button, inside the small home window.
        const int top = state_.profile().update_button.top;
        // Starts disabled, so Tare cannot be pressed until other code enables it.
        auto* tare = kit::button(home, "btTara", "Tare", QRect(16, top, 120, 34));
        tare->setEnabled(false);
    }
}

void PagesBase::collect_widgets()
{
    // Must come after the pages have created their controls, because the lookups by name (w, any)
    // go through this registry.
    host_.widgets().collect();
    // The pages are laid out: their copies of the live readings join them.
    build_page_copies(host_.widgets(), state_.profile().live);
}

void PagesBase::set_visible(std::initializer_list<const char*> names, bool on)
{
    // Names without a control are skipped, so one list can serve pages that have only some of
    // them.
    for (const char* n : names)
        if (QWidget* x = any(QLatin1String(n)))
            x->setVisible(on);
}

void PagesBase::set_enabled(std::initializer_list<const char*> names, bool on)
{
    for (const char* n : names)
        if (QWidget* x = any(QLatin1String(n)))
            x->setEnabled(on);
}

QString PagesBase::entry_value(int code) const
{
    // Goes from code to entry index to text; a code without an entry gives an empty string, which
    // callers must be ready to parse.
    const auto e = model_.voce_di_codice(code);
    const VoceDef* v = e ? model_.entry(*e) : nullptr;
    return v ? model_.text(*e) : QString();
}

// ---- applying ----------------------------------------------------------------------------------

void PagesBase::apply_entry(int e)
{
    const VoceDef* v = model_.entry(e);
    // An entry without a code has nothing to be matched with a control, so it is left out
    // silently.
    if (!v || !v->def_codice)
        return;
    // Cleared for each entry, because fail() keeps only the first message and an old one would be
    // logged under this entry's name.
    errore_.clear();
    const int code = int(*v->def_codice);
    apply(code, model_.text(e));
    if (!errore_.isEmpty())
        scrivi_log(QStringLiteral("Errore: Parametro ") + v->def_nome + QStringLiteral(" (") + errore_ + u')');
    // The filter block is read as a whole; its last value settles what the page shows.
    if (code == state_.profile().filter.range_oscill && filters_)
        apply_filter_preset(filters_->stored_factor().value_or(-1), false);
}

void PagesBase::apply_all_entries()
{
    // Configuration entries sit directly after the setup entries in the index range, so the first
    // loop starts where the second one ends.
    for (int e = model_.fine_voci(SETUP); e < model_.fine_voci(CONFIG); ++e)
        applica_voce(e);
    for (int e = 0; e < model_.fine_voci(SETUP); ++e)
        applica_voce(e);
}

bool PagesBase::apply_bound(int code, const QString& v)
{
    const auto shown = bindings_.showing(code);
    for (const bind::Bound* b : shown)
        apply_binding(*b, v);
    // Tells whether the code has bindings, not whether the value was good: a malformed value still
    // returns true and leaves its message in errore_.
    return !shown.empty();
}

int PagesBase::bound_code(bind::Kind kind, int channel, int part) const
{
    const bind::Bound* b = bindings_.find(kind, bind::Ch(channel), part);
    return b ? b->code : -1;
}

// Numeric kinds that parse through integer_of or number_of leave their control unchanged when the
// text is malformed; the failure is then logged by apply_entry.
void PagesBase::apply_binding(const bind::Bound& bound, const QString& v)
{
    using bind::Kind;
    const bind::Binding& b = *bound.binding;
    const int c = b.channel;
    switch (b.kind) {
    case Kind::Text: set_text(b.control, v, b.mirror); break;
    case Kind::Weight: set_text(b.control, model_.formatta_decimali(canale_peso(c), v), b.mirror); break;
    case Kind::Scaled:
    case Kind::Gravity:
        // The entry holds a scaled number: with a scale of 1000, a value of 9806 is formatted from
        // 9.806.
        if (auto x = number_of(v))
            set_text(b.control, format_float(QLatin1String(b.pattern), *x / b.scale), b.mirror);
        break;
    case Kind::PointWeight: {
        // The raw value is in counts without a point, so it is divided by ten to the channel's
        // decimals: 12345 with 2 decimals is shown from 123.45.
        const int ch = canale_peso(c);
        if (auto x = number_of(v))
            set_text(b.control, format_float(model_.formato_peso(ch), *x / std::pow(10.0, model_.decimali(ch))), b.mirror);
        break;
    }
    case Kind::Combo:
        if (auto n = integer_of(v)) {
            set_combo(b.control, int(*n));
            if (b.mirror)
                set_combo(b.mirror, int(*n));
        }
        break;
    case Kind::ComboText: set_combo_text(b.control, v); break;
    case Kind::ComboOrFirst:
        if (auto n = integer_of(v))
            if (auto* box = w<QComboBox>(b.control)) {
                const QSignalBlocker quiet(box);
                // Unlike Combo, an index past the end is not an error: in a list of 4 rows, 3
                // selects the last row and 4 falls back to the first.
                box->setCurrentIndex(*n < box->count() ? int(*n) : 0);
            }
        break;
    case Kind::Check:
        if (auto n = integer_of(v))
            set_check(b.control, *n != 0);
        break;
    // For this kind the mirror names the check box that switches the field, not a second place to
    // show the value.
    case Kind::SwitchedField: apply_check_with_field(b.control, b.mirror, v); break;
    case Kind::KeyLock: apply_keylock(b.control, v); break;
    case Kind::Logger: logger_.apply(v); break;
    case Kind::OperatingMode:
        if (auto n = integer_of(v)) {
            set_combo(b.control, int(*n));
            prepara_pagine_modello();
        }
        break;
    case Kind::Language:
        if (auto n = integer_of(v))
            colour_language(*n != 0);
        break;
    case Kind::IpByte: apply_ip_byte(b.control, b.part, v); break;
    case Kind::Clock: break; // written only
    case Kind::Capacity: apply_capacity(bound, v); break;
    case Kind::DivisionStep: division_.apply_step(c, v); break;
    case Kind::Decimals: division_.apply_decimals(b, v); break;
    case Kind::Span: apply_span(c, v); break;
    case Kind::FullScale: apply_full_scale(bound, v); break;
    case Kind::FactoryPoint:
        if (auto n = integer_of(v))
            calibration_.set_factory_point(c, b.part, int(*n));
        break;
    case Kind::LinearZero:
        // The channel's zero is dealt with before the same entry's value is shown as a signal.
        calibration_.apply_linear_zero(c);
        calibration_.apply_signal(bound, v);
        break;
    case Kind::Signal: calibration_.apply_signal(bound, v); break;
    case Kind::Fieldbus: apply_fieldbus_board(b, v); break;
    case Kind::AnalogBoard: apply_analog_board(v); break;
    case Kind::Memory: apply_memory(b, v); break;
    }
}

void PagesBase::apply_check_with_field(const char* field, const char* box, const QString& v)
{
    set_text(field, v);
    // Uses as_integer rather than integer_of, so text that is not an integer counts as off without
    // being logged. A value of 250 ticks the box and enables the field; 0 does the opposite.
    const bool on = as_integer(v).value_or(0) != 0;
    set_check(box, on);
    if (QWidget* f = any(QLatin1String(field)))
        f->setEnabled(on);
}

void PagesBase::apply_keylock(const char* boxes, const QString& v)
{
    // A malformed mask leaves all four boxes and their indicators as they were.
    const auto n = integer_of(v);
    if (!n)
        return;
    // One box at a time would write the masks in between.
    for (int k = 0; k < 4; ++k) {
        // Box 1 is the highest bit (8) and box 4 the lowest (1): a mask of 10 ticks boxes 1 and 3.
        const bool on = (*n & (8 >> k)) != 0;
        // The temporary byte array lives until the end of this statement, so the pointer is valid
        // during the call but must not be kept by set_check.
        set_check((QLatin1String(boxes) + QString::number(k + 1)).toLatin1().constData(), on);
        colour_key_indicator(k + 1, on);
    }
}

void PagesBase::apply_capacity(const bind::Bound& b, const QString& v)
{
    const int c = b.binding->channel;
    // Reads the decimals entry straight from the model, so the capacity is formatted correctly
    // even if that entry has not been applied yet. If it cannot be read, the channel keeps its
    // present decimals.
    if (auto d = as_integer(entry_value(bound_code(bind::Kind::Decimals, c))))
        model_.set_decimali(c, int(*d));
    set_text(b.binding->control, model_.formatta_decimali(c, v), b.binding->mirror);
}

void PagesBase::apply_full_scale(const bind::Bound& b, const QString& v)
{
    const int c = b.binding->channel;
    const QString shown = model_.formatta_decimali(canale_peso(c), v);
    set_text(b.binding->control, shown, b.binding->mirror);
    // Parses the formatted text back, so the stored full scale is in displayed units: 30000 with 1
    // decimal is kept as 3000. If the text is no number, the previous full scale stays.
    if (auto x = as_number(shown))
        division_.set_fondo_scala(c, *x);
}

void PagesBase::apply_span(int c, const QString& v)
{
    if (auto x = number_of(v)) {
        // The division boxes and the calibration pages each hold their own factor; both must be
        // set together or they would disagree.
        division_.set_span_factor(c, *x);
        calibration_.set_span_factor(c, *x);
    }
}

void PagesBase::apply_fieldbus_board(const bind::Binding& b, const QString& v)
{
    if (auto n = integer_of(v)) {
        // The box must show the board before the page is laid out for it. As set_combo is quiet,
        // no handler does the layout, hence the explicit call.
        set_combo(b.control, int(*n));
        prepara_fieldbus();
    }
}

void PagesBase::apply_analog_board(const QString& v)
{
    if (auto n = integer_of(v)) {
        // Set first, because analog_controls_update reads the board back from this box.
        set_combo("CBanalog", int(*n));
        if (analog_follows_board())
            analog_controls_update();
    }
}

void PagesBase::apply_memory(const bind::Binding& b, const QString& v)
{
    if (auto n = integer_of(v)) {
        set_combo(b.control, int(*n));
        set_combo(b.mirror, int(*n));
    }
    // Outside the condition, so the logger's fields are refreshed even when the value was
    // malformed.
    logger_.update_memory_fields();
}


void PagesBase::fail(const QString& why)
{
    // Later failures are usually consequences of the first, so only the first is kept until
    // apply_entry clears it.
    if (errore_.isEmpty())
        errore_ = why;
}

std::optional<qlonglong> PagesBase::integer_of(const QString& v)
{
    // as_integer alone stays silent; this wrapper also records the failure, so use it where a bad
    // value should reach the log.
    auto n = as_integer(v);
    if (!n)
        fail(QStringLiteral("'%1' is not a valid integer value").arg(v));
    return n;
}

std::optional<double> PagesBase::number_of(const QString& v)
{
    auto x = as_number(v);
    if (!x)
        fail(QStringLiteral("'%1' is not a valid floating point value").arg(v));
    return x;
}

void PagesBase::set_text(const char* name, const QString& text, const char* mirror)
{
    for (const char* n : {name, mirror}) {
        if (!n)
            continue;
        QWidget* x = any(QLatin1String(n));
        // The blocker and the casts below accept a null pointer, so a missing control needs no
        // check of its own.
        const QSignalBlocker quiet(x);
        if (auto* e = qobject_cast<QLineEdit*>(x))
            e->setText(text);
        else if (auto* l = qobject_cast<QLabel*>(x))
            l->setText(text);
    }
}

void PagesBase::set_combo(const char* name, int index)
{
    auto* c = w<QComboBox>(name);
    // A list the instrument's configuration leaves empty (a fieldbus without
    // baud rates) has nothing to select: that is no error.
    if (!c || c->count() == 0)
        return;
    // The present selection is kept on a bad index: with 3 rows, index 3 is reported and nothing
    // moves.
    if (index < 0 || index >= c->count()) {
        fail(QStringLiteral("List index out of bounds (%1)").arg(index));
        return;
    }
    const QSignalBlocker quiet(c);
    c->setCurrentIndex(index);
}

void PagesBase::set_combo_text(const char* name, const QString& text)
{
    auto* c = w<QComboBox>(name);
    if (!c)
        return;
    const QSignalBlocker quiet(c);
    // findText gives -1 for a text not in the list, which clears the selection without recording
    // an error.
    c->setCurrentIndex(c->findText(text));
}

void PagesBase::set_check(const char* name, bool on)
{
    // Filled quietly: the box's handler would only restate the same value.
    auto* b = w<QCheckBox>(name);
    if (!b)
        return;
    const QSignalBlocker quiet(b);
    b->setChecked(on);
}

void PagesBase::apply_ip_byte(const char* field, int position, const QString& v)
{
    // Part 0 restarts the buffer and the later parts append to it, so the four bytes must be
    // applied in order, without another address in between.
    ip_bytes_ = position == 0 ? v : ip_bytes_ + u'.' + v;
    if (position == 3)
        set_text(field, ip_bytes_);
}

void PagesBase::refill(const char* name, const QStringList& list, int value_code)
{
    auto* c = w<QComboBox>(name);
    if (!c)
        return;
    const QSignalBlocker quiet(c);
    // Read before clear(), which resets the current index.
    const int keep_index = c->currentIndex();
    c->clear();
    c->addItems(list);
    if (value_code < 0) {
        // A box on index 4 refilled with 3 rows ends with no selection; one on index 2 stays
        // there.
        c->setCurrentIndex(keep_index < c->count() ? keep_index : -1);
        return;
    }
    const auto v = as_integer(entry_value(value_code));
    // An unreadable or out-of-range value selects the first row, or nothing in an empty list, and
    // no error is recorded.
    c->setCurrentIndex(v && *v >= 0 && *v < c->count() ? int(*v) : (c->count() > 0 ? 0 : -1));
}

void PagesBase::colour_language(bool english)
{
    static const QString orange = QStringLiteral("background: rgb(255,128,0);");
    static const QString white = QStringLiteral("background: white;");
    if (QWidget* b = any(QStringLiteral("BtEng")))
        b->setStyleSheet(english ? orange : white);
    if (QWidget* b = any(QStringLiteral("BtIta")))
        b->setStyleSheet(english ? white : orange);
}

void PagesBase::colour_key_indicator(int box, bool ticked)
{
    if (QWidget* ind = any(QStringLiteral("pbt%1").arg(box)))
        ind->setStyleSheet(ticked ? QStringLiteral("background: red; border: 1px solid gray;")
                                  : QStringLiteral("background: white; border: 1px solid gray;"));
}

void PagesBase::analog_controls_update()
{
    const auto* hw = w<QComboBox>("CBanalog");
    // A page set without this box is treated as having no board, so the controls below are hidden.
    const int board = hw ? hw->currentIndex() : 0;
    set_visible({"GBanatest", "lbana1", "lbanalog1", "lbana2", "lbanalog2", "lbscr5", "lbanalog", "GB_Anacal"}, board != 0);
    auto* range = w<QComboBox>("CBRange");
    // A range list with fewer than 4 rows is left alone, its texts unchanged.
    if (!range || range->count() < 4)
        return;
    // Renaming the selected row makes the box signal a text change, which must not pass for a
    // choice by the user.
    const QSignalBlocker quiet(range);
    const int keep_index = range->currentIndex();
    // Only the first two rows depend on the board; for any board other than 1 or 2 they keep their
    // last texts.
    if (board == 1) {
        range->setItemText(0, qv_text("0÷10V"));
        range->setItemText(1, qv_text("0÷5V"));
    } else if (board == 2) {
        range->setItemText(0, qv_text("BIP 10V"));
        range->setItemText(1, qv_text("BIP 5V"));
    }
    range->setCurrentIndex(keep_index);
}

void PagesBase::calibration_connection_began()
{
    calibration_.connection_began();
    // The filters object is optional, while the calibration pages are a member and need no check.
    if (filters_)
        filters_->connection_began();
}

} // namespace qv
