#pragma once
// One configurator from start to end: the splash, the state, the data form
// and the main window, created and started in the program's order. The
// program's main() and the start-up tests both use it.

#include "builds/variant.h"
#include "link/configurator_state.h"
#include "shell/window/settings_file.h"

#include <QApplication>

#include <memory>

namespace qv {

class TFdata;
class TFSearch;
class TForm1;
class TSplashScreen;

// The one catch at the event-dispatch boundary: an exception that no handler
// caught is logged and the program goes on.
class GuardedApplication : public QApplication {
public:
    using QApplication::QApplication;
    bool notify(QObject* receiver, QEvent* event) override;
};

// The built-in pictures and font; windows made outside a Configurator (tests)
// call it first.
void register_shell_resources();

// The log line for an exception no handler caught.
void log_global_error(const QString& text);

class Configurator {
public:
    // `animate` false skips the splash's fade and slide (tests).
    explicit Configurator(Build build, bool animate = true);
    ~Configurator();

    // False for a second copy: it has told the user, opened nothing, and
    // must end without writing its settings.
    bool start();
    // After the event loop: the shutdown steps, unless closing ran them.
    void finish();

    ConfiguratorState state;
    Impostazioni settings;
    Branding branding;
    std::unique_ptr<TSplashScreen> splash;
    std::unique_ptr<TFdata> data;
    std::unique_ptr<TForm1> form;
    TFSearch* search = nullptr; // a window of the main window's, which owns it

private:
    bool animate_;
};

} // namespace qv
