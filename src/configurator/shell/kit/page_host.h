#pragma once
// The main window as the parameter pages, the live panel and the dialogs
// see it: the page boxes to build into, its controls by name, questions to
// the user, and the few things of the window they read or keep. They need
// nothing more of it, so they can be built into any window that offers this.

#include <QString>

class QColor;
class QGroupBox;
class QTimer;
class QToolButton;
class QWidget;

namespace qv {

class OutputTest;
struct Impostazioni;
class WidgetRegistry;
struct LiveData;

class PageHost {
public:
    virtual ~PageHost() = default;

    // The box of page n; none where the build has no such page.
    virtual QGroupBox* page(int n) const = 0;
    // A page button, by name without regard to case.
    virtual QToolButton* button(const QString& name) const = 0;
    // Every named control of the window.
    virtual WidgetRegistry& widgets() = 0;
    // A message or a question (`kind` as the window's message boxes take it);
    // true when the user agreed.
    virtual bool ask(const QString& text, int kind) = 0;
    // The whole window refuses input while a page sends a group of values.
    virtual void busy(bool on) = 0;
    // What the last answered poll said.
    virtual const LiveData& live_data() const = 0;
    // The outputs forced from the hardware test page, released by the window
    // when the page is left or the program ends.
    virtual OutputTest& output_test() = 0;
    // Drives the analog output at `level` percent until the page is left.
    virtual void test_analogico(int level) = 0;
    // The technician's settings, saved at shutdown.
    virtual Impostazioni& settings() = 0;
    // The window's logging timer: shutting down stops it.
    virtual QTimer& log_timer() = 0;
    // The instrument address the Communications page opened with.
    virtual QString& address_snapshot() = 0;
    // The window's open (`save` false) or save dialog in `folder`, with a
    // filter as "Name(*.ext)|*.ext" and a default extension; empty when
    // cancelled.
    virtual QString choose_file(bool save, const QString& folder, const QString& filter, const QString& extension) = 0;
    // Lends the serial port to the logger download (true) or takes it back.
    virtual void lend_port(bool on) = 0;

    // The number of the page shown (0 home; 21 the two-channel calibration).
    virtual int shown_page() const = 0;
    // The bars' style: 0 home, 1 the setup bar, 2 the other pages.
    virtual int bar_style() const = 0;
    // Shown, yet nothing of it can be seen: the control lies under the page
    // bar while that bar is drawn fully over the home bar. Qt repaints it
    // from what it holds once the bar goes.
    virtual bool covered(const QWidget* control) const
    {
        (void)control;
        return false;
    }
    // The instrument connected is the two-channel model: its pages differ.
    virtual bool two_channel_model() const = 0;
    // An analogue level is forced (test_analogico, or a factory stage that
    // sent one itself): leaving the page or closing the program releases it.
    virtual bool analog_forced() const = 0;
    virtual void mark_analog_forced() = 0;
    // Both bars refuse clicks while a factory stage holds the output.
    virtual void lock_bars(bool locked) = 0;
    // What the status line's first panel says now.
    virtual QString status_text() const = 0;
    // The window's colour, which the dialogs take on.
    virtual QColor window_colour() const = 0;
};

} // namespace qv
