#include "shell/live/live_widgets.h"

#include "shell/kit/widget_registry.h"

#include <QBarCategoryAxis>
#include <QBarSeries>
#include <QBarSet>
#include <QChart>
#include <QChartView>
#include <QCoreApplication>
#include <QDateTimeAxis>
#include <QFrame>
#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineSeries>
#include <QScatterSeries>
#include <QVBoxLayout>
#include <QValueAxis>

#include <utility>

namespace qv {

namespace {

QColor bgr(quint32 v)
{
    return QColor(int(v & 0xFF), int((v >> 8) & 0xFF), int((v >> 16) & 0xFF));
}

// Lamp captions are smaller than the window's text so four fit beside the display.
QFont smaller(QFont f)
{
    if (f.pixelSize() > 0)
        f.setPixelSize(std::max(8, f.pixelSize() * 4 / 5));
    else
        f.setPointSizeF(std::max(6.0, f.pointSizeF() * 0.8));
    return f;
}

const char* const kLamps[] = {"Pan_NET", "Pan_min", "Pan_stabile", "Pan_czero"};
const char* const kLampTexts[] = {"NET", "MIN", "STAB", ">0<"};

QString tr(const char* text)
{
    return QCoreApplication::translate("qv", text);
}

QChartView* make_chart(QWidget* page, const char* name, QValueAxis*& x, QValueAxis*& y)
{
    auto* chart = new QChart();
    chart->legend()->hide();
    chart->setMargins(QMargins(4, 4, 4, 4));
    x = new QValueAxis(chart);
    y = new QValueAxis(chart);
    chart->addAxis(x, Qt::AlignBottom);
    chart->addAxis(y, Qt::AlignLeft);
    auto* view = new QChartView(chart, page);
    view->setObjectName(name);

    return view;
}

} // namespace

QString led_style(bool lit)
{
    return QStringLiteral("background: %1; border-radius: 5px;").arg((lit ? bgr(65280) : bgr(8421504)).name());
}

// "Theor. Analog:" and the output the instrument should give now; shown only with an analogue board.
// Returns the caption and the value.
static std::pair<QLabel*, QLabel*> add_analog_line(QWidget* panel, QGridLayout* grid, const char* caption,
                                                   const char* value, int row)
{
    auto* c = new QLabel(tr("Theor. Analog:"), panel);
    c->setObjectName(caption);
    auto* v = new QLabel(panel);
    v->setObjectName(value);
    auto* line = new QHBoxLayout;
    line->setSpacing(6);
    line->addWidget(c);
    line->addWidget(v, 1);
    grid->addLayout(line, row, 0);
    return {c, v};
}

// The setup windows' twin of the information and in/out panels: the same
// texts, and the LEDs of every input and output the build has.
static void build_setup_info_panel(WidgetRegistry& widgets, const LivePanelRules& rules)
{
    auto* panel = widgets.get<QWidget>("Pan_infoB");
    if (!panel || widgets.get<QWidget>("lbFirm2"))
        return;
    auto* grid = new QGridLayout(panel);
    grid->setContentsMargins(6, 2, 6, 2);
    grid->setVerticalSpacing(0);
    grid->setHorizontalSpacing(3);
    // The multi-cell instrument's cell readings take columns 1 and 2 of this
    // panel (four cells a column, under the firmware text), between the texts
    // and the LEDs.
    const bool cells_beside = rules.extra == LiveExtra::BalancingStart;
    const int first_led_column = cells_beside ? 3 : 1;
    // Two columns of cells want every pixel the bar has beside the station number.
    if (cells_beside)
        panel->setGeometry(452, 14, 460, 85);
    // The texts are smaller than the window's: the panel is as high as the bar
    // lets it be, and five lines (two channels' full scales and the analogue
    // line) must fit in it.
    auto add = [&](const char* name, bool second_channel) {
        auto* l = new QLabel(panel);
        l->setObjectName(name);
        l->setFont(smaller(l->font()));
        if (second_channel)
            l->hide();
        return l;
    };
    QLabel* firmware = add("lbFirm2", false);
    QList<QLabel*> lines;
    lines << add(rules.full_scale_per_channel ? "lbFS2A" : "lbFS2", false);
    if (rules.full_scale_per_channel)
        lines << add("lbFS2B", true);
    lines << add("Lbfieldbus2", false);
    auto* analog_caption = new QLabel(tr("Theor. Analog:"), panel);
    analog_caption->setObjectName("lbana2");
    auto* analog_value = new QLabel(panel);
    analog_value->setObjectName("lbanalog2");
    for (QLabel* l : {analog_caption, analog_value})
        l->setFont(smaller(l->font()));
    if (cells_beside) {
        // The firmware text runs above both columns of cells; the analogue
        // line is two lines: eight cells leave the texts little width.
        grid->addWidget(firmware, 0, 0, 1, 3);
        lines << analog_caption << analog_value;
        for (int row = 0; row < lines.size(); ++row)
            grid->addWidget(lines[row], row + 1, 0);
    } else {
        // The texts stack on their own, whatever the rows of the LEDs beside them.
        auto* texts = new QVBoxLayout;
        texts->setSpacing(0);
        texts->addWidget(firmware);
        for (QLabel* l : lines)
            texts->addWidget(l);
        auto* analog = new QHBoxLayout;
        analog->setSpacing(6);
        analog->addWidget(analog_caption);
        analog->addWidget(analog_value, 1);
        texts->addLayout(analog);
        texts->addStretch(1);
        grid->addLayout(texts, 0, 0, 5, 1);
    }
    grid->setColumnStretch(0, 1);
    // IN and OUT in columns; six of each take two columns apiece.
    const IoLeds& n = rules.io;
    auto caption = [&](const QString& text, int r, int column, int span = 1) {
        auto* l = new QLabel(text, panel);
        l->setFont(smaller(l->font()));
        l->setAlignment(Qt::AlignCenter);
        grid->addWidget(l, r, column, 1, span);
    };
    const int per_column = 4;
    auto leds = [&](const char* kind, const char* title, int count, int first_column) {
        const int columns = std::max(1, (count + per_column - 1) / per_column);
        caption(QLatin1String(title), 0, first_column, 2 * columns);
        for (int i = 1; i <= count; ++i) {
            const int column = first_column + 2 * ((i - 1) / per_column);
            const int r = 1 + (i - 1) % per_column;
            caption(QString::number(i), r, column);
            auto* l = new QLabel(panel);
            l->setObjectName(QStringLiteral("Led_%1%2B").arg(QLatin1String(kind)).arg(i));
            l->setFixedSize(10, 10);
            l->setStyleSheet(led_style(false));
            grid->addWidget(l, r, column + 1, Qt::AlignCenter);
        }
        return first_column + 2 * columns;
    };
    const int next = leds("in", "IN", n.inputs, first_led_column);
    leds("out", "OUT", n.outputs, next);
}

static void build_info_panel(WidgetRegistry& widgets, const LivePanelRules& rules)
{
    if (widgets.get<QWidget>("Pan_infoA") || !widgets.get("SP2"))
        return;
    auto* info = new QFrame(widgets.get("SP2"));
    info->setObjectName("Pan_infoA");
    info->setGeometry(460, 14, 340, 85);
    auto* grid = new QGridLayout(info);
    grid->setContentsMargins(6, 2, 6, 2);
    grid->setVerticalSpacing(0);
    grid->setHorizontalSpacing(8);
    // A second channel's labels start hidden: the pages show them for two-channel models.
    QList<QLabel*> made;
    auto add = [&](const char* name, int row, int column, bool second_channel) {
        if (widgets.get<QWidget>(name))
            return;
        auto* l = new QLabel(info);
        l->setObjectName(name);
        grid->addWidget(l, row, column);
        if (second_channel)
            l->hide();
        made << l;
    };
    const LivePanelRules& r = rules;
    add("lbFirm1", 0, 0, false);
    add(r.full_scale_per_channel ? "lbFS1A" : "lbFS1", 1, 0, false);
    if (r.full_scale_per_channel)
        add("lbFS1B", 2, 0, true);
    add("Lbfieldbus1", 3, 0, false);
    add_analog_line(info, grid, "lbana1", "lbanalog1", 4);
    if (r.points_and_signal) {
        const char* captions[] = {"Points:", "mV/V:", "Supply:"};
        for (int row = 0; row < 3; ++row) {
            auto* c = new QLabel(tr(captions[row]), info);
            c->setFont(smaller(c->font()));
            grid->addWidget(c, row, 1);
        }
        add("lbpointsA", 0, 2, false);
        add(r.signal_label[0], 1, 2, false);
        add("lbpointsB", 0, 3, true);
        add(r.signal_label[1], 1, 3, true);
        add("lbSupply", 2, 2, false);
        // Points and signal change on every poll: at a fixed size their new
        // texts repaint the label without laying the panel out again.
        for (QLabel* l : made) {
            const QString n = l->objectName();
            if (n.startsWith(QLatin1String("lbpoints")) || n.startsWith(QLatin1String("lbsignal")) || n == QLatin1String("lbSupply"))
                l->setFixedSize(l->fontMetrics().horizontalAdvance(QStringLiteral("-00000000")) + 4, l->fontMetrics().height() + 2);
        }
    }
    grid->setColumnStretch(0, 1);
    info->hide();
}

static void build_inout_panel(WidgetRegistry& widgets, const LivePanelRules& rules)
{
    if (widgets.get<QWidget>("Pan_inout") || !widgets.get("SP2"))
        return;
    const IoLeds& n = rules.io;
    auto* panel = new QFrame(widgets.get("SP2"));
    panel->setObjectName("Pan_inout");
    panel->setGeometry(806, 14, 104, 85);
    auto* grid = new QGridLayout(panel);
    grid->setContentsMargins(4, 2, 4, 2);
    grid->setHorizontalSpacing(3);
    grid->setVerticalSpacing(1);
    auto caption = [&](const QString& text, int row, int column, int span = 1) {
        auto* l = new QLabel(text, panel);
        l->setFont(smaller(l->font()));
        l->setAlignment(Qt::AlignCenter);
        grid->addWidget(l, row, column, 1, span);
    };
    caption(QStringLiteral("IN"), 0, 0, 2);
    caption(QStringLiteral("OUT"), 0, 2, 2);
    auto led = [&](const QString& name, int row, int column) {
        auto* l = new QLabel(panel);
        l->setObjectName(name);
        l->setFixedSize(10, 10);
        l->setStyleSheet(led_style(false));
        grid->addWidget(l, row, column, Qt::AlignCenter);
    };
    for (int i = 1; i <= n.inputs; ++i) {
        caption(QString::number(i), i, 0);
        led(QStringLiteral("Led_in%1A").arg(i), i, 1);
    }
    for (int i = 1; i <= n.outputs; ++i) {
        caption(QString::number(i), i, 2);
        led(QStringLiteral("Led_out%1A").arg(i), i, 3);
    }
    grid->setRowStretch(std::max(n.inputs, n.outputs) + 1, 1);
    panel->hide();
}

// The hardware test page's lamps of the inputs and outputs.
static void build_live_copies(WidgetRegistry& widgets, const LivePanelRules& rules)
{
    // The hardware test page: lamps in their groups.
    QWidget* test = widgets.get("GB_11");
    const IoLeds& io = rules.io;
    auto box = [&](const char* name, const char* title, QRect r) -> QWidget* {
        if (!test || widgets.get(name))
            return nullptr;
        auto* g = new QGroupBox(tr(title), test);
        g->setObjectName(name);
        g->setGeometry(r);
        return g;
    };
    auto lamp = [&](QWidget* parent, const QString& name, int x, int y) {
        auto* l = new QLabel(parent);
        l->setObjectName(name);
        l->setGeometry(x, y, 14, 14);
        l->setStyleSheet(led_style(false));
    };
    auto number = [](QWidget* parent, const QString& name, int n, int x, int y) {
        auto* l = new QLabel(QString::number(n), parent);
        l->setObjectName(name);
        l->setAlignment(Qt::AlignCenter);
        l->setGeometry(x, y, 14, 16);
    };
    if (QWidget* in = box("GBinputs", "Inputs", QRect(210, 24, 250, 74)))
        for (int i = 1; i <= io.inputs; ++i) {
            lamp(in, QStringLiteral("LED%1").arg(i), 14 + 34 * (i - 1), 32);
            number(in, QString(), i, 14 + 34 * (i - 1), 48);
        }
    if (QWidget* out = box("GBoutputs", "Outputs", QRect(210, 104, 250, 74))) {
        for (int i = 1; i <= io.outputs; ++i) {
            if (io.outputs_as_switches) {
                // A slide switch: its click forces the output.
                auto* s = new QCheckBox(QString::number(i), out);
                s->setObjectName(QStringLiteral("SLOut%1").arg(i));
                s->setGeometry(14 + 70 * (i - 1), 34, 60, 26);
            } else {
                lamp(out, QStringLiteral("LEDO%1").arg(i), 14 + 34 * (i - 1), 32);
                number(out, QStringLiteral("lb_o%1").arg(i), i, 14 + 34 * (i - 1), 48);
            }
        }
    }
}

void build_page_copies(WidgetRegistry& widgets, const LivePanelRules& rules)
{
    auto group = [&](QWidget* page, const char* name, const char* title, QRect r) -> QWidget* {
        if (!page || widgets.get(name))
            return nullptr;
        auto* g = new QGroupBox(tr(title), page);
        g->setObjectName(name);
        g->setGeometry(r);
        g->show();
        return g;
    };
    auto caption = [](QWidget* g, const char* text, int x, int y, int width) {
        auto* c = new QLabel(tr(text), g);
        c->setGeometry(x, y, width, 20);
        return c;
    };
    // A copy that another room laid out already keeps its place.
    auto value = [&](QWidget* g, const char* name, int x, int y, int width, bool second_channel = false) -> QLabel* {
        if (widgets.get(name))
            return nullptr;
        auto* l = new QLabel(g);
        l->setObjectName(QLatin1String(name));
        l->setGeometry(x, y, width, 20);
        // A second channel's copies start hidden: the pages show them for two-channel models.
        if (second_channel)
            l->hide();
        return l;
    };
    // The multi-cell instrument has one input (its cells are the cell view's);
    // the others may have a second channel.
    const bool channels = rules.points_and_signal;

    // The hardware test page: the readings under names of its own, so the
    // calibration and factory pages keep theirs.
    if (QWidget* g = group(widgets.get("GB_11"), "GBsensors", "Sensors", QRect(470, 24, 420, 154))) {
        caption(g, "A/D Points:", 10, 32, 116);
        caption(g, "Signal mV:", 10, 56, 116);
        caption(g, "Supply:", 10, 80, 116);
        value(g, "lbtestpunti1", 130, 32, 120);
        value(g, "lbtestsegnale1", 130, 56, 120);
        if (channels) {
            value(g, "lbtestpunti2", 260, 32, 120);
            value(g, "lbtestsegnale2", 260, 56, 120);
        }
        value(g, "lbtestsupply", 130, 80, 120);
        caption(g, "Analog:", 10, 104, 116)->setObjectName("lbscr5");
        value(g, "lbanalog", 130, 104, 150);
        // The high-resolution reading: no instrument of these builds reports it.
        QLabel* high_res = caption(g, "High-res:", 10, 128, 116);
        high_res->setObjectName("lbhighres");
        high_res->hide();
    }

    // The calibration page: its channel's points and signal, right of the linearisation.
    if (QWidget* g = group(widgets.get("GB_1"), "GB_WeightData", "Weight Data", QRect(768, 24, 134, 112))) {
        caption(g, "A/D Points:", 8, 22, 120);
        value(g, "Epunti", 8, 42, 120);
        caption(g, "Signal mV/V:", 8, 64, 120);
        value(g, "esignal", 8, 84, 120);
    }
    // Each tab of the two-channel page: its own channel's, under the base settings.
    for (const char* s : {"A", "B"}) {
        QWidget* tab = widgets.get(QStringLiteral("TabCell%1").arg(*s == 'A' ? 1 : 2));
        const QByteArray name = QByteArray("GB_WeightData") + s;
        if (QWidget* g = group(tab, name.constData(), "Weight Data", QRect(8, 246, 350, 74))) {
            caption(g, "A/D Points:", 10, 24, 150);
            caption(g, "Signal mV/V:", 10, 48, 150);
            value(g, (QByteArray("epunti") + s).constData(), 164, 24, 150);
            value(g, (QByteArray("esignal") + s).constData(), 164, 48, 150);
        }
    }

    // The factory page: the input's points and signal, and the supply, as its
    // calibration buttons change them.
    if (QWidget* g = group(widgets.get("GB_13"), "GB_FactoryData", "Weight Data", QRect(330, 290, 280, 100))) {
        // Short captions: two channels' counts of eight digits fit side by side.
        caption(g, "Points:", 8, 24, 70);
        caption(g, "mV/V:", 8, 48, 70);
        caption(g, "Supply:", 8, 72, 140);
        if (channels) {
            value(g, "lbpuntiA", 80, 24, 96);
            value(g, "lbsegnaleA", 80, 48, 96);
            value(g, "lbpuntiB", 178, 24, 96, true);
            value(g, "lbsegnaleB", 178, 48, 96, true);
        } else {
            // The cell the buttons calibrate, or the whole input.
            value(g, "lbpunti", 80, 24, 190);
            value(g, "lbsegnale", 80, 48, 190);
        }
        value(g, "esupply", 150, 72, 120);
    }
    for (const char* page : {"GB_1", "GB_11", "GB_13", "GB_21"})
        widgets.collect(widgets.get(page));
}

void build_live_widgets(WidgetRegistry& widgets, const LivePanelRules& rules)
{
    // Lamps beside the weight display.
    if (!widgets.get<QWidget>("Pan_lamps") && widgets.get("SP2")) {
        auto* lamps = new QFrame(widgets.get("SP2"));
        lamps->setObjectName("Pan_lamps");
        lamps->setGeometry(366, 42, 82, 58);
        auto* grid = new QGridLayout(lamps);
        grid->setContentsMargins(0, 0, 0, 0);
        grid->setSpacing(2);
        for (int i = 0; i < 4; ++i) {
            auto* l = new QLabel(QString::fromLatin1(kLampTexts[i]), lamps);
            l->setObjectName(kLamps[i]);
            l->setAlignment(Qt::AlignCenter);
            l->setFont(smaller(l->font()));
            grid->addWidget(l, i / 2, i % 2);
        }
        if (rules.shows_scale_range && !widgets.get<QWidget>("lb_range")) {
            auto* range = new QLabel(lamps);
            range->setObjectName("lb_range");
            range->setAlignment(Qt::AlignCenter);
            range->setFont(smaller(range->font()));
            grid->addWidget(range, 2, 0, 1, 2);
        }
    }
    // Two-channel models: net, minimum and stable per channel instead.
    if (!widgets.get<QWidget>("Pan_lampsAB") && widgets.get("SP2")) {
        auto* lamps = new QFrame(widgets.get("SP2"));
        lamps->setObjectName("Pan_lampsAB");
        lamps->setGeometry(366, 42, 82, 58);
        auto* grid = new QGridLayout(lamps);
        grid->setContentsMargins(0, 0, 0, 0);
        grid->setSpacing(1);
        const char* names[2][3] = {{"Pan_NETA", "Pan_minA", "Pan_stabileA"}, {"Pan_NETB", "Pan_minB", "Pan_stabileB"}};
        const char* texts[] = {"NET", "MIN", "ST"};
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < 3; ++i) {
                auto* l = new QLabel(QString::fromLatin1(texts[i]), lamps);
                l->setObjectName(names[ch][i]);
                l->setAlignment(Qt::AlignCenter);
                l->setFont(smaller(l->font()));
                grid->addWidget(l, i, ch);
            }
        lamps->hide();
    }
    build_info_panel(widgets, rules);
    build_inout_panel(widgets, rules);
    build_setup_info_panel(widgets, rules);
    // The weight graph on the "Weight" page.
    QWidget* page = widgets.get<QWidget>("GB_8");
    if (!widgets.get<QChartView>("Chart1") && page) {
        auto* chart = new QChart();
        chart->legend()->hide();
        chart->setMargins(QMargins(4, 4, 4, 4));
        auto* axis_x = new QDateTimeAxis(chart);
        axis_x->setFormat(QStringLiteral("hh:mm:ss"));
        axis_x->setTickCount(5);
        auto* axis_y = new QValueAxis(chart);
        chart->addAxis(axis_x, Qt::AlignBottom);
        chart->addAxis(axis_y, Qt::AlignLeft);
        const char* names[] = {"Serie1", "Serie2"};
        for (int c = 0; c < 2; ++c) {
            auto* series = new QLineSeries(chart);
            series->setObjectName(names[c]);
            chart->addSeries(series);
            series->attachAxis(axis_x);
            series->attachAxis(axis_y);
        }
        auto* view = new QChartView(chart, page);
        view->setObjectName("Chart1");
        // Without antialiasing: the graph repaints after every poll.
        // The graph fills the page whatever its size.
        if (!page->layout()) {
            auto* fill = new QVBoxLayout(page);
            fill->setContentsMargins(8, 24, 8, 8);
            fill->addWidget(view);
        } else {
            page->layout()->addWidget(view);
        }
    }
    // The filter graph on the "Filter" page, below its fields.
    if (QWidget* filters = widgets.get<QWidget>("GB_2"); filters && !widgets.get<QChartView>("Chart3")) {
        auto* chart = new QChart();
        chart->legend()->hide();
        chart->setMargins(QMargins(4, 4, 4, 4));
        // Against the time of day, as the weight graph.
        auto* x = new QDateTimeAxis(chart);
        x->setFormat(QStringLiteral("hh:mm:ss"));
        x->setTickCount(4);
        auto* y = new QValueAxis(chart);
        chart->addAxis(x, Qt::AlignBottom);
        chart->addAxis(y, Qt::AlignLeft);
        const char* names[] = {"Serie2A", "Serie2B", "Serie3A", "Serie3B"};
        for (int i = 0; i < 4; ++i) {
            auto* series = new QLineSeries(chart);
            series->setObjectName(names[i]);
            chart->addSeries(series);
            series->attachAxis(x);
            series->attachAxis(y);
        }
        auto* view = new QChartView(chart, filters);
        view->setObjectName("Chart3");
    }
    // The keyboard group of the hardware test page: the touch keys' bars, or
    // where the touch screen was last touched (240 by 128 units).
    QWidget* test = widgets.get<QWidget>("GB_11");
    const bool keys = rules.extra == LiveExtra::TouchKeys, touch = rules.extra == LiveExtra::TouchPoint;
    if (test && (keys || touch) && !widgets.get<QWidget>("GBkey")) {
        auto* group = new QGroupBox(tr("Keyboard"), test);
        group->setObjectName("GBkey");
        group->setGeometry(470, 186, 420, 200);
        QValueAxis* x = nullptr;
        QValueAxis* y = nullptr;
        QChartView* view = make_chart(group, "Chart4", x, y);
        view->setGeometry(8, 26, 404, 166);
        if (touch) {
            x->setRange(0, 240);
            y->setRange(0, 128);
            auto* point = new QScatterSeries(view->chart());
            point->setObjectName("Series1");
            view->chart()->addSeries(point);
            point->attachAxis(x);
            point->attachAxis(y);
        } else {
            auto* bars = new QBarSeries(view->chart());
            bars->setObjectName("Series1");
            // One set per key, so each key's bar keeps its own colour.
            const QColor colours[] = {QColor(0xd0, 0x30, 0x30), QColor(0x30, 0xa0, 0x30), QColor(0x30, 0x60, 0xd0),
                                      QColor(0xe0, 0xa0, 0x20)};
            for (int k = 0; k < 4; ++k) {
                auto* set = new QBarSet(QString::number(k + 1), bars);
                set->setColor(colours[k]);
                bars->append(set);
            }
            view->chart()->addSeries(bars);
            // The four bars stand side by side in one unnamed category.
            view->chart()->removeAxis(x);
            auto* keys_axis = new QBarCategoryAxis(view->chart());
            keys_axis->append(QStringLiteral(" "));
            view->chart()->addAxis(keys_axis, Qt::AlignBottom);
            bars->attachAxis(keys_axis);
            bars->attachAxis(y);
            y->setRange(0, 250);
        }
    }
    build_live_copies(widgets, rules);
    // One walk for all of them: the rooms find them by name from now on.
    widgets.collect(widgets.get("SP2"));
    for (const char* page : {"GB_1", "GB_2", "GB_8", "GB_11", "GB_21"})
        widgets.collect(widgets.get(page));
}

} // namespace qv
