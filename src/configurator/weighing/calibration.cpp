/*
 * Carries out the calibration of one channel: base data, zero, up to five acquired points and hand
 * edits of the table. Each step takes the page's texts in CalFields, checks them against the live
 * data and the model, sends writes or commands, and puts the restated texts back. Acquisition runs
 * in order through next_point_: point 1 sets the span and clears the table, and point 2 starts a
 * new table by writing point 1 along with itself. Signals travel as ten-thousandths of mV/V, while
 * a single-sensitivity input keeps them in the model as counts, so the helpers convert between the
 * two.
 */
#include "weighing/calibration.h"

#include "link/configurator_state.h"
#include "link/link.h"
#include "model/app_log.h"
#include "model/linear_signal.h"
#include "model/numbers.h"
#include "model/parameter_model.h"
#include "weighing/held_value.h"

#include <cmath>

namespace qv {

namespace {

// Compared with the capacity's digits without the point, so with two decimals the highest capacity
// is 9999.99.
constexpr int kCapacityLimit = 999999;

QString signal_text(qint64 s)
{
    return QString::number(double(s) / 10000.0, 'f', 4);
}

} // namespace

// Yields the text with exactly the given decimals and the same digits as an integer, the form in
// which values are sent: "12.5" with two decimals gives "12.50" and 1250. Text that is no number,
// or is beyond 1e15 in size, gives none.
std::optional<Normalised> normalise(const QString& text, int decimals)
{
    const auto x = parse_real(text);
    if (!x || std::abs(*x) > 1e15)
        return std::nullopt;
    const QString shown = QString::number(*x, 'f', decimals);
    const auto n = parse_integer(QString(shown).remove(u'.'));
    if (!n)
        return std::nullopt;
    return Normalised {shown, *n};
}

Calibration::Calibration(Link& link, ParameterModel& model, ConfiguratorState& state, int channel,
                         std::function<LiveData()> live, QObject* parent)
    : QObject(parent), link_(link), model_(model), state_(state), profile_(state.profile()),
      codes_(profile_.calibration.at(std::size_t(channel))), channel_(channel), live_(std::move(live)),
      stable_(link, [this] {
          const LiveData d = live_();
          const auto& s = d.status.at(std::size_t(channel_));
          return s && (*s & 2) != 0;
      })
{
}

int Calibration::decimals() const
{
    return model_.decimali(channel_);
}

std::optional<qint64> Calibration::stored(int code) const
{
    const auto x = held_number(model_, code);
    return x ? std::optional<qint64>(std::llround(*x)) : std::nullopt;
}

// Gives the signal of one count and, through `zero`, the count that stands for 0 mV/V. Factory
// counts of 1000 and 41000 give 2 / 40000 = 0.00005 mV/V per count. When either is missing, or
// both are equal and would divide by zero, the default pair is used.
double Calibration::mvv_per_count(const LiveData& d, qint64* zero) const
{
    const auto& z = d.zero.at(std::size_t(channel_));
    const auto& f = d.fs.at(std::size_t(channel_));
    if (z && f && *f != *z) {
        *zero = *z;
        return 2.0 / double(*f - *z);
    }
    *zero = kDefaultZeroCounts;
    return 2.0 / kDefaultCountsPer2mVV;
}

std::optional<qint64> Calibration::current_signal(const LiveData& d) const
{
    // A signal source, when set, replaces the whole calculation and the live data is not looked
    // at.
    if (signal_source_)
        return signal_source_();
    const auto& p = d.points.at(std::size_t(channel_));
    const auto& z = d.zero.at(std::size_t(channel_));
    const auto& f = d.fs.at(std::size_t(channel_));
    if (!p || !z || !f || *f == *z)
        return std::nullopt;
    // The factor 20000 is 2 mV/V in ten-thousandths. With factory counts 1000 and 41000, a reading
    // of 11000 gives 20000 * 10000 / 40000 = 5000, shown as 0.5000.
    return 20000 * (*p - *z) / (*f - *z); // truncated toward zero
}

bool Calibration::stable()
{
    return stable_.stable();
}

// Writes without comparing with the held value. A negative code means the profile has no such
// entry, and nothing is sent.
void Calibration::force(int code, const QString& text)
{
    if (code < 0)
        return;
    RequestContext context;
    if (const auto e = model_.voce_di_codice(code))
        context.changed_entry = *e;
    link_.write(code, text, context);
}

// An entry the model holds no value for is written, since nothing proves it equal; a text that is
// no integer is dropped silently.
void Calibration::write_if_changed(int code, const QString& text)
{
    const auto old = stored(code);
    const auto now = parse_integer(text);
    if (code < 0 || !now || (old && *old == *now))
        return;
    force(code, text);
}

void Calibration::store_signal_counts(int code, qint64 signal)
{
    const auto e = model_.voce_di_codice(code);
    // The multi-cell input keeps what was written.
    if (!e || profile_.sensitivity_cells > 0)
        return;
    qint64 zero = 0;
    const double per = mvv_per_count(live_(), &zero);
    // The reverse of current_signal(): with a zero of 1000 and 0.00005 mV/V per count, a signal of
    // 5000 becomes 1000 + 10000 = 11000 counts.
    const qint64 counts = zero + qint64(std::llround(double(signal) / 10000.0 / per));
    (void)model_.encode_value(*e, QString::number(counts));
}

void Calibration::mark_setup_changed()
{
    state_.mark_setup_unstored();
    stable_.mark_change();
}

void Calibration::refuse_log(const QString& what)
{
    const QString line = QStringLiteral("Errore: Calibrazione (") + what + u')';
    scrivi_log(line);
    emit logLine(line);
}

// Checks every field before the first write, so a refusal leaves the instrument untouched. The
// texts in `f` are restated on the way, and the capacity text may already be restated when the
// limit refuses it.
CalStep Calibration::send_base(CalFields& f, const std::optional<CellMeans>& cells, int cell_count)
{
    const int d = decimals();
    const auto capacity = normalise(f.capacity, d);
    const auto sensitivity = normalise(f.sensitivity, 4);
    const auto preload = normalise(f.preload, d);
    auto full_scale = normalise(f.full_scale, d);
    std::array<std::optional<Normalised>, 8> cell_sens;
    bool cells_ok = true;
    for (int i = 0; i < profile_.sensitivity_cells; ++i)
        cells_ok = (cell_sens.at(std::size_t(i)) = normalise(f.cell_sensitivity.at(std::size_t(i)), 4)) && cells_ok;
    const bool single = profile_.sensitivity_cells == 0;
    if (!capacity || !preload || !full_scale || (single && !sensitivity) || !cells_ok) {
        refuse_log(QStringLiteral("Send: campo non numerico"));
        return CalStep::refused(kInvalidNumber);
    }
    f.capacity = capacity->text;
    if (capacity->integer > kCapacityLimit)
        return {false, QString::fromLatin1(kInvalidNumber) + QStringLiteral(" :") + f.capacity};
    f.preload = preload->text;
    // A full scale of 0, or one above the capacity, is replaced by the capacity.
    if (full_scale->integer == 0 || full_scale->integer > capacity->integer)
        full_scale = capacity;
    f.full_scale = full_scale->text;

    // The two kinds of page write differently. A channel page leaves out a capacity or full scale
    // of 0 and sends the preload only when it changed. The other page sends all three regardless
    // and gives the analog full scale the same value as the full scale.
    const bool channel_page = channel_page_;
    auto unless_zero = [&](int code, const Normalised& n) {
        if (n.integer != 0)
            force(code, QString::number(n.integer));
    };
    if (channel_page)
        unless_zero(codes_.capacity, *capacity);
    else
        force(codes_.capacity, QString::number(capacity->integer));
    if (single) {
        f.sensitivity = sensitivity->text;
        write_if_changed(codes_.sensitivity, QString::number(sensitivity->integer));
    } else {
        for (int i = 0; i < profile_.sensitivity_cells; ++i) {
            f.cell_sensitivity.at(std::size_t(i)) = cell_sens.at(std::size_t(i))->text;
            write_if_changed(codes_.sensitivity + i, QString::number(cell_sens.at(std::size_t(i))->integer));
        }
    }
    if (channel_page) {
        write_if_changed(codes_.preload, QString::number(preload->integer));
        unless_zero(codes_.full_scale, *full_scale);
    } else {
        force(codes_.preload, QString::number(preload->integer));
        force(codes_.full_scale, QString::number(full_scale->integer));
        f.analog_full_scale = f.full_scale;
        force(profile_.analog_full_scale, QString::number(full_scale->integer));
    }
    link_.read(codes_.span);
    if (!single) {
        const auto counts = cells ? preload_zero_counts(*cells, cell_count, double(preload->integer),
                                                        double(capacity->integer))
                                  : std::nullopt;
        // The writes above have already been queued, so the step still reports success; the zero,
        // the acquisition state and the table stay as they were.
        if (!counts) {
            refuse_log(QStringLiteral("Send: portata o celle a zero"));
            return CalStep::ok();
        }
        f.zero = QString::number(*counts);
    }
    restart();
    clear_table(f);
    return CalStep::ok();
}

// Fields are compared in the order listed, and the first difference decides. A value the model
// does not hold counts as a difference.
bool Calibration::base_differs(const CalFields& f) const
{
    const int d = decimals();
    const std::pair<const QString*, std::pair<int, int>> fields[] = {
        {&f.capacity, {codes_.capacity, d}},
        {&f.sensitivity, {codes_.sensitivity, 4}},
        {&f.preload, {codes_.preload, d}},
        {&f.full_scale, {codes_.full_scale, d}},
    };
    for (const auto& [text, code_decimals] : fields) {
        // With several cells this code is only the first of a run, one per cell, so the single
        // sensitivity field has nothing to be compared with.
        if (profile_.sensitivity_cells > 0 && text == &f.sensitivity)
            continue;
        const auto n = normalise(*text, code_decimals.second);
        if (!n)
            return false; // a text that is no number ends the comparison
        const auto s = stored(code_decimals.first);
        if (!s || *s != n->integer)
            return true;
    }
    return false;
}

CalStep Calibration::zero(CalFields& f)
{
    return take_zero(f, codes_.zero_command, QStringLiteral("Zero"), codes_.y_linear);
}

CalStep Calibration::table_zero(CalFields& f)
{
    return take_zero(f, codes_.table_zero_command, QStringLiteral("Zero tabella"), codes_.x_linear);
}

// Both zeros take the present counts; each then reads back the entries it moved.
CalStep Calibration::take_zero(CalFields& f, int command, const QString& what, const std::array<int, 5>& moved)
{
    if (!stable())
        return CalStep::refused(kNotStable);
    // One snapshot serves both the counts and the signal, so the two shown values belong to the
    // same moment.
    const LiveData d = live_();
    const auto points = d.points.at(std::size_t(channel_));
    const auto signal = current_signal(d);
    if (!points || !signal) {
        refuse_log(what + QStringLiteral(": segnale non disponibile"));
        return CalStep::refused(kNotCorrect);
    }
    // acquire() later subtracts this count when it works out the span factor of point 1.
    f.zero = QString::number(*points);
    f.signal[0] = signal_text(*signal);
    link_.command(0, command);
    mark_setup_changed();
    link_.read(codes_.zero);
    for (int code : moved)
        link_.read(code);
    return CalStep::ok();
}

CalStep Calibration::acquire(int point, CalFields& f)
{
    // Points are taken strictly in order: a repeated or skipped one changes nothing.
    if (point < 1 || point > 5 || point != next_point_)
        return {};
    const int d = decimals();
    std::array<qint64, 5> w {};
    // The weights of the earlier points are read again too, since point 2 sends the first weight
    // and each later point is compared with the one before it.
    for (int n = 0; n < point; ++n) {
        const auto x = normalise(f.weight.at(std::size_t(n)), d);
        if (!x)
            return CalStep::refused(kNotCorrect);
        w.at(std::size_t(n)) = x->integer;
        f.weight.at(std::size_t(n)) = x->text;
    }
    const LiveData live = live_();
    const auto signal = current_signal(live);
    const auto points = live.points.at(std::size_t(channel_));
    const std::size_t i = std::size_t(point - 1);

    if (point == 1) {
        const auto zero_read = parse_integer(f.zero);
        const bool zero_ok = zero_read.has_value();
        const qint64 zero = zero_read.value_or(0);
        if (w[0] == 0)
            return CalStep::refused(kNotCorrect);
        if (!stable())
            return CalStep::refused(kNotStable);
        if (!signal || !points || !zero_ok) {
            refuse_log(QStringLiteral("Acquisizione 1: zero o segnale non disponibile"));
            return CalStep::refused(kNotCorrect);
        }
        link_.command(quint32(w[0]), codes_.span_command);
        if (profile_.keeps_calibration_log)
            emit calibrationCounted();
        // Counts per weight step, used by the graph: 11000 counts over a zero of 1000 with a
        // weight of 50.0, sent as 500, give 20.
        span_factor_ = double(*points - zero) / double(w[0]);
        first_point_signal_ = *signal;
        next_point_ = 2;
        mark_setup_changed();
        link_.read(codes_.span);
        clear_table(f);
        return CalStep::ok();
    }

    // From point 2 on the values are checked before the stability.
    std::optional<qint64> previous_signal;
    // clear_table() has set the first point's signal text to zero, so point 2 compares with the
    // remembered signal. Later points find the previous signal at index i, as index 0 of f.signal
    // holds the zero signal.
    if (point == 2)
        previous_signal = first_point_signal_;
    else if (const auto s = normalise(f.signal.at(i), 4))
        previous_signal = s->integer;
    // Equal weights or signals are accepted; only a step downwards is refused.
    if (!signal || !previous_signal || w[i] < w[i - 1] || *signal < *previous_signal)
        return CalStep::refused(kNotCorrect);
    if (!stable())
        return CalStep::refused(kNotStable);

    const auto zero_signal = normalise(f.signal[0], 4);
    if (point == 2 && !zero_signal) {
        refuse_log(QStringLiteral("Acquisizione 2: segnale di zero non valido"));
        return CalStep::refused(kNotCorrect);
    }
    // Point 1 alone is a span calibration without a table. With point 2 the zero signal and point
    // 1 must be written as well, or the table would lack its first segment.
    if (point == 2) {
        f.signal[1] = signal_text(first_point_signal_);
        f.table_weight[0] = f.weight[0];
        f.signal[0] = zero_signal->text;
        force(codes_.zero_linear, QString::number(zero_signal->integer));
        force(codes_.x_linear[0], QString::number(first_point_signal_));
        force(codes_.y_linear[0], QString::number(w[0]));
        store_signal_counts(codes_.zero_linear, zero_signal->integer);
        store_signal_counts(codes_.x_linear[0], first_point_signal_);
    }
    f.signal.at(i + 1) = signal_text(*signal);
    f.table_weight.at(i) = f.weight.at(i);
    force(codes_.x_linear.at(i), QString::number(*signal));
    force(codes_.y_linear.at(i), QString::number(w[i]));
    store_signal_counts(codes_.x_linear.at(i), *signal);
    next_point_ = point + 1;
    mark_setup_changed();
    return CalStep::ok();
}

// Point 0 is the zero signal and 1 to 5 are the table's points. A signal of 0 passes the order
// check whatever comes before it, which lets a point be emptied.
CalStep Calibration::table_signal(int point, CalFields& f)
{
    if (point < 0 || point > 5)
        return {};
    const auto s = normalise(f.signal.at(std::size_t(point)), 4);
    if (!s) {
        refuse_log(QStringLiteral("Tabella: segnale non numerico"));
        return CalStep::refused(kNotCorrect);
    }
    if (point > 0) {
        const auto previous = normalise(f.signal.at(std::size_t(point - 1)), 4);
        if (s->integer != 0 && (!previous || s->integer < previous->integer))
            return CalStep::refused(kNotCorrect);
    }
    f.signal.at(std::size_t(point)) = s->text;
    const int code = point == 0 ? codes_.zero_linear : codes_.x_linear.at(std::size_t(point - 1));
    if (profile_.sensitivity_cells > 0) {
        // The multi-cell input keeps the signals as they are written.
        write_if_changed(code, QString::number(s->integer));
        return CalStep::ok();
    }
    // The store holds counts: compare what they stand for.
    qint64 zero = 0;
    const double per = mvv_per_count(live_(), &zero);
    const auto held = stored(code);
    // Held counts are turned back into a signal before comparing: 11000 with a zero of 1000 stands
    // for 5000. Compared directly, the two units would look different even for an unchanged
    // signal.
    const std::optional<qint64> shown =
        held ? std::optional<qint64>(std::llround(double(*held - zero) * per * 10000.0)) : std::nullopt;
    // For the zero signal this is emitted even when nothing changed, whereas the write below still
    // needs a difference.
    if (point == 0 || !shown || *shown != s->integer)
        emit gravityCleared();
    if (!shown || *shown != s->integer) {
        force(code, QString::number(s->integer));
        store_signal_counts(code, s->integer);
    }
    return CalStep::ok();
}

CalStep Calibration::table_weight(int point, CalFields& f)
{
    if (point < 1 || point > 5)
        return {};
    const int d = decimals();
    const std::size_t i = std::size_t(point - 1);
    const auto w = normalise(f.table_weight.at(i), d);
    if (!w) {
        refuse_log(QStringLiteral("Tabella: peso non numerico"));
        return CalStep::refused(kNotCorrect);
    }
    if (point >= 2) {
        const auto previous = normalise(f.table_weight.at(i - 1), d);
        if (w->integer != 0 && (!previous || w->integer < previous->integer))
            return CalStep::refused(kNotCorrect);
    }
    f.table_weight.at(i) = w->text;
    const auto held = stored(codes_.y_linear.at(i));
    const bool differs = !held || *held != w->integer;
    // On a channel page only point 1 can emit anything here, and then only calibrationCounted().
    // Elsewhere a changed weight at any point clears the gravity.
    if (differs && (point == 1 || !channel_page_)) {
        if (!channel_page_)
            emit gravityCleared();
        if (point == 1 && profile_.keeps_calibration_log)
            emit calibrationCounted();
    }
    write_if_changed(codes_.y_linear.at(i), QString::number(w->integer));
    return CalStep::ok();
}

// f.signal[0], the zero signal, is deliberately outside the loop, because point 2 of an
// acquisition still needs it.
void Calibration::clear_table(CalFields& f) const
{
    for (std::size_t n = 1; n <= 5; ++n)
        f.signal.at(n) = QStringLiteral("0.0000");
    for (QString& w : f.table_weight)
        w = QString::number(0.0, 'f', decimals());
}

void Calibration::create_graph()
{
    if (!state_.setup_changed)
        return;
    auto* store = new AcknowledgedStore(link_, profile_, true, false, this);
    // Connected before start(), so a store that ends at once is not missed. The flag falls only on
    // success, which leaves a failed store to be tried at the next call. deleteLater() is used
    // because the store is still emitting when this runs.
    connect(store, &Procedure::finished, this, [this, store](const Procedure::Result& r) {
        if (r.state == Procedure::State::Succeeded)
            state_.setup_changed = false;
        store->deleteLater();
    });
    store->start();
}

void Calibration::tare(bool two_channel_model)
{
    link_.command(0, profile_.tare_command);
    if (two_channel_model && profile_.second_tare_command >= 0)
        link_.command(0, profile_.second_tare_command);
}

CalGraphInput Calibration::graph_input(const CalFields& f) const
{
    CalGraphInput in;
    in.zero_signal = real_or_zero(f.signal[0]);
    for (std::size_t n = 0; n < 5; ++n) {
        // f.signal has the zero signal in front, so table point n sits one place further on than
        // its weight.
        in.signal.at(n) = real_or_zero(f.signal.at(n + 1));
        in.weight.at(n) = real_or_zero(f.table_weight.at(n));
    }
    in.nominal_signal = real_or_zero(f.sensitivity);
    in.zero_counts = qint64(real_or_zero(f.zero));
    const LiveData d = live_();
    // Missing factory counts become 0; when both are missing the span is 0 and a graph without a
    // table has no points.
    in.factory_zero = d.zero.at(std::size_t(channel_)).value_or(0);
    in.factory_fs = d.fs.at(std::size_t(channel_)).value_or(0);
    in.span_factor = span_factor_;
    in.decimals = decimals();
    return in;
}

} // namespace qv
