#pragma once
// The analogue output's fine adjustment on the Analogic page and the
// Factory page's calibration groups: they show the procedures of
// weighing/analog_output.h and weighing/factory_input.h and start them.

#include "link/configurator_state.h"
#include "weighing/analog_output.h"
#include "weighing/factory_input.h"

#include <QObject>

#include <functional>
#include <memory>

class QAbstractButton;
class QPushButton;
class QRadioButton;

namespace qv {

class Link;
class PageHost;
class ParameterModel;

class AnalogFactoryPage : public QObject {
    Q_OBJECT
public:
    struct Hooks {
        std::function<void()> read_configuration; // queues the configuration's read
        std::function<void()> store_pending;      // what a click on the status line stores
        std::function<void()> reconnect;          // reads everything again
        std::function<int()> baud;                // the line's speed now
    };
    AnalogFactoryPage(PageHost& host, ConfiguratorState& state, ParameterModel& model, Link& link, Hooks hooks,
                      QObject* parent = nullptr);
    ~AnalogFactoryPage() override;

    AnalogStage& stage() { return *stage_; }
    // The program closes: a regulation or test ends as its "Exit" does.
    void end_stage();
    // The number of cells changed: the selection stays among them.
    void cells_changed();
    // The controls an analogue board takes over, and the setup bar's
    // Analogic or Logger button, follow the board chosen. The window's
    // analogue refresh ends with this.
    void outputs_for_board();

    // Handlers of the Analogic page's "Calibration" group.
    void fine_step(TrimKind kind, int delta);
    void Bt_exitanaClick();
    // Handlers of the Factory page.
    void btReganaClick();
    void bttestanaClick();
    void rganaClick(int item);
    void btExitanaClick();
    void calibrate(InputCalibration::Point point, QAbstractButton* button);
    void btresetcalClick();
    void previous_cellClick();
    void next_cellClick();
    int selected_cell() const { return selected_cell_; }

signals:
    // A procedure of the page is over (tests and the screenshots wait for it).
    void calibrationFinished(bool ok);
    void resetFinished(bool ok);
    void trimStepFinished();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void build_fine_adjustment();
    void build_factory();
    void wire_settings();
    void show_stage(AnalogStage::Mode mode);
    void lock_for_stage(bool locked);
    int track_level() const;
    void set_rgana(int item);
    int cells() const;
    template <class T = QWidget> T* w(const char* name) const;

    PageHost& host_;
    ConfiguratorState& state_;
    ParameterModel& model_;
    Link& link_;
    Hooks hooks_;
    std::unique_ptr<AnalogStage> stage_;
    std::unique_ptr<TrimAdjust> trim_step_;
    std::unique_ptr<AcknowledgedStore> trim_store_;
    std::unique_ptr<TrimRead> range_trims_;
    std::unique_ptr<LargeStepBurst> burst_;
    std::unique_ptr<InputCalibration> calibration_;
    std::unique_ptr<InstrumentReset> reset_;
    std::map<QObject*, int> large_steps_; // button -> its factory code
    int selected_cell_ = 1;
};

} // namespace qv
