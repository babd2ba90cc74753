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
    : QObject(parent), state_(state), settings_(settings), model_(state.build, sink, &state.version),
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
    // A window left behind takes no step into what goes now.
    if (form_)
        form_->set_steps(nullptr);
    connection_ = nullptr;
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
    connection_ = &connection;
    form_ = &form;
    // Each step asks for what exists when it is taken: the pages come next.
    form.set_steps(this);
    auto live = std::make_unique<LivePanel>(form, state_);
    LivePanel* panel = live.get();
    view_->set_live_panel(std::move(live));
    // Each build lays its pages out with a page class of its own.
    if (state_.build == Build::A) {
        pages_ = std::make_unique<ParameterPages>(form, state_, model_, link);
    } else if (state_.build == Build::B) {
        pages_b_ = std::make_unique<ParameterPagesB>(form, state_, model_, link);
    } else {
        pages_c_ = std::make_unique<ParameterPagesC>(form, state_, model_, link);
        ParameterPagesC* pages = pages_c_.get();
        // The multi-cell view's part of each live refresh.
        panel->set_cells_refresh([pages](const LiveData& live) { pages->refresh_cells(live); });
    }
    view_->set_pages(page_set());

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
    }

    // The backup page before the bar is first asked for: it holds `Barg`.
    backup_ = std::make_unique<BackupPage>(form, state_, settings_, model_, link);
    backup_->attach(&connection, page_set(), view_->live_panel());
    // A restore or a reset leaves the calibration page's wizards and table
    // behind what the instrument now holds.
    if (PagesBase* base = pages_base()) {
        CalibrationPages* calibration = &base->calibration_pages();
        backup_->restart_calibration = [calibration] { calibration->restart_wizards(); };
        backup_->clear_table = [calibration] { calibration->clear_tables(); };
    }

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
    connect(&form, &TForm1::dataWindowRequested, window_.get(), &DataWindow::show_window);
    // Asking to connect ends a release for a tool.
    connect(&form, &TForm1::searchRequested, conn, &Connection::end_tool_release);
}

PageSet* TFdata::page_set()
{
    if (pages_)
        return pages_.get();
    if (pages_b_)
        return pages_b_.get();
    return pages_c_.get();
}

PagesBase* TFdata::pages_base()
{
    if (pages_)
        return pages_.get();
    if (pages_b_)
        return pages_b_.get();
    return pages_c_.get();
}

// ---- the window's steps ----------------------------------------------------------------------

void TFdata::default_option_lists()
{
    if (view_)
        view_->default_option_lists();
}

void TFdata::refresh_pages()
{
    // A language change shows every page again in the new texts.
    PagesBase* base = pages_base();
    PageSet* set = page_set();
    if (!base || !set)
        return;
    base->loadcallog();
    set->aggiorna_pagine();
    set->prepara_pagine_modello();
}

void TFdata::loadcallog()
{
    if (PagesBase* base = pages_base())
        base->loadcallog();
}

void TFdata::release_port_for_tool()
{
    if (connection_)
        connection_->release_port_for_tool();
}

void TFdata::lend_port(bool on)
{
    if (!connection_)
        return;
    if (on)
        connection_->begin_port_loan();
    else
        connection_->end_port_loan();
}

void TFdata::analog_controls_update()
{
    if (PageSet* set = page_set())
        set->analog_controls_update();
    // The board's choice reaches the bar also when the instrument's value is shown.
    if (analog_)
        analog_->outputs_for_board();
}

void TFdata::end_analog_stage()
{
    if (analog_)
        analog_->end_stage();
}

void TFdata::abort_backup_read()
{
    if (backup_)
        backup_->abort_backup_read();
}

bool TFdata::firmware_update_running() const
{
    return connection_ && connection_->firmware_update_running();
}

void TFdata::end_programmer()
{
    if (connection_)
        connection_->end_started_programmer();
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
