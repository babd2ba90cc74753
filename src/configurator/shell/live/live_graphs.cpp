#include "shell/live/live_panel.h"

#include "model/numbers.h"
#include "shell/kit/page_host.h"
#include "shell/kit/widget_registry.h"

#include <QBarSeries>
#include <QBarSet>
#include <QChart>
#include <QChartView>
#include <QDateTime>
#include <QDateTimeAxis>
#include <QGraphicsItem>
#include <QGraphicsRectItem>
#include <QGraphicsScene>
#include <QGraphicsTextItem>
#include <QLineSeries>
#include <QPen>
#include <QScatterSeries>
#include <QValueAxis>

#include <algorithm>
#include <cmath>

// The live panel's graphs: the weight against time, the filtered and
// unfiltered weight of the filter page, the touch keys' bars and the point
// last touched.

namespace qv {

namespace {

// The axes make new labels when their ticks change; they are looked for
// this often.
constexpr quint64 kAxisLabelsEvery = 16;

template <class T> T* series_named(QChartView* view, const char* name)
{
    for (QAbstractSeries* s : view->chart()->series())
        if (s->objectName() == QLatin1String(name))
            return qobject_cast<T*>(s);
    return nullptr;
}

// A graph repainted at every poll, drawn the same for less. A line one unit
// wide and a cosmetic one give the same pixels without antialiasing, but the
// scene finds the bounds of the first by stroking its outline, for each grid
// line at every repaint. The rounded background is kept as a picture.
void cheap_to_repaint(QChartView* view)
{
    QChart* chart = view->chart();
    for (QAbstractAxis* axis : chart->axes()) {
        QPen grid = axis->gridLinePen();
        if (grid.widthF() == 1.0) {
            grid.setWidthF(0);
            axis->setGridLinePen(grid);
        }
        QPen line = axis->linePen();
        if (line.widthF() == 1.0) {
            line.setWidthF(0);
            axis->setLinePen(line);
        }
    }
    for (QGraphicsItem* item : chart->childItems())
        if (item->type() == QGraphicsRectItem::Type)
            item->setCacheMode(QGraphicsItem::DeviceCoordinateCache);
}

} // namespace

void LivePanel::bind_graphs()
{
    // The pages build the graphs after the panel exists; they are found
    // once, at the first refresh.
    graphs_bound_ = true;
    WidgetRegistry& widgets = host_.widgets();
    if ((chart_ = widgets.get<QChartView>("Chart1"))) {
        series_ = {series_named<QLineSeries>(chart_, "Serie1"), series_named<QLineSeries>(chart_, "Serie2")};
        const auto x = chart_->chart()->axes(Qt::Horizontal);
        const auto y = chart_->chart()->axes(Qt::Vertical);
        axis_x_ = x.isEmpty() ? nullptr : qobject_cast<QDateTimeAxis*>(x.first());
        axis_y_ = y.isEmpty() ? nullptr : qobject_cast<QValueAxis*>(y.first());
        if (!axis_x_ || !axis_y_)
            chart_ = nullptr;
        else
            cheap_to_repaint(chart_);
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
        else
            cheap_to_repaint(filter_chart_);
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

bool LivePanel::plot_weight(qint64 net1)
{
    if (!chart_ || !series_[0])
        return true;
    const double x = double(QDateTime::currentMSecsSinceEpoch());
    double values[2] = {double(net1) / std::pow(10.0, live_.decimals[0]), 0};
    const int channels = two_channel() ? 2 : 1;
    if (channels == 2) {
        const auto net2 = live_.net[1];
        values[1] = net2 ? double(*net2) / std::pow(10.0, live_.decimals[1]) : 0;
    }
    const int decimals = std::clamp(live_.decimals[0], 0, 4);
    if (decimals != axis_decimals_) {
        axis_y_->setLabelFormat(QStringLiteral("%.") + QString::number(decimals) + QStringLiteral("f"));
        axis_decimals_ = decimals;
    }
    // The range only widens. Each change lays the axis and its labels out
    // again, the dearest part of a poll while the weight rises: one change
    // for both channels.
    double lo = axis_started_ ? axis_y_->min() : values[0] - 1;
    double hi = axis_started_ ? axis_y_->max() : values[0] + 1;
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
        lo = std::min(lo, values[c]);
        hi = std::max(hi, values[c]);
    }
    if (!axis_started_ || lo != axis_y_->min() || hi != axis_y_->max())
        axis_y_->setRange(lo, hi);
    axis_started_ = true;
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

bool LivePanel::block_filter_graph()
{
    if (!filter_chart_)
        return true;
    // Beside the filter fields, over the rest of the page as laid out now.
    if (QWidget* page = filter_chart_->parentWidget()) {
        const QWidget* fields = widget(QStringLiteral("GB_Filter"));
        const int left = fields ? fields->geometry().right() + 9 : 360;
        const QRect want(left, 30, std::max(200, page->width() - left - 8), std::max(150, page->height() - 38));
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

int LivePanel::filter_points(int series) const
{
    auto* s = filter_series_[size_t(series)];
    return s ? int(s->count()) : 0;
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

std::optional<QPointF> LivePanel::touch_point() const
{
    if (!touch_point_ || touch_point_->count() == 0)
        return std::nullopt;
    return touch_point_->at(0);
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
        // animation again at every refresh. One given the value it shows
        // would lay the chart out again all the same.
        QBarSet* set = keys_sets_.at(qsizetype(k));
        if (set->count() == 1) {
            if (set->at(0) != bars[k])
                set->replace(0, bars[k]);
        } else {
            set->remove(0, set->count());
            set->append(bars[k]);
        }
    }
}

} // namespace qv
