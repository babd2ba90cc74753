#include "shell/app/data_form.h"

#include "shell/pages/analog_factory_page.h"
#include "shell/pages/backup_page.h"
#include "shell/dialogs/data_window.h"
#include "shell/app/form_link_view.h"
#include "shell/live/live_panel.h"
#include "shell/pages/a/pages_a.h"
#include "shell/pages/b/pages_b.h"
#include "shell/pages/c/pages_c.h"
#include "shell/window/main_window.h"
#include "shell/window/small_windows.h"
#include "shell/window/status_line.h"

#include <QCoreApplication>

namespace qv {

TFdata::TFdata(ConfiguratorState& state, Impostazioni& settings, MessageSink* sink, QObject* parent)
    : QObject(parent), state_(state), settings_(settings), model_(state.build, sink, &state.versione),
      stack_(state, settings, model_, port_)
{
    setObjectName("TFdata");
    port_.setObjectName("VaComm1");
    // Identification runs before any definition file names the registers.
    model_.set_reg_config(state.profile().default_reg_config);
    model_.set_reg_setup(0);
    window_ = std::make_unique<DataWindow>(model_, stack_.link());
}

TFdata::~TFdata()
{
    request_shutdown();
    stack_.link().wait_worker_stopped(3000);
    backup_.reset();
    analog_.reset();
    pages_.reset();
    pages_b_.reset();
    pages_c_.reset();
    stack_.detach();
    view_.reset();
    window_.reset();
}

void TFdata::wire(TForm1& form)
{
    view_ = std::make_unique<FormLinkView>(form, state_);
    // The connection measures port changes from the list it finds.
    watcher_.set_configured_port(settings_.porta);
    watcher_.start();
    Connection& connection = stack_.attach(*view_, &watcher_);
    Link& link = stack_.link();
    view_->set_connection(&connection);
    view_->set_live_panel(std::make_unique<LivePanel>(form, state_));
    // Each build lays its pages out with a page class of its own.
    if (state_.build == Build::A) {
        pages_ = std::make_unique<ParameterPages>(form, state_, model_, link);
        view_->set_pages(pages_.get());
        ParameterPages* pages = pages_.get();
        form.analog_controls_update = [pages] { pages->analog_controls_update(); };
    } else if (state_.build == Build::B) {
        pages_b_ = std::make_unique<ParameterPagesB>(form, state_, model_, link);
        view_->set_pages(pages_b_.get());
        ParameterPagesB* pages = pages_b_.get();
        form.analog_controls_update = [pages] { pages->analog_controls_update(); };
    } else {
        pages_c_ = std::make_unique<ParameterPagesC>(form, state_, model_, link);
        view_->set_pages(pages_c_.get());
        ParameterPagesC* pages = pages_c_.get();
        form.analog_controls_update = [pages] { pages->analog_controls_update(); };
        form.cells_refresh = [pages](const LiveData& live) { pages->refresh_cells(live); };
    }

    // The analogue and factory calibration groups; "Reset" before the backup
    // page puts "Load" beside it in the CONFIG group.
    {
        AnalogFactoryPage::Hooks hooks;
        Connection* conn = &connection;
        hooks.read_configuration = [conn] { conn->read_configuration(); };
        hooks.store_pending = [conn] { conn->SB1Click(); };
        hooks.reconnect = [conn] { conn->connect_instrument(); };
        hooks.baud = [this] { return port_.baudRate(); };
        analog_ = std::make_unique<AnalogFactoryPage>(form, state_, model_, link, std::move(hooks));
        form.end_analog_stage = [a = analog_.get()] { a->end_stage(); };
    }

    // The backup page before the bar is first asked for: it holds `Barg`.
    backup_ = std::make_unique<BackupPage>(form, state_, settings_, model_, link);
    PageSet* page_set = pages_ ? static_cast<PageSet*>(pages_.get())
                               : pages_b_ ? static_cast<PageSet*>(pages_b_.get()) : static_cast<PageSet*>(pages_c_.get());
    backup_->attach(&connection, page_set, view_->live_panel());
    backup_->restart_calibration = [&form] {
        if (form.BtReset_calClick)
            form.BtReset_calClick();
    };
    backup_->clear_table = [&form] {
        if (form.Delete_tabella)
            form.Delete_tabella();
    };
    form.abort_backup_read = [b = backup_.get()] { b->abort_backup_read(); };
    form.port_loan = [c = &connection](bool on) { on ? c->begin_port_loan() : c->end_port_loan(); };

    FormLinkView* view = view_.get();
    connect(&link, &Link::statusText, this, [view](const QString& t) { view->status_text(t); });
    connect(&link, &Link::retryStatus, this, [l = &link, view] { view->status_text(l->last_retry_text()); });
    connect(&link, &Link::statusColour, this, [view](int c) { view->status_colour(c); });
    connect(&link, &Link::statusSuccess, this, [view] { view->status_colour(int(StatusColour::Success)); });
    connect(form.tstato, &QTimer::timeout, this, [view, &form] {
        form.tstato->stop();
        view->status_colour(int(StatusColour::Normal));
    });
    connect(&link, &Link::stored, this, [view] { view->refresh_save_panel(); });
    Connection* conn = &connection;
    connect(form.SB1, &StatusLine::clicked, this, [conn, view] {
        conn->SB1Click();
        view->refresh_save_panel();
    });
    connect(&form, &TForm1::offlineToggled, this, [conn](bool on) { conn->Offline1Click(on); });
    connect(&form, &TForm1::updateRequested, this, [conn] { conn->start_firmware_update(); });
    form.firmware_update_running = [conn] { return conn->firmware_update_running(); };
    form.end_programmer = [conn] { conn->end_started_programmer(); };
    connect(&form, &TForm1::dataWindowRequested, window_.get(), &DataWindow::show_window);

    // A language change shows every page again in the new texts.
    form.default_option_lists = [view] { view->default_option_lists(); };
    PagesBase* base = pages_ ? static_cast<PagesBase*>(pages_.get())
                             : pages_b_ ? static_cast<PagesBase*>(pages_b_.get()) : static_cast<PagesBase*>(pages_c_.get());
    form.loadcallog = [base] { base->loadcallog(); };
    form.refresh_pages = [page_set, base] {
        base->loadcallog();
        page_set->aggiorna_pagine();
        page_set->prepara_pagine_modello();
    };
    form.release_port_for_tool = [conn] { conn->release_port_for_tool(); };
    // Asking to connect ends a release for a tool.
    connect(&form, &TForm1::searchRequested, conn, &Connection::end_tool_release);
}

void TFdata::FormCreate(TForm1& form, TSplashScreen* splash, int slide_ms)
{
    if (state_.duplicate_instance)
        return;
    // The window read the settings as it was made: read again, they would
    // only repeat their faults in the log.
    wire(form);
    // Every page exists now: the language translates them all.
    form.apply_start_language();
    form.disable_pages();
    state_.set_porta(settings_, settings_.porta);
    // Opens the configured port and, when there is one, connects; the
    // progress of the full read shows over the splash.
    stack_.connection()->impostacom();
    if (splash) {
        const Impostazioni& fd = settings_;
        splash->slide_to(QPoint(fd.f_left.toInt() + 195, fd.f_top.toInt() + 210), slide_ms);
    }
    form.current_page = 0;
    form.form_style(0);
    if (splash)
        splash->hide();
    form.show();
    form.FormShow();
}

} // namespace qv
