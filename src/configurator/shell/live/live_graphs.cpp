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
#include <QTextDocument>
#include <QValueAxis>

#include <algorithm>
#include <cmath>

// The live panel's graphs: the weight against time, the filtered and
// unfiltered weight of the filter page, the touch keys' bars and the point
// last touched.

namespace qv {

namespace {
// Calls back when the widget it watches is shown.
class OnShow : public QObject {
public:
    explicit OnShow(std::function<void()> shown) : shown_(std::move(shown)) {}
    bool eventFilter(QObject*, QEvent* e) override
    {
        if (e->type() == QEvent::Show)
            shown_();
        return false;
    }

private:
    std::function<void()> shown_;
};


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

// Labels kept as pictures (cache_axis_labels) are not always drawn again when
// Qt gives them a new text or place: they are told to.
void refresh_cached_labels(QChart* chart)
{
    if (!chart->scene())
        return;
    for (QGraphicsItem* item : chart->scene()->items())
        if (item->type() == QGraphicsTextItem::Type && item->cacheMode() != QGraphicsItem::NoCache)
            item->update();
}

} // namespace

// The weight axis's labels as plain text. Qt lays out every label of an
// axis again as rich text at each change of its range, which the weight
// does at every poll while it rises: the dearest part of the graph. The
// series follow a hidden axis that nobody lays out; a second one, fixed,
// draws the grid, the ticks and the line, and keeps the labels' room with
// invisible labels of the same width; the labels shown are placed where
// Qt would place them.
class WeightAxisLabels : public QObject {
public:
    WeightAxisLabels(QChart* chart, QValueAxis* axis) : QObject(chart), chart_(chart), axis_(axis)
    {
        const QList<QAbstractSeries*> attached = [&] {
            QList<QAbstractSeries*> list;
            for (QAbstractSeries* s : chart->series())
                if (s->attachedAxes().contains(axis))
                    list.append(s);
            return list;
        }();
        frame_ = new QValueAxis(chart);
        frame_->setTickCount(axis->tickCount());
        frame_->setGridLinePen(axis->gridLinePen());
        frame_->setLinePen(axis->linePen());
        frame_->setLabelsFont(axis->labelsFont());
        frame_->setLabelsBrush(QBrush(Qt::transparent));
        frame_->setMinorTickCount(axis->minorTickCount());
        frame_->setMinorGridLinePen(axis->minorGridLinePen());
        frame_->setShadesVisible(axis->shadesVisible());
        // Put back hidden: an axis Qt has never placed is not laid out again
        // at each change of its range.
        chart->removeAxis(axis);
        axis->setVisible(false);
        chart->addAxis(axis, Qt::AlignLeft);
        for (QAbstractSeries* s : attached)
            s->attachAxis(axis);
        chart->addAxis(frame_, Qt::AlignLeft);
        for (int i = 0; i < axis->tickCount(); ++i) {
            auto* label = new QGraphicsTextItem(chart);
            label->document()->setDocumentMargin(0.5); // as Qt's labels
            label->setFont(axis->labelsFont());
            label->setDefaultTextColor(axis->labelsBrush().color());
            label->setCacheMode(QGraphicsItem::DeviceCoordinateCache);
            label->setZValue(10);
            labels_.append(label);
        }
        connect(chart, &QChart::plotAreaChanged, this, [this] {
            place();
            refresh_cached_labels(chart_);
        });
    }

    // The texts for the axis's range now, as Qt formats them.
    void update()
    {
        const double lo = axis_->min(), hi = axis_->max();
        const QByteArray format = axis_->labelFormat().toLatin1();
        const int n = int(labels_.size());
        qreal widest = 0;
        int widest_at = 0;
        for (int i = 0; i < n; ++i) {
            const QString text = hi > lo ? QString::asprintf(format.constData(), lo + (i * (hi - lo) / (n - 1))) : QString();
            QGraphicsTextItem* label = labels_.at(i);
            if (label->toPlainText() != text)
                label->setPlainText(text);
            const qreal w = label->boundingRect().width();
            if (w > widest) {
                widest = w;
                widest_at = i;
            }
        }
        if (widest != room_) {
            // The frame's labels print the widest text with one digit its own,
            // the same for every label of a range narrower than one.
            room_ = widest;
            const QString text = labels_.at(widest_at)->toPlainText();
            qsizetype digit = text.size() - 1;
            while (digit > 0 && !text.at(digit).isDigit())
                --digit;
            QString escaped = text.left(digit).replace(QLatin1Char('%'), QLatin1String("%%")) + QLatin1String("%.0f") +
                              text.mid(digit + 1).replace(QLatin1Char('%'), QLatin1String("%%"));
            const double d = text.isEmpty() ? 0 : text.at(digit).digitValue();
            frame_->setLabelFormat(escaped);
            frame_->setRange(d, d + 0.4);
        }
        place();
    }

private:
    // Where Qt puts a left axis's labels: right-aligned against its ticks,
    // centred on them, rounded to whole pixels, none over the one below.
    void place()
    {
        const QRectF plot = chart_->plotArea();
        const int n = int(labels_.size());
        if (plot.isEmpty() || n < 2)
            return;
        const qreal width = room_ + 4 + 2; // the axis's room: labels, padding, tolerance
        const qreal right = int(plot.left() - width) + int(width);
        qreal top = plot.bottom() + 1e9;
        for (int i = 0; i < n; ++i) {
            QGraphicsTextItem* label = labels_.at(i);
            const QRectF r = label->boundingRect();
            const qreal y = qreal(i) * -(plot.height() / (qreal(n) - 1.0)) + plot.bottom();
            const QPoint pos = QPointF(right - r.width() - 4, y - r.center().y()).toPoint();
            if (label->pos() != pos)
                label->setPos(pos);
            const bool shown = !label->toPlainText().isEmpty() && pos.y() + r.height() <= top;
            label->setVisible(shown);
            if (shown)
                top = pos.y();
        }
    }

