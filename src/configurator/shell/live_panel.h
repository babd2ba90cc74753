#pragma once
// The live panel: after every answered poll, the weight display, lamps and
// LEDs, the information labels, the analog output estimate and the weight
// graph show what the instrument just reported. Controls are found by name;
// the lamps, the information panel and the weight graph are created here
// when the window has none yet.

#include "link/configurator_state.h"
#include "model/live_calc.h"

#include <QPointF>
#include <array>

class QChartView;
class QLabel;
class QLineSeries;
class QValueAxis;

namespace qv {

class ParameterModel;
class TForm1;

class LivePanel {
public:
    LivePanel(TForm1& form, ConfiguratorState& state, ParameterModel& model);

    // One refresh: four independent blocks, each logging its own error.
    void update_live_panel(qint64 now_ms);

    // What the weight graph holds, for tests.
    int weight_points(int channel) const;

private:
    void build_widgets();
    bool block_display_and_labels(qint64 now_ms);
    bool block_lamps_and_graph();
    void set_text(const char* name, const QString& text);
    void set_lamp(const char* name, bool lit);
    void set_led(const QString& name, bool lit);
    std::optional<qint64> live(int code) const;
    bool two_channel() const;

    TForm1& form_;
    ConfiguratorState& state_;
    ParameterModel& model_;
    std::array<WeightDisplay, 3> displays_;
    QChartView* chart_ = nullptr;
    std::array<QLineSeries*, 2> series_ {};
    QValueAxis* axis_x_ = nullptr;
    QValueAxis* axis_y_ = nullptr;
    bool axis_started_ = false;
};

} // namespace qv
