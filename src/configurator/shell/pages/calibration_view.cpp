/*
 * Runs one channel's calibration page by finding its widgets by name and passing their texts
 * through a `Calibration`. A button or edited field triggers a step: fields() copies the texts
 * into a `CalFields`, the step works on that copy and answers with a `CalStep`, put() writes the
 * copy back without signals, and show() raises the step's message if it has one. The suffix picks
 * which channel's widgets are meant, and a widget that the page lacks is skipped, so one class
 * serves differing pages. The curve is recomputed from the current texts whenever it is drawn, so
 * nothing here caches it.
 */
#include "shell/pages/calibration_view.h"

#include "link/configurator_state.h"
#include "model/parameter_model.h"
#include "shell/kit/page_host.h"
#include "shell/kit/page_values.h"
#include "shell/kit/widget_registry.h"

#include <QChartView>
#include <QLineEdit>
#include <QLineSeries>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTabWidget>
#include <QValueAxis>

#include <algorithm>
#include <cmath>

namespace qv {

namespace {

const QString kOrange = QStringLiteral("background: rgb(255,128,0);");
const QString kRed = QStringLiteral("background: rgb(255,0,0);");

} // namespace

// An empty suffix is what marks the single-channel page. Widgets are looked up once here for their
// connections, so they must already be registered with the host; later reads and writes look them
// up again by name.
CalibrationView::CalibrationView(PageHost& host, ConfiguratorState& state, ParameterModel& model, Link& link,
                                 int channel, const QString& suffix, QObject* parent)
    : QObject(parent), host_(host), state_(state), model_(model), suffix_(suffix),
      cal_(link, model, state, channel, [&host] { return host.live_data(); }), single_page_(suffix.isEmpty())
{
    cal_.set_channel_page(!single_page_);
    connect(&cal_, &Calibration::gravityCleared, this, [this] { clear_gravity(); });

    // A button missing from this page is passed over, so the list below can name controls that
    // only some pages have.
    auto click = [this](const QString& n, std::function<void()> f) {
        if (auto* b = host_.widgets().get<QPushButton>(n))
            connect(b, &QPushButton::clicked, this, std::move(f));
    };
    click(name("btsend"), [this] { send(); });
    click(name("bt_zero"), [this] { zero(); });
    click(name("BtReset_cal"), [this] { restart_wizard(); });
    click(name("Bt_zero_table"), [this] { table_zero(); });
    click(name("btcalibrate"), [this] { create_graph(); });
    for (int p = 1; p <= 5; ++p)
        click(QStringLiteral("bt_acquire%1%2").arg(p).arg(suffix_), [this, p] { acquire(p); });
    // Signals run from point 0 to 5 but weights only from 1 to 5: point 0 has a signal field and
    // no weight field. editingFinished fires when the user completes an edit, not on each
    // keystroke and not on setText, so put() cannot start a table step.
    for (int p = 0; p <= 5; ++p)
        if (QLineEdit* e = field(QStringLiteral("e_sig%1%2").arg(p).arg(suffix_)))
            connect(e, &QLineEdit::editingFinished, this, [this, p] { table_signal(p); });
    for (int p = 1; p <= 5; ++p)
        if (QLineEdit* e = field(weight_name(p, true)))
            connect(e, &QLineEdit::editingFinished, this, [this, p] { table_weight(p); });
    // Every base field repaints Send as it changes.
    QStringList base = {name("Eportata_max"), name("ESensibility"), name("epretare"), name("efs")};
    // The eight per-cell sensitivities carry no channel suffix, unlike the other base fields.
    for (int c = 1; c <= 8; ++c)
        base << QStringLiteral("ESensibility%1").arg(c);
    for (const QString& n : base)
        if (QLineEdit* e = field(n))
            connect(e, &QLineEdit::textChanged, this, [this] { colour_send(); });
    // The curve is drawn when its tab is shown.
    if (auto* pager = host_.widgets().get<QTabWidget>(single_page_ ? QStringLiteral("Tab_Cal") : name("Tab_Cal")))
        connect(pager, &QTabWidget::currentChanged, this, [this, pager](int index) {
            // The index is -1 once the last tab is gone; widget() then gives null and nothing is
            // drawn.
            if (QWidget* page = pager->widget(index); page && page->objectName() == name("Page3"))
                draw_graph();
        });
    show_wizard();
}

// Both functions are kept and called afresh at each send and each drawing. While they are unset, a
// send passes no means and a count of 0, and the curve gets no cell data.
void CalibrationView::set_cells(std::function<std::optional<CellMeans>()> means, std::function<int()> count)
{
    cell_means_ = std::move(means);
    cell_count_ = std::move(count);
}

QString CalibrationView::name(const char* base) const
{
    return QLatin1String(base) + suffix_;
}

// For point 2 with suffix "A" the table field is "Epeso2a_A" and the wizard field "Epeso2_A"; on
// the single-channel page they are "Epeso2a" and "Epeso2".
QString CalibrationView::weight_name(int point, bool table) const
{
    // The two-channel page's weights carry the suffix after an underscore.
    const QString s = single_page_ ? QString() : QStringLiteral("_") + suffix_;
    return QStringLiteral("Epeso%1%2%3").arg(point).arg(table ? QStringLiteral("a") : QString(), s);
}

QLineEdit* CalibrationView::field(const QString& n) const
{
    return host_.widgets().get<QLineEdit>(n);
}

// A snapshot of the texts as typed, with no parsing. A field the page lacks reads as an empty
// string, the same as one left blank.
CalFields CalibrationView::fields() const
{
    CalFields f;
    auto text = [this](const QString& n) {
        const QLineEdit* e = field(n);
        return e ? e->text() : QString();
    };
    f.capacity = text(name("Eportata_max"));
    f.sensitivity = text(name("ESensibility"));
    f.preload = text(name("epretare"));
    f.full_scale = text(name("efs"));
    f.analog_full_scale = text(QStringLiteral("EanaFS"));
    for (std::size_t c = 0; c < f.cell_sensitivity.size(); ++c)
        f.cell_sensitivity[c] = text(QStringLiteral("ESensibility%1").arg(c + 1));
    f.zero = text(name("Ezero"));
    for (std::size_t p = 0; p < f.signal.size(); ++p)
        f.signal[p] = text(QStringLiteral("e_sig%1%2").arg(p).arg(suffix_));
    // Weights are stored from index 0 for point 1, so weight[2] is point 3, while signal[2] above
    // is point 2.
    for (std::size_t p = 0; p < 5; ++p) {
        f.weight[p] = text(weight_name(int(p) + 1, false));
        f.table_weight[p] = text(weight_name(int(p) + 1, true));
    }
    return f;
}

void CalibrationView::put(const CalFields& f)
{
    // Quietly: what a step restates is no edit of the technician's.
    auto set = [this](const QString& n, const QString& t) {
        // Equal texts are left alone because setText would still move the cursor and drop the
        // field's undo history.
        if (QLineEdit* e = field(n); e && e->text() != t) {
            // Without the blocker, textChanged on a base field would run colour_send() in the
            // middle of the restatement, comparing a half-written set of fields.
            const QSignalBlocker quiet(e);
            e->setText(t);
        }
    };
    set(name("Eportata_max"), f.capacity);
    if (field(name("ESensibility")))
        set(name("ESensibility"), f.sensitivity);
    set(name("epretare"), f.preload);
    set(name("efs"), f.full_scale);
    // fields() reads this one on either kind of page, but it is written back only from the
    // single-channel page.
    if (single_page_)
        set(QStringLiteral("EanaFS"), f.analog_full_scale);
    for (std::size_t c = 0; c < f.cell_sensitivity.size(); ++c)
        if (field(QStringLiteral("ESensibility%1").arg(c + 1)))
            set(QStringLiteral("ESensibility%1").arg(c + 1), f.cell_sensitivity[c]);
    set(name("Ezero"), f.zero);
    for (std::size_t p = 0; p < f.signal.size(); ++p)
        set(QStringLiteral("e_sig%1%2").arg(p).arg(suffix_), f.signal[p]);
    for (std::size_t p = 0; p < 5; ++p) {
        set(weight_name(int(p) + 1, false), f.weight[p]);
        set(weight_name(int(p) + 1, true), f.table_weight[p]);
    }
}

void CalibrationView::show(const CalStep& step)
{
    if (!step.box.isEmpty())
        host_.ask(qv_text(step.box.toUtf8().constData()), 1);
}

// With point 3 next, points 1 and 2 are visible but disabled, 3 is visible and enabled, and 4 and
// 5 are hidden. Button and weight field of a point change together.
void CalibrationView::show_wizard()
{
    // Points before the next are locked, the next one is shown and enabled,
    // the later ones are hidden; Restart only once something was acquired.
    const int next = cal_.next_point();
    for (int p = 1; p <= 5; ++p) {
        QWidget* b = host_.widgets().get(QStringLiteral("bt_acquire%1%2").arg(p).arg(suffix_));
        QWidget* e = field(weight_name(p, false));
        for (QWidget* x : {b, e}) {
            if (!x)
                continue;
            x->setVisible(p <= next);
            x->setEnabled(p == next);
        }
    }
    if (QWidget* r = host_.widgets().get(name("BtReset_cal")))
        r->setVisible(next > 1);
}

void CalibrationView::restart_wizard()
{
    cal_.restart();
    show_wizard();
}

// The table is emptied in the copy by `Calibration` and reaches the screen through put(), so the
// other fields keep their texts.
void CalibrationView::clear_table()
{
    CalFields f = fields();
    cal_.clear_table(f);
    put(f);
    clear_gravity();
}

void CalibrationView::clear_gravity()
{
    if (!single_page_)
        return;
    for (const char* n : {"E_G_Cal", "E_G_use"})
        if (QLineEdit* e = field(QLatin1String(n))) {
            const QSignalBlocker quiet(e);
            e->setText(QStringLiteral("0.00000"));
        }
}

// Runs on each keystroke in a base field, comparing all the texts again, so typing the old value
// back turns the button orange once more.
void CalibrationView::colour_send()
{
    auto* b = host_.widgets().get<QPushButton>(name("btsend"));
    if (!b)
        return;
    b->setStyleSheet(cal_.base_differs(fields()) ? kRed : kOrange);
}

// The copy is put back whether or not the step succeeded, so corrections made to the texts show
// even beside a refusal. Gravity, curve, wizard and button colour change only on success.
void CalibrationView::send()
{
    CalFields f = fields();
    std::optional<CellMeans> means;
    int cells = 0;
    if (cell_means_)
        means = cell_means_();
    if (cell_count_)
        cells = cell_count_();
    const CalStep step = cal_.send_base(f, means, cells);
    put(f);
    if (step.done) {
        // The live panel's full scale follows what was sent.
        clear_gravity();
        draw_graph();
        show_wizard();
        // put() blocks the signals that would repaint the button, so its colour is set here
        // directly.
        if (auto* b = host_.widgets().get<QPushButton>(name("btsend")))
            b->setStyleSheet(kOrange);
    }
    show(step);
}

void CalibrationView::zero()
{
    CalFields f = fields();
    const CalStep step = cal_.zero(f);
    put(f);
    show(step);
}

void CalibrationView::acquire(int point)
{
    CalFields f = fields();
    const CalStep step = cal_.acquire(point, f);
    put(f);
    // Only the first point clears the gravity shown; later points leave it.
    if (step.done && point == 1)
        clear_gravity();
    show_wizard();
    show(step);
}

void CalibrationView::table_zero()
{
    CalFields f = fields();
    const CalStep step = cal_.table_zero(f);
    put(f);
    show(step);
}

// Unlike the button steps, a refused table edit is not put back: the typed text stays in the field
// for the user to correct. table_weight() works the same way.
void CalibrationView::table_signal(int point)
{
    CalFields f = fields();
    const CalStep step = cal_.table_signal(point, f);
    if (step.done)
        put(f);
    show(step);
}

void CalibrationView::table_weight(int point)
{
    CalFields f = fields();
    const CalStep step = cal_.table_weight(point, f);
    if (step.done)
        put(f);
    show(step);
}

// The order matters: draw_graph() asks `Calibration` for its input, so it has to run after the
// step.
void CalibrationView::create_graph()
{
    cal_.create_graph();
    draw_graph();
}

// Needs both the chart and a line series with the expected object name, and does nothing if either
// is missing. It takes the texts on screen, including ones not yet sent.
void CalibrationView::draw_graph()
{
    auto* view = host_.widgets().get<QChartView>(name("Chart2"));
    if (!view)
        return;
    QLineSeries* series = nullptr;
    for (QAbstractSeries* s : view->chart()->series())
        if (s->objectName() == name("Serie_cal"))
            series = qobject_cast<QLineSeries*>(s);
    if (!series)
        return;
    const CalFields f = fields();
    CalGraphInput in = cal_.graph_input(f);
    if (cell_means_) {
        const auto means = cell_means_();
        const int count = cell_count_ ? cell_count_() : 0;
        CalGraphInput::Cells cells;
        cells.count = count;
        // Without means, the nominal signal from graph_input() stands and only the count and the
        // capacity are filled in.
        if (means) {
            cells.adc_zero = means->adc_zero;
            cells.adc_span = means->adc_span;
            in.nominal_signal = means->sensitivity;
        }
        // A capacity text that cannot be normalised at the channel's decimals counts as 0 instead
        // of stopping the drawing.
        const auto capacity = normalise(f.capacity, model_.decimali(cal_.channel()));
        cells.capacity = capacity ? double(capacity->integer) : 0;
        in.cells = cells;
    }
    const std::vector<QPointF> points = cal_graph_points(in);
    series->clear();
    QList<QPointF> list(points.begin(), points.end());
    series->replace(list);
    // With no points the series is left empty and the axes keep their last range.
    if (points.empty())
        return;
    // The axes hold the whole curve.
    double x0 = 0, x1 = 0, y0 = 0, y1 = 0;
    // The bounds start from 0, so the origin is always in view: x values from 2 to 10 give an axis
    // from 0 to 10.
    for (const QPointF& p : points) {
        x0 = std::min(x0, p.x());
        x1 = std::max(x1, p.x());
        y0 = std::min(y0, p.y());
        y1 = std::max(y1, p.y());
    }
    const auto axes_x = view->chart()->axes(Qt::Horizontal);
    const auto axes_y = view->chart()->axes(Qt::Vertical);
    // As x0 is at most 0 and x1 at least 0, they are equal only when both are 0; the axis then
    // runs from 0 to 1 instead of having no width. The vertical axis follows the same rule.
    if (!axes_x.isEmpty())
        axes_x.first()->setRange(x0, x1 > x0 ? x1 : x0 + 1);
    if (!axes_y.isEmpty())
        axes_y.first()->setRange(y0, y1 > y0 ? y1 : y0 + 1);
}

} // namespace qv
