#pragma once
// TFdata: the serial port, the parameter model and the link engine of one
// configurator, alive as long as the program. It is what the main window
// talks to when it needs the link: the window's steps (WindowSteps) are its
// own, handed to the window when the pages and the connection exist.

#include "link/configurator_state.h"
#include "link/connection.h"
#include "link/link_stack.h"
#include "platform/port_watcher.h"
#include "model/parameter_model.h"
#include "platform/serial_port.h"
#include "shell/window/window_steps.h"

#include <QObject>
#include <QPointer>
#include <memory>

namespace qv {

class AnalogFactoryPage;
class BackupPage;
class DataWindow;
class FormLinkView;
class ParameterPages;
class ParameterPagesB;
class ParameterPagesC;
class PageSet;
class PagesBase;
class TForm1;
class TSplashScreen;

class TFdata : public QObject, private WindowSteps {
    Q_OBJECT
public:
    TFdata(ConfiguratorState& state, Impostazioni& settings, MessageSink* sink, QObject* parent = nullptr);
    ~TFdata() override;

    SerialPort& port() { return port_; }
    ParameterModel& model() { return model_; }
    Link& link() { return stack_.link(); }
    // Present once FormCreate has met the main window.
    Connection* connection() { return stack_.connection(); }
    PortWatcher& watcher() { return watcher_; }
    FormLinkView* view() { return view_.get(); }
    // The hex view of the image, shown by the service key.
    DataWindow* window() { return window_.get(); }
    // The parameter pages of build A and of build B; null in the other builds.
    ParameterPages* pages() { return pages_.get(); }
    ParameterPagesB* pages_b() { return pages_b_.get(); }
    ParameterPagesC* pages_c() { return pages_c_.get(); }
    BackupPage* backup_page() { return backup_.get(); }
    AnalogFactoryPage* analog_page() { return analog_.get(); }

    // The data form's part of start-up: settings again, page buttons off,
    // the worker started, the splash slid to the window's place, home
    // layout, the window shown. `slide_ms` 0 skips the animation.
    void FormCreate(TForm1& form, TSplashScreen* splash, int slide_ms = 500);

    // Stops the worker; the connection starts nothing any more.
    void request_shutdown() { stack_.link().request_shutdown(); }

private:
    void wire(TForm1& form);
    // The build's pages, whichever class lays them out; null before wire().
    PageSet* page_set();
    PagesBase* pages_base();

    // WindowSteps
    void default_option_lists() override;
    void refresh_pages() override;
    void loadcallog() override;
    void release_port_for_tool() override;
    void lend_port(bool on) override;
    void analog_controls_update() override;
    void end_analog_stage() override;
    void abort_backup_read() override;
    bool firmware_update_running() const override;
    void end_programmer() override;

    ConfiguratorState& state_;
    Impostazioni& settings_;
    SerialPort port_;
    ParameterModel model_;
    LinkStack stack_;
    PortWatcher watcher_;
    std::unique_ptr<DataWindow> window_;
    std::unique_ptr<FormLinkView> view_;
    std::unique_ptr<ParameterPages> pages_;
    std::unique_ptr<ParameterPagesB> pages_b_;
    std::unique_ptr<ParameterPagesC> pages_c_;
    std::unique_ptr<AnalogFactoryPage> analog_;
    std::unique_ptr<BackupPage> backup_;
    // Known once wired: the window whose steps these are, and the connection.
    QPointer<TForm1> form_;
    Connection* connection_ = nullptr;
};

} // namespace qv
