#pragma once
// The live panel: after every answered poll, the weight display, lamps and
// LEDs, the information labels, the analog output estimate and the weight
// graph show what the instrument just reported, as decoded once for that
// poll. The controls are found in the window's registry once, and again only
// when the registry changed; the pages build the ones the window lacks
// (live_widgets.h). The graphs are drawn in live_graphs.cpp.

#include "link/configurator_state.h"
#include "link/live_data.h"
#include "model/live_calc.h"

#include <QPointF>
#include <QWidget>
#include <array>
#include <functional>
#include <memory>
#include <optional>

class QBarSet;
class QChartView;
class QScatterSeries;
class QDateTimeAxis;
class QLabel;
class QLineSeries;
class QValueAxis;

namespace qv {

class PageHost;
class WeightAxisLabels;

class LivePanel {
public:
    LivePanel(PageHost& host, ConfiguratorState& state);
    ~LivePanel();

    // The multi-cell view's part of each refresh, where the build has one.
    void set_cells_refresh(std::function<void(const LiveData&)> refresh) { cells_refresh_ = std::move(refresh); }

    // One refresh with what the poll said: four independent blocks, each
    // logging its own error.
    void update_live_panel(const LiveData& live, qint64 now_ms);
    // The instrument stopped answering: no lamp, LED or weight of the last
    // poll may go on claiming to be true. The next answered poll fills them.
    void show_offline();

    // Empties the weight and filter graphs: what they held belongs to the
    // settings before a restore.
    void clear_graphs();

    // What the graphs hold, for tests.
    int weight_points(int channel) const;
    int filter_points(int series) const;

private:
    void bind_graphs();
    bool block_display_and_labels(qint64 now_ms);
    void set_leds(int io);
    bool set_info_labels();
    void enable_balancing();
    bool block_lamps_and_graph();
    bool plot_weight(qint64 net1);
    void show_weight_range(bool relabel);
    void catch_up_weight();
    bool block_filter_graph();
    void block_touch_keys();
    void block_touch_point();
    void analog_estimate(qint64 net1);
    QString edit_text(const char* name);
    QWidget* widget(const QString& name);
    void cache_axis_labels();
    struct Controls;
    struct Lamp;
    void bind_controls();
    template <class Change> void change(QWidget* w, Change&& apply);
    void set_text(QWidget* w, const QString& text);
    void set_lamp(Lamp& l, bool lit);
    void set_led(Lamp& l, bool lit);
    void set_switch(QWidget* w, bool on);
    std::optional<QString> full_scale_text(int channel);
    bool two_channel() const;
    const LivePanelRules& rules() const;

    // Texts made from the last values, remade only when those change.
    struct FormattedFullScale {
        QString source; // the edit's text
        int decimals = -1;
        std::optional<QString> text;
    };
    struct FormattedSupply {
        std::optional<qint64> value;
        bool tenths = false;
        QString text;
    };
    std::array<FormattedFullScale, 2> full_scale_shown_;
    FormattedSupply supply_shown_;

    PageHost& host_;
    std::unique_ptr<Controls> controls_;
    int registry_size_ = -1;                 // the registry's size when they were found
    std::unique_ptr<QObject> controls_watch_; // tells when a control found is destroyed
    bool controls_gone_ = false;
    std::function<void(const LiveData&)> cells_refresh_;
    quint64 refreshes_ = 0;
    ConfiguratorState& state_;
    LiveData live_; // the poll being shown
    bool graphs_bound_ = false;
    std::array<WeightDisplay, 3> displays_;
    QChartView* chart_ = nullptr;
    std::array<QLineSeries*, 2> series_ {};
    QDateTimeAxis* axis_x_ = nullptr;
    QValueAxis* axis_y_ = nullptr;
    bool axis_started_ = false;
    double weight_lo_ = 0, weight_hi_ = 0; // the weight range reached, shown or not
    bool weight_behind_ = false;           // the graph was out of sight while points came
    std::unique_ptr<QObject> chart_watch_; // brings the graph up to date when it is shown
    int axis_decimals_ = -1; // of the weight axis's labels
    WeightAxisLabels* weight_labels_ = nullptr; // the weight axis's labels, the chart's
    std::array<QList<QPointF>, 2> weight_shown_; // what each weight series holds
    double time_lo_ = 0, time_hi_ = -1;           // the time axis range shown, ms
    // The filter graph: filtered and unfiltered weight per channel.
    QChartView* filter_chart_ = nullptr;
    std::array<QLineSeries*, 4> filter_series_ {}; // Serie2A, Serie2B, Serie3A, Serie3B
    QDateTimeAxis* filter_x_ = nullptr;
    QValueAxis* filter_y_ = nullptr;
    std::array<double, 2> factor_ {};
    double filter_time_lo_ = 0, filter_time_hi_ = -1; // the time axis range shown, ms
    // The touch keys.
    TouchKeys keys_;
    QChartView* keys_chart_ = nullptr;
    QList<QBarSet*> keys_sets_; // one per key
    // The touch screen: where it was last touched.
    QChartView* touch_chart_ = nullptr;
    QScatterSeries* touch_point_ = nullptr;

public:
    // The touch point shown, for tests; none when the screen was not touched.
    std::optional<QPointF> touch_point() const;
};

} // namespace qv
