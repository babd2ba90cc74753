#pragma once
// The keys a technician uses on the main window: F5 searches for the
// instrument; with the service modifier held alone, F6 opens the diagnostic
// data window, F7 swaps the Logger and Factory buttons, F8 opens the
// analogue output calibration, and on the factory page the modifier itself
// shows the calibration reset in place of the load button.

class QKeyEvent;

#include <memory>

namespace qv {

struct ConfiguratorState;
class Link;
class TrimRead;
class TForm1;

class ServiceKeys {
public:
    ServiceKeys(TForm1& form, ConfiguratorState& state, Link& link);
    ~ServiceKeys();

    // True when the key was taken and must go no further.
    bool handle(QKeyEvent* k, bool press);

private:
    void factory_reset_button(bool press, bool service);
    void swap_factory_button();
    void open_analog_calibration();

    TForm1& form_;
    ConfiguratorState& state_;
    Link& link_;
    std::unique_ptr<TrimRead> trim_read_;
};

} // namespace qv
