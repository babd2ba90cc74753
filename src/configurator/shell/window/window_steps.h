#pragma once
// What the main window needs done elsewhere at its own moments: a language
// change, a tool that wants the port, a style change, the close. The
// composition root (app/) knows the pages and the connection that do it and
// hands the window one of these; a window made on its own runs with
// NoWindowSteps, where nothing follows.

namespace qv {

class WindowSteps {
public:
    virtual ~WindowSteps() = default;

    // ---- a language change ------------------------------------------------------------
    // The option lists left without a selection get their defaults (offline only).
    virtual void default_option_lists() = 0;
    // Every page shown again in the new texts.
    virtual void refresh_pages() = 0;
    // The calibration log's labels from its file, over the language's captions.
    virtual void loadcallog() = 0;

    // ---- the port -------------------------------------------------------------------------
    // "Close COM": the connection lets the port go until the user connects again.
    virtual void release_port_for_tool() = 0;
    // The logger download borrows the port (true) or gives it back.
    virtual void lend_port(bool on) = 0;

    // ---- a style change ---------------------------------------------------------------
    // The analogue output's controls follow the board and the bar shown.
    virtual void analog_controls_update() = 0;

    // ---- the close ----------------------------------------------------------------------
    // A factory regulation or test of the analogue output ends as its "Exit" does.
    virtual void end_analog_stage() = 0;
    // A running backup read gives up (where the build stops one).
    virtual void abort_backup_read() = 0;
    // The firmware programmer has the port; the close asks before ending it.
    virtual bool firmware_update_running() const = 0;
    // Ends the programmer this configurator started.
    virtual void end_programmer() = 0;
};

// Nothing follows any step: the window alone, before the program is wired.
class NoWindowSteps : public WindowSteps {
public:
    void default_option_lists() override {}
    void refresh_pages() override {}
    void loadcallog() override {}
    void release_port_for_tool() override {}
    void lend_port(bool) override {}
    void analog_controls_update() override {}
    void end_analog_stage() override {}
    void abort_backup_read() override {}
    bool firmware_update_running() const override { return false; }
    void end_programmer() override {}
};

} // namespace qv
