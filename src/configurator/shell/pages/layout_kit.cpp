/*
 * Builds the widgets of the parameter pages at fixed pixel positions and gives them the object
 * names by which other code can find them. The small helpers make one control each, and the row
 * helpers share a Rows cursor that moves down as fields are added. The calibration builders stack
 * these rows into groups and add the linearisation tabs. A suffix appended to the names keeps the
 * two channels' copies apart, and fields are tied to their captions through WidgetRegistry.
 */
#include "shell/pages/layout_kit.h"

#include "shell/kit/page_values.h"
#include "shell/kit/widget_registry.h"

#include <QChart>
#include <QChartView>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QLineSeries>
#include <QLocale>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>
#include <QValueAxis>

namespace qv {

namespace kit {

// Each text goes through qv_text(), so callers pass source strings and get the list ready for a
// combo box, in the same order.
QStringList items(std::initializer_list<const char*> texts)
{
    QStringList out;
    for (const char* t : texts)
        out << qv_text(t);
    return out;
}

QLabel* label(QWidget* parent, const char* text, int x, int y, int width, const char* name)
{
    auto* l = new QLabel(qv_text(text), parent);
    // An unnamed label keeps an empty object name and so cannot be found by name later.
    if (name)
        l->setObjectName(name);
    l->setGeometry(x, y, width, 24);
    return l;
}

QLabel* label(QWidget* parent, const QString& text, int x, int y, int width, const char* name)
{
    // The temporary UTF-8 buffer lives until the call returns, long enough for the other overload
    // to build its label from it. The text passes through qv_text() there as well.
    return label(parent, text.toUtf8().constData(), x, y, width, name);
}

QGroupBox* group(QWidget* parent, const char* name, const char* title, QRect r)
{
    auto* g = new QGroupBox(qv_text(title), parent);
    g->setObjectName(name);
    g->setGeometry(r);
    return g;
}

QString percent_text(double level)
{
    // The C locale keeps the decimal point a dot whatever the system uses, and 'g' drops trailing
    // zeros: 12.5 reads "12.5 %".
    return QLocale::c().toString(level, 'g', 6) + QStringLiteral(" %");
}

QPushButton* button(QWidget* parent, const char* name, const char* caption, QRect r)
{
    auto* b = new QPushButton(qv_text(caption), parent);
    b->setObjectName(name);
    b->setGeometry(r);
    return b;
}

QCheckBox* check(QWidget* parent, const char* name, const char* caption, QRect r)
{
    auto* b = new QCheckBox(qv_text(caption), parent);
    b->setObjectName(name);
    b->setGeometry(r);
    return b;
}

namespace {

// The field of a row whose caption is laid out already.
QLineEdit* row_field(Rows& r, const QString& name)
{
    // Places the field 4 pixels right of the caption, then moves the cursor down one step. With x
    // 10 and a caption width of 160 the field starts at 174. The caption has to be laid out before
    // this call, while r.y still holds the row's own position.
    auto* e = new QLineEdit(QStringLiteral("0"), r.parent);
    e->setObjectName(name);
    e->setGeometry(r.x + r.caption_width + 4, r.y, r.field_width, 26);
    r.y += r.step;
    return e;
}

} // namespace

// Each row marks its caption for its field, so a window naming the field's parameter
// (Compare) finds the caption the page shows.
QLineEdit* edit_row(Rows& r, const char* caption, const QString& name, const char* label_name)
{
    // The caption comes first because row_field() advances r.y; in the other order it would land
    // one row below its field.
    QLabel* shown_as = label(r.parent, caption, r.x, r.y, r.caption_width, label_name);
    QLineEdit* e = row_field(r, name);
    WidgetRegistry::mark_caption(e, shown_as);
    return e;
}

// Works like edit_row(), including the cursor step, so a hidden row still uses up space in the
// Rows it is given. A caller that wants no gap passes a separate Rows. Field and caption are
// siblings under the same parent, so each is hidden on its own.
QLineEdit* hidden_edit_row(Rows& r, const char* caption, const QString& name, const char* label_name)
{
    QLabel* shown_as = label(r.parent, caption, r.x, r.y, r.caption_width, label_name);
    QLineEdit* e = row_field(r, name);
    WidgetRegistry::mark_caption(e, shown_as);
    e->hide();
    shown_as->hide();
    return e;
}

QComboBox* combo_row(Rows& r, const char* caption, const QString& name, const QStringList& list, const char* label_name)
{
    QLabel* shown_as = label(r.parent, caption, r.x, r.y, r.caption_width, label_name);
    auto* c = new QComboBox(r.parent);
    c->setObjectName(name);
    WidgetRegistry::mark_caption(c, shown_as);
    // Filling the list selects the first item, before any handler of the caller can be connected.
    c->addItems(list);
    c->setGeometry(r.x + r.caption_width + 4, r.y, r.field_width, 26);
    // The combo box does not go through row_field(), so the cursor is advanced here.
    r.y += r.step;
    return c;
}

const QStringList& division_steps()
{
    // Built on the first call and shared afterwards; the reference stays valid for the whole run.
    // The order matters wherever a box's index stands for a step: index 3 is "0.001".
    static const QStringList steps = {"0.0001", "0.0002", "0.0005", "0.001", "0.002", "0.005", "0.01", "0.02", "0.05",
                                      "0.1",    "0.2",    "0.5",    "1",     "2",     "5",     "10",   "20",   "50"};
    return steps;
}

// Builds three tabs: wizard, typed table and graph. The suffix is joined directly to most names
// but after an underscore for weights: with "A" the first wizard weight is Epeso1_A, its button
// bt_acquire1A and the first table weight Epeso1a_A. With an empty suffix the underscore goes too,
// leaving Epeso1 and Epeso1a.
QTabWidget* linearisation_tab(QWidget* page, const QString& s, const QString& pager, QRect r)
{
    auto* tab = new QTabWidget(page);
    tab->setObjectName(pager);
    tab->setGeometry(r);
    // The weights of the two-channel page carry the suffix after an underscore.
    const QString w1 = s.isEmpty() ? QString() : "_" + s;
    auto named = [&s](const char* base) { return QLatin1String(base) + s; };

    // The dead-weight wizard: one known weight per point, acquired in turn.
    auto* dead = new QWidget;
    // The tab pages are created without a parent; addTab() hands them to the tab widget, which
    // then owns them.
    dead->setObjectName(named("PageDead"));
    tab->addTab(dead, qv_text("Dead Weight"));
    // button() takes a C string as its name, so a blank one is passed and the composed name is set
    // on the returned button.
    button(dead, "", "Zero", QRect(8, 8, 110, 28))->setObjectName(named("bt_zero"));
    label(dead, "WEIGHT", 60, 40, 100);
    for (int p = 1; p <= 5; ++p) {
        // Points are counted from 1 and rows are 30 pixels apart, so point 1 sits at y 62 and
        // point 5 at 182.
        const int y = 62 + (p - 1) * 30;
        auto* n = new QLabel(QString::number(p), dead);
        n->setGeometry(16, y, 30, 26);
        auto* weight = new QLineEdit(QStringLiteral("0"), dead);
        weight->setObjectName(QStringLiteral("Epeso%1%2").arg(p).arg(w1));
        weight->setGeometry(60, y, 110, 26);
        // The point number serves as the field's caption, since the "WEIGHT" heading is shared by
        // the whole column.
        WidgetRegistry::mark_caption(weight, n);
        auto* acquire = button(dead, "", "Acquire", QRect(180, y, 100, 26));
        acquire->setObjectName(QStringLiteral("bt_acquire%1%2").arg(p).arg(s));
    }
    button(dead, "", "Restart Calibration", QRect(130, 8, 170, 28))->setObjectName(named("BtReset_cal"));

    // The table typed in: the zero signal and five (signal, weight) points.
    auto* table = new QWidget;
    table->setObjectName(named("PageTable"));
    tab->addTab(table, qv_text("Table"));
    label(table, "Signal mV", 40, 4, 100);
    label(table, "WEIGHT", 150, 4, 100);
    for (int p = 0; p <= 5; ++p) {
        const int y = 28 + p * 30;
        auto* n = new QLabel(QString::number(p), table);
        n->setGeometry(16, y, 24, 26);
        auto* sig = new QLineEdit(QStringLiteral("0.0000"), table);
        sig->setObjectName(QStringLiteral("e_sig%1%2").arg(p).arg(s));
        sig->setGeometry(40, y, 100, 26);
        WidgetRegistry::mark_caption(sig, n);
        // Point 0 is the zero signal and has no weight to type, so a "Zero" button takes the
        // weight column and the loop skips the weight field.
        if (p == 0) {
            button(table, "", "Zero", QRect(150, y, 100, 26))->setObjectName(named("Bt_zero_table"));
            continue;
        }
        auto* weight = new QLineEdit(QStringLiteral("0"), table);
        // The "a" after the point number keeps these names distinct from the wizard's weight
        // fields for the same points.
        weight->setObjectName(QStringLiteral("Epeso%1a%2").arg(p).arg(w1));
        weight->setGeometry(150, y, 100, 26);
        WidgetRegistry::mark_caption(weight, n);
    }

    // The curve the table (or the span alone) gives: signal against weight.
    auto* graph = new QWidget;
    graph->setObjectName(named("Page3"));
    tab->addTab(graph, qv_text("Table Graph"));
    auto* chart = new QChart();
    chart->legend()->hide();
    chart->setMargins(QMargins(2, 2, 2, 2));
    auto* x = new QValueAxis(chart);
    auto* y = new QValueAxis(chart);
    x->setTitleText(QStringLiteral("mV/V"));
    chart->addAxis(x, Qt::AlignBottom);
    chart->addAxis(y, Qt::AlignLeft);
    auto* series = new QLineSeries(chart);
    series->setObjectName(named("Serie_cal"));
    series->setPointsVisible(true);
    // The axes and the series must both belong to the chart before attachAxis() can link them;
    // without the link the series would not be scaled by these axes.
    chart->addSeries(series);
    series->attachAxis(x);
    series->attachAxis(y);
    // The view takes ownership of the chart, which was created without a parent.
    auto* view = new QChartView(chart, graph);
    view->setObjectName(named("Chart2"));
    auto* fill = new QVBoxLayout(graph);
    fill->setContentsMargins(2, 2, 2, 2);
    fill->addWidget(view);
    return tab;
}

QGroupBox* calibration_channel(QWidget* page, int left, const QString& s, const QString& pager, QRect tab_rect)
{
    // Each of the five rows moves r.y by 30, from 24 to 174, so "Send" sits at y 180, aligned with
    // the fields at x 174. The hidden zero row has its own cursor starting at that same y, which
    // leaves the visible one where it was.
    auto* g = group(page, ("GB_CalBase" + s).toLatin1().constData(), "Base Settings", QRect(left, 24, 350, 230));
    Rows r {g, 10, 24, 160, 120, 30};
    auto name = [&](const char* base) { return QLatin1String(base) + s; };
    edit_row(r, "Maximum weight", name("Eportata_max"));
    combo_row(r, "Scale division", name("CBUnit"), division_steps());
    edit_row(r, "Sensitivity mV/V", name("ESensibility"));
    edit_row(r, "Pre-Tare", name("epretare"));
    edit_row(r, "Full Scale", name("efs"));
    // The zero count is kept for the steps, not shown.
    Rows hidden {g, 10, r.y, 160, 120, 30};
    hidden_edit_row(hidden, "Zero", name("Ezero"), ("lbzero" + s).toLatin1().constData());
    button(g, "", "Send", QRect(r.x + r.caption_width + 4, r.y + 6, 120, 30))->setObjectName(name("btsend"));
    // "Create Graph": stores the calibration; no one shows it.
    auto* store = button(page, "", "Create Graph", QRect(left, 262, 120, 30));
    // The button's parent is the page, not the group, so moving the returned group does not move
    // it.
    store->setObjectName(name("btcalibrate"));
    store->hide();
    linearisation_tab(page, s, pager, tab_rect);
    return g;
}

// The names here carry no suffix, so a page can hold one set. The multirange group is created
// hidden, and without the log the function ends after it.
void calibration_extras(QWidget* page, bool log)
{
    auto* grav = group(page, "GB_gravita", "Gravity", QRect(16, 262, 176, 110));
    Rows rg {grav, 8, 22, 84, 76, 28};
    edit_row(rg, "G Calibration", "E_G_Cal");
    edit_row(rg, "G Use", "E_G_use");
    // The fields write as they are left; the group's "Send" has nothing to add.
    button(grav, "btsend_grav", "Send", QRect(96, 78, 72, 26));

    // Between gravity and the table: the caption takes what "Campo 1:" needs.
    auto* multi = group(page, "GB_Multirange", "Multirange", QRect(196, 262, 180, 90));
    Rows rmr {multi, 8, 24, 88, 72, 30};
    edit_row(rmr, "Range 1:", "lb_range1");
    edit_row(rmr, "Range 2:", "lb_range2");
    multi->hide();

    if (!log)
        return;
    // Kept current in the file; no one shows it.
    auto* g = group(page, "GB_CalLog", "Calibration Log", QRect(440, 300, 320, 72));
    label(g, "Last calibration:", 8, 20, 110, "lblast");
    // This text and the count below are starting values; both labels are named so that they can be
    // replaced later.
    label(g, "Monday 14/12/2014 14:44", 118, 20, 190, "lbdatecalib");
    label(g, "Calibration N.:", 8, 44, 110, "Lbcalnum");
    label(g, "12", 118, 44, 60, "lbnumcalib");
    g->hide();
}

void calibration_two_channel(QWidget* page)
{
    auto* cells = new QTabWidget(page);
    cells->setObjectName("Page_cella");
    cells->setGeometry(8, 20, 770, 356);
    const char* captions[] = {"CELL 1", "CELL 2"};
    const char* suffix[] = {"A", "B"};
    // Channel 1 gets suffix "A" and pager "Tab_CalA", channel 2 "B" and "Tab_CalB", so the same
    // builder can run twice without clashing names. The cells' own tabs are TabCell1 and TabCell2.
    for (int c = 0; c < 2; ++c) {
        auto* tab = new QWidget;
        tab->setObjectName(QStringLiteral("TabCell%1").arg(c + 1));
        cells->addTab(tab, qv_text(captions[c]));
        const QString s = QLatin1String(suffix[c]);
        QGroupBox* base = calibration_channel(tab, 8, s, "Tab_Cal" + s, QRect(370, 8, 380, 300));
        // The channel copies sit higher: no gravity, multirange or log below them.
        base->move(8, 8);
    }
}

} // namespace kit

} // namespace qv
