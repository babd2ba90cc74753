#pragma once
// The end of the program: the close questions, what the instrument is told,
// the settings saved and the link's worker stopped, in the order that each
// build needs. The main window hands its close event and the unattended end
// (termination signal) to this.

#include <functional>

namespace qv {

struct ConfiguratorState;
class LinkControl;
class TForm1;

class ShutdownSession {
public:
    ShutdownSession(TForm1& form, ConfiguratorState& state, LinkControl& link);

    // The user's close. False: the user chose to stay and the window stays open.
    bool close();
    // No questions, the same order otherwise.
    void unattended();
    // True once the settings were saved and closing allowed.
    bool done() const { return done_; }

    // Everything the shutdown sends to the instrument, kept in one place so a
    // procedure can take it over: ends a forced analogue level and forced
    // outputs (commands 0 and 9), then, when `store_wanted` answers yes,
    // stores the setup and the configuration.
    void instrument_commands(const std::function<bool()>& store_wanted);

private:
    void stop_timers();
    void stop_link();
    void save_settings();

    TForm1& form_;
    ConfiguratorState& state_;
    LinkControl& link_;
    bool closing_ = false;
    bool done_ = false;
};

} // namespace qv