    QChart* chart_;
    QValueAxis* axis_;
    QValueAxis* frame_ = nullptr;
    QList<QGraphicsTextItem*> labels_;
    qreal room_ = -1;
};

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
        else {
            cheap_to_repaint(chart_);
            weight_labels_ = new WeightAxisLabels(chart_->chart(), axis_y_);
            chart_watch_ = std::make_unique<OnShow>([this] { catch_up_weight(); });
            chart_->installEventFilter(chart_watch_.get());
        }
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
    weight_behind_ = false;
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
    bool relabel = false;
    if (decimals != axis_decimals_) {
        axis_y_->setLabelFormat(QStringLiteral("%.") + QString::number(decimals) + QStringLiteral("f"));
        axis_decimals_ = decimals;
        relabel = true;
    }
    // The range only widens. Each change lays the axis and its labels out
    // again, the dearest part of a poll while the weight rises: one change
    // for both channels.
    double lo = axis_started_ ? weight_lo_ : values[0] - 1;
    double hi = axis_started_ ? weight_hi_ : values[0] + 1;
    bool dropped[2] = {false, false};
    for (int c = 0; c < channels; ++c) {
        // At most 301 points: one more than 300 goes before the new one comes.
        QList<QPointF>& shown = weight_shown_[size_t(c)];
        shown.append(QPointF(x, values[c]));
        if (shown.size() > 301) {
            shown.removeFirst();
            dropped[c] = true;
        }
        lo = std::min(lo, values[c]);
        hi = std::max(hi, values[c]);
    }
    weight_lo_ = lo;
    weight_hi_ = hi;
    axis_started_ = true;
    // Out of sight the graph only keeps its points (laying out a line of 300
    // points nobody sees was the dearest part of a poll on the other pages);
    // it takes them all when it is shown.
    if (!chart_->isVisible()) {
        weight_behind_ = true;
        return true;
    }
    for (int c = 0; c < channels; ++c) {
        // Dropping and adding as one replacement lays the line out once, not twice.
        if (weight_behind_ || dropped[c])
            series_[c]->replace(weight_shown_[size_t(c)]);
        else
            series_[c]->append(weight_shown_[size_t(c)].last());
    }
    weight_behind_ = false;
    show_weight_range(relabel);
    return true;
}

void LivePanel::catch_up_weight()
{
    if (!weight_behind_ || !chart_ || weight_shown_[0].isEmpty())
        return;
    const int channels = two_channel() ? 2 : 1;
    for (int c = 0; c < channels; ++c)
        if (series_[size_t(c)])
            series_[size_t(c)]->replace(weight_shown_[size_t(c)]);
    weight_behind_ = false;
    show_weight_range(true);
}

void LivePanel::show_weight_range(bool relabel)
{
    if (weight_lo_ != axis_y_->min() || weight_hi_ != axis_y_->max()) {
        axis_y_->setRange(weight_lo_, weight_hi_);
        relabel = true;
    }
    if (relabel)
        weight_labels_->update();
    cache_axis_labels();
    // The time axis moves in steps: relaying out its labels on every poll
    // would cost more than drawing the points. Its range is kept here as
    // numbers, since reading it back converts through the local time zone.
    const double first = weight_shown_[0].first().x();
    const double x = weight_shown_[0].last().x();
    if (x > time_hi_ || first < time_lo_) {
        time_lo_ = first;
        time_hi_ = x + 10000;
        axis_x_->setRange(QDateTime::fromMSecsSinceEpoch(qint64(time_lo_)), QDateTime::fromMSecsSinceEpoch(qint64(time_hi_)));
        refresh_cached_labels(chart_->chart());
    } else if (first - time_lo_ > 5000) {
        time_lo_ = first;
        axis_x_->setMin(QDateTime::fromMSecsSinceEpoch(qint64(time_lo_)));
        refresh_cached_labels(chart_->chart());
    }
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
    // What the graph holds, drawn or waiting to be drawn when it is shown.
    return series_[size_t(channel)] ? int(weight_shown_[size_t(channel)].size()) : 0;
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
