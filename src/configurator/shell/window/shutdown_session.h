#pragma once
// The end of the program: the close questions, what the instrument is told,
// the settings saved and the link's worker stopped, in the order that each
// build needs. The main window hands its close event and the unattended end
// (termination signal) to this.

namespace qv {

struct ConfiguratorState;
class Link;
class TForm1;

class ShutdownSession {
public:
    ShutdownSession(TForm1& form, ConfiguratorState& state, Link& link);

    // The user's close. False: the user chose to stay and the window stays open.
    bool close();
    // No questions, the same order otherwise.
    void unattended();
    // True once the settings were saved and closing allowed.
    bool done() const { return done_; }

private:
    void end_download();
    void stop_timers();
    void stop_link();
    void save_settings();

    TForm1& form_;
    ConfiguratorState& state_;
    Link& link_;
    bool closing_ = false;
    bool done_ = false;
};

} // namespace qv
