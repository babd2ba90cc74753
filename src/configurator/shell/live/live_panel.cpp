#include "shell/live/live_panel.h"

#include "model/numbers.h"
#include "weighing/output_test.h"

#include "model/app_log.h"
#include "shell/window/main_window.h"
#include "shell/live/live_widgets.h"
#include "shell/window/status_line.h"
#include "shell/kit/widget_registry.h"

#include <QAbstractButton>
#include <QBarSeries>
#include <QBarSet>
#include <QChart>
#include <QChartView>
#include <QCoreApplication>
#include <QDateTime>
#include <QDateTimeAxis>
#include <QVBoxLayout>
#include <QComboBox>
#include <QGraphicsTextItem>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLineSeries>
#include <QScatterSeries>
#include <QSignalBlocker>
#include <QLocale>
#include <QSlider>
#include <QTime>
#include <QValueAxis>
#include <cmath>

namespace qv {

namespace {

QColor bgr(quint32 v)
{
    return QColor(int(v & 0xFF), int((v >> 8) & 0xFF), int((v >> 16) & 0xFF));
}

// The axes make new labels when their ticks change; they are looked for
// this often.
constexpr quint64 kAxisLabelsEvery = 16;

QString tr(const char* text)
{
    return QCoreApplication::translate("qv", text);
}

template <class T> T* series_named(QChartView* view, const char* name)
{
    for (QAbstractSeries* s : view->chart()->series())
        if (s->objectName() == QLatin1String(name))
            return qobject_cast<T*>(s);
    return nullptr;
}

} // namespace

LivePanel::LivePanel(TForm1& form, ConfiguratorState& state)
    : form_(form), state_(state)
{
}

void LivePanel::bind_graphs()
{
    // The pages build the graphs after the panel exists; they are found
    // once, at the first refresh.
    graphs_bound_ = true;
    WidgetRegistry& widgets = form_.widgets();
    if ((chart_ = widgets.get<QChartView>("Chart1"))) {
        series_ = {series_named<QLineSeries>(chart_, "Serie1"), series_named<QLineSeries>(chart_, "Serie2")};
        const auto x = chart_->chart()->axes(Qt::Horizontal);
        const auto y = chart_->chart()->axes(Qt::Vertical);
        axis_x_ = x.isEmpty() ? nullptr : qobject_cast<QDateTimeAxis*>(x.first());
        axis_y_ = y.isEmpty() ? nullptr : qobject_cast<QValueAxis*>(y.first());
        if (!axis_x_ || !axis_y_)
            chart_ = nullptr;
    }
    if ((filter_chart_ = widgets.get<QChartView>("Chart3"))) {
        const char* names[] = {"Serie2A", "Serie2B", "Serie3A", "Serie3B"};
        for (int i = 0; i < 4; ++i)
            filter_series_[size_t(i)] = series_named<QLineSeries>(filter_chart_, names[i]);
        const auto x = filter_chart_->chart()->axes(Qt::Horizontal);
        const auto y = filter_chart_->chart()->axes(Qt::Vertical);
        filter_x_ = x.isEmpty() ? nullptr : qobject_cast<QDateTimeAxis*>(x.first());
        filter_y_ = y.isEmpty() ? nullptr : qobject_cast<QValueAxis*>(y.first());
        if (!filter_x_ || !filter_y_ || std::count(filter_series_.begin(), filter_series_.end(), nullptr))
            filter_chart_ = nullptr;
        // Today's time from the start, not midnight of 1970.
        if (filter_chart_) {
            filter_time_lo_ = double(QDateTime::currentMSecsSinceEpoch());
            filter_time_hi_ = filter_time_lo_ + 10000;
            filter_x_->setRange(QDateTime::fromMSecsSinceEpoch(qint64(filter_time_lo_)),
                                QDateTime::fromMSecsSinceEpoch(qint64(filter_time_hi_)));
        }
    }
    if (rules().extra == LiveExtra::TouchPoint)
        if ((touch_chart_ = widgets.get<QChartView>("Chart4")))
            touch_point_ = series_named<QScatterSeries>(touch_chart_, "Series1");
    if (rules().extra == LiveExtra::TouchKeys && (keys_chart_ = widgets.get<QChartView>("Chart4")))
        for (QAbstractSeries* s : keys_chart_->chart()->series())
            if (auto* bars = qobject_cast<QBarSeries*>(s))
                keys_sets_ = bars->barSets();
}

int LivePanel::filter_points(int series) const
{
    auto* s = filter_series_[size_t(series)];
    return s ? int(s->count()) : 0;
}

QString LivePanel::edit_text(const char* name)
{
    QWidget* w = widget(QString::fromLatin1(name));
    if (auto* e = qobject_cast<QLineEdit*>(w))
        return e->text();
    if (auto* l = qobject_cast<QLabel*>(w))
        return l->text();
    return {};
}

void LivePanel::analog_estimate(qint64 net1)
{
    auto* fs = qobject_cast<QLineEdit*>(widget(QStringLiteral("EanaFS")));
    if (!fs)
        return;
    const LivePanelRules& r = rules();
    AnalogInputs in;
    in.full_scale_edit = fs->text();
    in.zero_edit = edit_text("Eanazero");
    in.net1 = net1;
    in.test_active = form_.analog_test_active;
    const bool on_test_page = form_.current_page == 11;
    if (auto* track = qobject_cast<QSlider*>(widget(on_test_page ? QStringLiteral("TBAnalogtest") : QStringLiteral("TBAnalog"))))
        in.test_position = track->value();
    if (auto* mode = qobject_cast<QComboBox*>(widget(QStringLiteral("CBanalog"))))
        in.output_mode = mode->currentIndex();
    if (auto* range = qobject_cast<QComboBox*>(widget(QStringLiteral("CBRange"))))
        in.range = std::max(0, range->currentIndex());
    in.mirrors_positive_bipolar = r.analog_mirrors_positive_bipolar;
    in.within_full_scale = state_.profile().analog_within_full_scale(state_.model_prefix, state_.versione.program_number);
    if (r.analog_sums_channels && two_channel()) {
        in.sums_channels = true;
        in.net2 = live_.net[1].value_or(0);
        in.decimals1 = live_.decimals[0];
        in.decimals2 = live_.decimals[1];
        in.decimals_total = live_.decimals[size_t(std::clamp(state_.canale_totale, 0, 1))];
    }
    const auto est = qv::analog_estimate(in);
    if (!est) {
        scrivi_log(QString::fromLatin1(r.analog_error) + in.full_scale_edit + ')');
        return;
    }
    set_text("lbanalog1", est->text());
    set_text("lbanalog2", est->text());
    if (r.analog_on_test_page)
        set_text("lbanalog", est->text());
}

bool LivePanel::block_filter_graph()
{
    if (!filter_chart_)
        return true;
    // Beside the filter fields, over the rest of the page as laid out now.
    if (QWidget* page = filter_chart_->parentWidget()) {
        const QRect want(360, 30, std::max(200, page->width() - 368), std::max(150, page->height() - 38));
        if (filter_chart_->geometry() != want)
            filter_chart_->setGeometry(want);
    }
    const LivePanelRules& r = rules();
    const bool two = two_channel();
    const char* sig1[] = {two ? "e_sig1A" : "e_sig1", "e_sig1B"};
    const char* pes1[] = {two ? "Epeso1a_A" : "Epeso1a", "Epeso1a_B"};
    const char* sig2[] = {two ? "e_sig2A" : "e_sig2", "e_sig2B"};
    const char* zero[] = {two ? "EzeroA" : "Ezero", "EzeroB"};
    struct Weight {
        double raw = 0, filtered = 0, point2_signal = 0;
    };
    std::array<std::optional<Weight>, 2> weights;
    for (int ch = 0; ch < (two ? 2 : 1); ++ch) {
        // Weight per converter point, from the first calibration point once known.
        if (factor_[size_t(ch)] == 0) {
            const double s1 = real_or_zero(edit_text(sig1[ch]));
            if (s1 != 0)
                factor_[size_t(ch)] = real_or_zero(edit_text(pes1[ch])) / s1;
        }
        if (factor_[size_t(ch)] == 0 || !std::isfinite(factor_[size_t(ch)])) {
            factor_[size_t(ch)] = 0;
            continue;
        }
        const auto points = live_.points[size_t(ch)];
        const auto converted = live_.converted[size_t(ch)];
        const QString zero_text = edit_text(zero[ch]);
        std::optional<double> zero_read;
        if (!r.filter_zero_in_counts)
            zero_read = parse_real(zero_text);
        else if (const auto counts = parse_integer(zero_text))
            zero_read = double(*counts);
        if (!points || !converted || !zero_read)
            return false;
        double zero_edit = *zero_read;
        if (!two)
            zero_edit += real_or_zero(edit_text("epretare"));
        const double scale = std::pow(10.0, live_.decimals[size_t(ch)]);
        weights[size_t(ch)] = Weight {(double(*points) - zero_edit) / factor_[size_t(ch)] / scale,
                                      (double(*converted) - zero_edit) / factor_[size_t(ch)] / scale,
                                      real_or_zero(edit_text(sig2[ch]))};
    }
    // What each pair of series plots: per channel, or one pair for the sum.
    std::array<std::optional<Weight>, 2> plotted = weights;
    if (two && r.filter_sums_channels) {
        if (!weights[0] || !weights[1])
            return true;
        plotted = {Weight {weights[0]->raw + weights[1]->raw, weights[0]->filtered + weights[1]->filtered,
                           weights[0]->point2_signal + weights[1]->point2_signal},
                   std::nullopt};
    }
    const double now = double(QDateTime::currentMSecsSinceEpoch());
    double tested = 0;
    bool have_value = false;
    for (std::size_t pair = 0; pair < 2; ++pair) {
        if (!plotted[pair])
            continue;
        const double raw = plotted[pair]->raw;
        double filtered = plotted[pair]->filtered;
        const bool point2 = plotted[pair]->point2_signal != 0;
        QLineSeries* fseries = filter_series_[2 * pair];
        QLineSeries* rseries = filter_series_[2 * pair + 1];
        if (rseries->count() > 300)
            rseries->remove(0);
        if ((fseries->count() > 300 || point2) && fseries->count() > 0)
            fseries->remove(0);
        rseries->append(now, raw);
        if (point2)
            filtered = raw;
        else
            fseries->append(now, filtered);
        tested = have_value ? std::max(tested, filtered) : filtered;
        have_value = true;
    }
    if (!have_value)
        return true;
    // The time axis moves in steps, as the weight graph's does.
    double first = now;
    for (QLineSeries* s : filter_series_)
        if (s->count() > 0)
            first = std::min(first, s->at(0).x());
    if (now > filter_time_hi_ || first < filter_time_lo_) {
        filter_time_lo_ = first;
        filter_time_hi_ = now + 10000;
        filter_x_->setRange(QDateTime::fromMSecsSinceEpoch(qint64(filter_time_lo_)),
                            QDateTime::fromMSecsSinceEpoch(qint64(filter_time_hi_)));
    } else if (first - filter_time_lo_ > 5000) {
        filter_time_lo_ = first;
        filter_x_->setMin(QDateTime::fromMSecsSinceEpoch(qint64(filter_time_lo_)));
    }
    // The axis widens to the value, and never shows less than a sliver of the
    // full scale (two channels: the larger one).
    double full_scale = std::abs(real_or_zero(edit_text(two ? "efsA" : "efs")));
    if (two)
        full_scale = std::max(full_scale, std::abs(real_or_zero(edit_text("efsB"))));
    const double min_span = r.filter_min_span * full_scale;
    const double pad = r.filter_pad * full_scale;
    if (tested > filter_y_->max() || tested < filter_y_->min())
        filter_y_->setRange(std::min(tested, filter_y_->min()), std::max(tested, filter_y_->max()));
    if (r.filter_min_span > 0 && filter_y_->max() - filter_y_->min() < min_span && full_scale > 0)
        filter_y_->setRange(filter_y_->min() - pad, filter_y_->min() + pad);
    return true;
}

std::optional<QPointF> LivePanel::touch_point() const
{
    if (!touch_point_ || touch_point_->count() == 0)
        return std::nullopt;
    return touch_point_->at(0);
}

void LivePanel::block_touch_point()
{
    if (!touch_point_)
        return;
    const auto x = live_.touch_x;
    const auto y = live_.touch_y;
    // 255 means the screen is not touched.
    if (!x || !y || *x >= 255 || *y >= 255)
        return;
    touch_point_->clear();
    touch_point_->append(double(*x), 128.0 - double(*y));
}

void LivePanel::block_touch_keys()
{
    const int first = rules().codes.touch_keys;
    if (keys_sets_.size() != 4 || first < 0)
        return;
    std::array<int, 4> readings {};
    for (int k = 0; k < 4; ++k)
        readings[size_t(k)] = int(live_.touch_keys[size_t(k)].value_or(0));
    const auto bars = keys_.update(readings);
    for (std::size_t k = 0; k < 4; ++k) {
        // Replaced in place: a bar taken out and put back would start its
        // animation again at every refresh.
        QBarSet* set = keys_sets_.at(qsizetype(k));
        if (set->count() == 1)
            set->replace(0, bars[k]);
        else {
            set->remove(0, set->count());
            set->append(bars[k]);
        }
    }
}


bool LivePanel::two_channel() const
{
    return state_.profile().two_channel(state_.model_prefix, state_.versione.program_number);
}

const LivePanelRules& LivePanel::rules() const
{
    return state_.profile().live;
}

void LivePanel::set_text(const char* name, const QString& text)
{
    QWidget* w = widget(QString::fromLatin1(name));
    if (auto* l = qobject_cast<QLabel*>(w)) {
        if (l->text() != text)
            l->setText(text);
    } else if (auto* e = qobject_cast<QLineEdit*>(w)) {
        if (e->text() != text)
            e->setText(text);
    }
}

QWidget* LivePanel::widget(const QString& name)
{
    return form_.widgets().get(name);
}

void LivePanel::set_lamp(const char* name, bool lit)
{
    auto* l = qobject_cast<QLabel*>(widget(QString::fromLatin1(name)));
    // Style sheets are parsed when set: only a change is applied.
    if (!l || (l->property("lit").isValid() && l->property("lit").toBool() == lit))
        return;
    const QColor on = bgr(quint32(rules().lamp_on));
    const QColor off = bgr(quint32(rules().lamp_off));
    l->setStyleSheet(QStringLiteral("QLabel { background: %1; color: %2; border-radius: 3px; font-weight: bold; }")
                         .arg((lit ? on : off).name(), lit ? QStringLiteral("white") : QStringLiteral("#5a6470")));
    l->setProperty("lit", lit);
}

void LivePanel::set_led(const QString& name, bool lit)
{
    auto* w = widget(name);
    if (!w || (w->property("lit").isValid() && w->property("lit").toBool() == lit))
        return;
    w->setStyleSheet(led_style(lit));
    w->setProperty("lit", lit);
}

void LivePanel::set_switch(const char* name, bool on)
{
    // Showing the instrument's output state is no forcing: the switch's own
    // handlers must not send it back.
    QWidget* w = widget(QString::fromLatin1(name));
    const QSignalBlocker quiet(w);
    if (auto* b = qobject_cast<QAbstractButton*>(w)) {
        if (b->isChecked() != on)
            b->setChecked(on);
    } else if (auto* s = qobject_cast<QSlider*>(w)) {
        if ((s->value() != s->minimum()) != on)
            s->setValue(on ? s->maximum() : s->minimum());
    }
}

std::optional<QString> LivePanel::full_scale_text(int channel)
{
    // The full-scale edit of the channel, shown in the channel's number
    // format; empty while the window has no such edit.
    auto* edit = qobject_cast<QLineEdit*>(widget(channel == 1 ? QStringLiteral("efsB") : QStringLiteral("efsA")));
    if (channel == 0 && (!edit || !two_channel()))
        edit = qobject_cast<QLineEdit*>(widget(QStringLiteral("efs")));
    if (!edit)
        return QString();
    const auto parsed = parse_real(edit->text());
    if (!parsed)
        return std::nullopt;
    const double fs = *parsed;
    const int d = std::clamp(live_.decimals[size_t(channel)], 0, 6);
    return QLocale::c().toString(fs, 'f', d);
}

void LivePanel::cache_axis_labels()
{
    // Each new point repaints the plot and with it the axis labels beside it;
    // laying out their text again every time costs more than the line. Kept
    // as pictures they are redrawn only when their text changes. The axes
    // make new labels when their ticks change, so look for new ones.
    if (refreshes_ % kAxisLabelsEvery != 1)
        return;
    for (QGraphicsItem* item : chart_->scene()->items())
        if (item->type() == QGraphicsTextItem::Type && item->cacheMode() == QGraphicsItem::NoCache)
            item->setCacheMode(QGraphicsItem::DeviceCoordinateCache);
}

int LivePanel::weight_points(int channel) const
{
    return series_[size_t(channel)] ? int(series_[size_t(channel)]->count()) : 0;
}

void LivePanel::update_live_panel(const LiveData& live, qint64 now_ms)
{
    if (!graphs_bound_)
        bind_graphs();
    live_ = live;
    ++refreshes_;
    if (!block_display_and_labels(now_ms))
        scrivi_log(QStringLiteral("Errore: Aggiornamento Pannello varie (valore non numerico)"));
    if (!block_lamps_and_graph())
        scrivi_log(QStringLiteral("Errore: Aggiornamento Variabili peso (valore non numerico)"));
    if (!block_filter_graph())
        scrivi_log(QStringLiteral("Errore: Aggiornamento grafico filtro (valore non numerico)"));
    switch (rules().extra) {
    case LiveExtra::TouchKeys: block_touch_keys(); break;
    case LiveExtra::TouchPoint: block_touch_point(); break;
    case LiveExtra::BalancingStart: enable_balancing(); break;
    }
}

void LivePanel::show_offline()
{
    for (const char* lamp : {"Pan_NET", "Pan_min", "Pan_stabile", "Pan_czero", "Pan_NETA", "Pan_minA", "Pan_stabileA",
                             "Pan_NETB", "Pan_minB", "Pan_stabileB"})
        set_lamp(lamp, false);
    set_leds(0);
    for (const char* weight : {"LbPeso", "LbPesoA", "LbPesoB", "LbPesoT"})
        set_text(weight, QStringLiteral("------"));
    set_text("lb_range", QString());
    // Balancing needs an instrument that answers; the next "Ready" allows it again.
    if (QWidget* start = widget(QStringLiteral("BtStart")))
        start->setEnabled(false);
}

void LivePanel::enable_balancing()
{
    // Balancing may start once the link has nothing to report ("Ready"); the
    // status line was set for this very answer just before the refresh.
    if (form_.SB1->text(0) != QStringLiteral("Status:") + tr("Ready"))
        return;
    if (QWidget* start = widget(QStringLiteral("BtStart")); start && !start->isEnabled())
        start->setEnabled(true);
}

void LivePanel::set_leds(int io)
{
    // io: the in/out entry where the build has one, else the status word's high byte.
    const IoLeds& n = rules().io;
    auto input = [&](int i) { return (io & (n.first_input << i)) != 0; };
    auto output = [&](int i) { return (io & (n.first_output << i)) != 0; };
    for (int i = 0; i < n.inputs; ++i) {
        const bool on = input(i);
        set_led(QStringLiteral("Led_in%1A").arg(i + 1), on);
        set_led(QStringLiteral("Led_in%1B").arg(i + 1), on);
        set_led(QStringLiteral("LED%1").arg(i + 1), on);
    }
    for (int i = 0; i < n.outputs; ++i) {
        const bool on = output(i);
        set_led(QStringLiteral("Led_out%1A").arg(i + 1), on);
        set_led(QStringLiteral("Led_out%1B").arg(i + 1), on);
        if (!n.outputs_as_switches)
            set_led(QStringLiteral("LEDO%1").arg(i + 1), on);
        else if (form_.output_test().settled()) // a poll from before the last mask would flip a switch back
            set_switch(i == 0 ? "SLOut1" : "SLOut2", on);
    }
}

bool LivePanel::set_info_labels()
{
    const LivePanelRules& r = rules();
    const bool two = two_channel();
    const QString firmware = tr("Firmware") + QStringLiteral(": ") + state_.model_label;
    set_text("lbFirm1", firmware);
    set_text("lbFirm2", firmware);
    if (auto* hw = qobject_cast<QComboBox*>(widget(QStringLiteral("cbhardware")))) {
        const QString fieldbus = tr("Fieldbus") + QStringLiteral(": ") + hw->currentText();
        set_text("Lbfieldbus1", fieldbus);
        set_text("Lbfieldbus2", fieldbus);
    }
    const auto fs1 = full_scale_text(0);
    const auto fs2 = two ? full_scale_text(1) : std::optional<QString>(QString());
    if (!fs1 || !fs2)
        return false;
    // Without a full-scale edit on the window there is nothing to show.
    const bool show_fs = !fs1->isEmpty() && !(two && fs2->isEmpty());
    if (show_fs && r.full_scale_per_channel) {
        const QString t1 = tr("Full Scale") + (two ? QStringLiteral(" ch 1: ") : QStringLiteral(": ")) + *fs1;
        set_text("lbFS1A", t1);
        set_text("lbFS2A", t1);
        if (two) {
            const QString t2 = tr("Full Scale") + QStringLiteral(" ch 2: ") + *fs2;
            set_text("lbFS1B", t2);
            set_text("lbFS2B", t2);
        }
    } else if (show_fs) {
        QString t = tr("Full Scale") + QStringLiteral(": ") + *fs1;
        if (two)
            t += QStringLiteral("   2: ") + *fs2;
        set_text("lbFS1", t);
        set_text("lbFS2", t);
    }
    // Without them here, points, signal and supply belong to a view of their own.
    if (!r.points_and_signal)
        return true;

    // Points and signal of each channel, with the copies on the calibration,
    // factory and hardware test pages.
    struct Copy {
        const char* name;
        bool per_channel_page; // on a tab of the two-channel calibration page
    };
    struct Texts {
        Copy points[4];
        Copy signal[4];
    };
    const Texts names[2] = {
        {{{"lbpointsA", false}, {"lbpuntiA", false}, {"Epunti", false}, {"epuntiA", true}},
         {{r.signal_label[0], false}, {"lbsegnaleA", false}, {"esignal", false}, {"esignalA", true}}},
        {{{"lbpointsB", false}, {"lbpuntiB", false}, {"epuntiB", true}, {"lbtestpunti2", false}},
         {{r.signal_label[1], false}, {"lbsegnaleB", false}, {"esignalB", true}, {"lbtestsegnale2", false}}}};
    const Copy test_page[2] = {{"lbtestpunti1", false}, {"lbtestsegnale1", false}};
    bool ok = true;
    for (int c = 0; c < (two ? 2 : 1); ++c) {
        // Some builds leave the two-channel page's copies to two-channel models.
        auto wanted = [&](const Copy& k) { return !k.per_channel_page || two || r.single_channel_copies; };
        const auto points = live_.points[size_t(c)];
        if (!points) {
            ok = false;
            continue;
        }
        const QString count = QString::number(*points);
        for (const Copy& k : names[c].points)
            if (wanted(k))
                set_text(k.name, count);
        if (c == 0)
            set_text(test_page[0].name, count);
        const auto zero = live_.zero[size_t(c)];
        const auto fs = live_.fs[size_t(c)];
        if (!zero || !fs)
            continue;
        if (const auto signal = signal_mvv_10000(*points, *zero, *fs)) {
            const QString text = QLocale::c().toString(double(*signal) / 10000.0, 'f', 4);
            for (const Copy& k : names[c].signal)
                if (wanted(k))
                    set_text(k.name, text);
            if (c == 0)
                set_text(test_page[1].name, text);
        }
    }
    if (const auto supply = live_.supply) {
        const bool tenths = state_.profile().supply_in_tenths(state_.model_prefix);
        const QString text = tenths ? QLocale::c().toString(double(*supply) / 10.0, 'f', 1) + QStringLiteral(" V")
                                    : QString::number(*supply) + QStringLiteral(" V");
        set_text("lbSupply", text);
        set_text("esupply", text);
        set_text("lbtestsupply", text);
    }
    return ok;
}

bool LivePanel::block_display_and_labels(qint64 now_ms)
{
    const LivePanelRules& r = rules();
    const LiveCodes& codes = r.codes;
    const auto status1 = live_.status[0];
    const auto net1 = live_.net[0];
    if (!status1 || !net1)
        return false;

    // LEDs of inputs and outputs.
    if (codes.inout >= 0) {
        if (const auto inout = live_.inout)
            set_leds(int(*inout));
    } else {
        set_leds(int(*status1 >> 8) & 0xFF);
    }

    // The weight display.
    const int d1 = live_.decimals[0];
    if (r.weight_panel == WeightPanel::NetOnly) {
        // The multi-cell instrument's status bits give no texts: always the net weight.
        const int d = std::clamp(d1, 0, 6);
        set_text("LbPeso", QLocale::c().toString(double(*net1) / std::pow(10.0, d), 'f', d));
    } else if (two_channel()) {
        const auto status2 = live_.status[1];
        const auto net2 = live_.net[1];
        set_text("LbPesoA", displays_[0].text(int(*status1), *net1, d1, now_ms));
        if (status2 && net2)
            set_text("LbPesoB", displays_[1].text(int(*status2), *net2, live_.decimals[1], now_ms));
        form_.LbPeso->setText(displays_[0].text(int(*status1), *net1, d1, now_ms));
        if (r.weight_panel == WeightPanel::ChannelRowsAndTotal && status2 && net2) {
            // The sum of both channels, unless either cannot show a weight.
            const bool fault = ((*status1 | *status2) & 0x70) != 0;
            const int d2 = live_.decimals[1];
            const int dt = live_.decimals[size_t(std::clamp(state_.canale_totale, 0, 1))];
            set_text("LbPesoT", fault ? QStringLiteral("-----")
                                      : QLocale::c().toString(double(*net1) / std::pow(10.0, d1) +
                                                                  double(*net2) / std::pow(10.0, d2),
                                                              'f', dt));
        }
    } else {
        form_.LbPeso->setText(displays_[0].text(int(*status1), *net1, d1, now_ms));
    }

    const bool labels = set_info_labels();
    analog_estimate(*net1);
    if (form_.cells_refresh)
        form_.cells_refresh(live_);
    return labels;
}

bool LivePanel::block_lamps_and_graph()
{
    const auto status1 = live_.status[0];
    const auto net1 = live_.net[0];
    if (!status1 || !net1)
        return false;
    const int s = int(*status1);
    const bool two = two_channel();
    if (QWidget* single = widget(QStringLiteral("Pan_lamps")); single && single->isHidden() == !two)
        single->setVisible(!two);
    if (QWidget* pair = widget(QStringLiteral("Pan_lampsAB")); pair && pair->isHidden() == two)
        pair->setVisible(two);
    if (two) {
        const int s2 = int(live_.status[1].value_or(0));
        set_lamp("Pan_NETA", s & 0x08);
        set_lamp("Pan_minA", s & 0x04);
        set_lamp("Pan_stabileA", s & 0x02);
        set_lamp("Pan_NETB", s2 & 0x08);
        set_lamp("Pan_minB", s2 & 0x04);
        set_lamp("Pan_stabileB", s2 & 0x02);
    } else {
        set_lamp("Pan_NET", s & 0x08);
        set_lamp("Pan_min", s & 0x04);
        set_lamp("Pan_stabile", s & 0x02);
        set_lamp("Pan_czero", s & 0x01);
        // The range of a multi-range scale, bits 12..13.
        if (rules().shows_scale_range) {
            const int range = (s >> 12) & 3;
            set_text("lb_range", range ? QStringLiteral("C%1").arg(range) : QString());
        }
    }

    if (!chart_ || !series_[0])
        return true;
    const double x = double(QDateTime::currentMSecsSinceEpoch());
    double values[2] = {double(*net1) / std::pow(10.0, live_.decimals[0]), 0};
    const int channels = two_channel() ? 2 : 1;
    if (channels == 2) {
        const auto net2 = live_.net[1];
        values[1] = net2 ? double(*net2) / std::pow(10.0, live_.decimals[1]) : 0;
    }
    const QString format = QStringLiteral("%.") + QString::number(std::clamp(live_.decimals[0], 0, 4)) + QStringLiteral("f");
    if (axis_y_->labelFormat() != format)
        axis_y_->setLabelFormat(format);
    for (int c = 0; c < channels; ++c) {
        // At most 301 points: one more than 300 goes before the new one comes.
        // Dropping and adding as one replacement lays the line out once, not twice.
        QList<QPointF>& shown = weight_shown_[size_t(c)];
        shown.append(QPointF(x, values[c]));
        if (shown.size() > 301) {
            shown.removeFirst();
            series_[c]->replace(shown);
        } else {
            series_[c]->append(shown.last());
        }
        // The range only widens.
        if (!axis_started_) {
            axis_y_->setRange(values[c] - 1, values[c] + 1);
            axis_started_ = true;
        }
        if (values[c] > axis_y_->max())
            axis_y_->setMax(values[c]);
        if (values[c] < axis_y_->min())
            axis_y_->setMin(values[c]);
    }
    cache_axis_labels();
    // The time axis moves in steps: relaying out its labels on every poll
    // would cost more than drawing the points. Its range is kept here as
    // numbers, since reading it back converts through the local time zone.
    const double first = weight_shown_[0].first().x();
    if (x > time_hi_ || first < time_lo_) {
        time_lo_ = first;
        time_hi_ = x + 10000;
        axis_x_->setRange(QDateTime::fromMSecsSinceEpoch(qint64(time_lo_)), QDateTime::fromMSecsSinceEpoch(qint64(time_hi_)));
    } else if (first - time_lo_ > 5000) {
        time_lo_ = first;
        axis_x_->setMin(QDateTime::fromMSecsSinceEpoch(qint64(time_lo_)));
    }
    return true;
}

void LivePanel::clear_graphs()
{
    if (!graphs_bound_)
        bind_graphs();
    for (std::size_t c = 0; c < series_.size(); ++c) {
        weight_shown_[c].clear();
        if (series_[c])
            series_[c]->clear();
    }
    for (QLineSeries* s : filter_series_)
        if (s)
            s->clear();
}

} // namespace qv
