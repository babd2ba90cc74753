#pragma once
// The connection's life: open the port, identify the instrument, read its
// configuration and setup, poll, show online and offline, reconnect by
// itself, follow ports coming and going, work offline, write a whole setup
// block back. The windows are reached through ConnectionView only.

#include "link/configurator_state.h"
#include "link/link_view.h"
#include "link/port_list.h"
#include "platform/baud_table.h"

#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <functional>
#include <sys/types.h>

namespace qv {

class LinkEngine;
class ParameterModel;
class PortWatcher;
class ReceivePath;
class SerialPort;

class ConnectionView : public LinkView {
public:
    virtual void disable_pages() = 0;
    virtual void default_option_lists() = 0;
    // The message box: 0 question (true for YES), 1 error, 2 information.
    virtual bool domanda(const QString& text, int tipo) = 0;
    virtual void update_caption() = 0;              // after the port was (re)opened
    virtual void progress_show(int maximum) = 0;    // the progress window of the setup read
    virtual void progress_set(int value) = 0;
    virtual void progress_close() = 0;
    virtual void barg_show(int maximum) = 0;        // the main window's progress bar
    virtual void barg_set(int value) = 0;
    virtual void barg_hide() = 0;
    virtual void busy_cursor(bool busy) = 0;
    virtual void paint_ack_buttons_white() = 0;
    virtual bool main_window_visible() const = 0;
    virtual bool message_box_open() const = 0;
    virtual bool search_running() const = 0;
    // The search window mirrors the port list; port events wait until it exists.
    virtual bool search_window_exists() const = 0;
    virtual void show_port_list(const PortListing& listing) = 0;
    virtual void set_connection_complete(bool complete) = 0; // the live panel may refresh
    virtual void setup_read_done() = 0;             // decimals and division of both channel boxes
    virtual void connection_done() = 0;             // type selectors, model rules, weight fields
    virtual void prepara_pagine_modello() = 0;
    virtual void set_connect_enabled(bool enabled) = 0;
    // The firmware update: its button, the status line's first panel, and
    // the plain box ("File don't exists!") and error box of its failures.
    virtual void set_update_enabled(bool enabled) = 0;
    virtual void show_status(const QString& text) = 0;
    virtual void show_plain(const QString& text) = 0;
};

// Where the connection stands. Only the Connection moves it, and with it
// the flags the worker reads (`connected`, `read_complete`, `offline_mode`);
// the worker alone may clear `connected` first, when five polls went
// unanswered, and the Connection follows at its notice.
enum class LinkPhase {
    Idle,        // no port open, or none configured
    Connecting,  // identification, configuration and setup being read
    Online,      // read complete, polling
    Lost,        // the instrument stopped answering; the recover timer retries
    Offline,     // the technician works without an instrument
    Closing,     // shutdown began
};
const char* phase_name(LinkPhase p);

class Connection : public QObject, public ConnectionEvents {
    Q_OBJECT
public:
    Connection(ConfiguratorState& state, Impostazioni& settings, ParameterModel& model, SerialPort& port,
               LinkEngine& engine, ReceivePath& receive, ConnectionView& view, PortWatcher* watcher,
               QObject* parent = nullptr);
    ~Connection() override;

    // Unanswered setup-record requests in a row after which the connection
    // gives up and goes offline (the recover timer then takes over).
    static constexpr int kMaxRecordAttempts = 3;

    void impostacom();
    void connect_instrument();
    // Shows the state the flags say; offline, the configuration counts as unread.
    void go_offline();
    // `ask` false: the retry after "Communication error, retry?".
    void write_setup_block(bool ask = true);
    void SB1Click();
    // Queues the configuration's read (a factory calibration changed it).
    void read_configuration();
    void Offline1Click(bool checked);
    // Ports coming and going.
    void messaggiousb_arrival(const QString& path);
    void messaggiousb_removal(const QString& path);
    void message_bb5();
    // Rebuilds the port list from the system's ports; returns what changed.
    QString cercacom();
    const QStringList& port_items() const { return port_items_; }

    // While the search window is open the recover timer stays stopped; it
    // starts again when the window hides without a connection.
    void set_search_open(bool open);
    bool search_open() const { return search_open_; }
    // The technician chose another port: the old connection ends and shows
    // so before anything else happens on the line.
    void drop_connection();
    // A card of the search window was chosen: the instrument is forgotten, so
    // that closing the window connects to the chosen one afresh.
    void forget_instrument();

    // ---- the logger download borrows the port ----------------------------------
    // From `begin_port_loan` the line carries the instrument's printed lines
    // to the receive path's logger hand-over; nothing is sent and port
    // events wait. `end_port_loan` gives the line back clean: polls resume,
    // or, if the port went away meanwhile, the program goes offline.
    void begin_port_loan();
    void end_port_loan();

    // ---- a tool that needs the port -------------------------------------------
    // The port closed and the instrument shown offline; what is queued is
    // dropped. Recovery, poll failures and port arrivals leave it closed
    // until the user connects again (Connect, or Offline on and off).
    void release_port_for_tool();
    void end_tool_release();
    bool released_for_tool() const { return tool_release_; }

    // ---- the firmware programmer borrows the port ------------------------------
    // The "Update" button: the boot command while the port is open, then
    // (Twait state 1, a second later) the port closed and the programmer
    // started, then (state 2, every 500 ms) the process list watched until
    // no programmer runs, and the connection comes back.
    void start_firmware_update();
    bool firmware_update_running() const { return wait_state_ == 1 || wait_state_ == 2; }
    // The programmer this configurator started (0: none running).
    pid_t programmer_pid() const { return programmer_pid_; }
    // Process checks made while waiting for the programmer to end.
    int programmer_checks() const { return programmer_checks_; }
    // Ends that one programmer, never another process of the same name; a
    // start still pending is called off.
    bool end_started_programmer();
    // Where "ZEBU_Bin/Init.txt" lies (tests point it at a scratch folder);
    // an empty answer means the folder cannot be determined.
    void set_documents_folder(std::function<QString()> f) { documents_ = std::move(f); }
    // The folder the programmer is started from (the program's own folder).
    void set_programmer_folder(const QString& folder) { programmer_folder_ = folder; }

    // Waits `ms` while every event is handled.
    static void mySleep(int ms);

    QTimer& TRecover() { return recover_; }
    QTimer& Twait() { return wait_; }
    int wait_state() const { return wait_state_; }
    void set_wait_state(int s) { wait_state_ = s; }
    bool recovering() const { return recovering_; }
    const LineSpeed& line_speed() const { return speed_; }

    LinkPhase phase() const { return phase_; }

    // Shutdown has begun: nothing is started any more.
    void set_shutting_down()
    {
        shutting_down_ = true;
        enter(LinkPhase::Closing);
    }
    // A bulk transfer (backup, memory download) owns the link: no automatic connection.
    void set_bulk_running(bool on) { bulk_running_ = on; }

    // ConnectionEvents: what the receive path saw.
    void instrument_identified() override;
    void poll_answered() override;
    void poll_before_configuration() override;

signals:
    void setupWriteFinished(bool ok);
    void phaseChanged(qv::LinkPhase phase);

private:
    void enter(LinkPhase p);
    void TRecoverTimer();
    void TwaitTimer();
    void start_recover();
    bool read_setup_records();
    void port_failed();
    void abandon_setup_write();
    void programmer_step_start();
    void programmer_step_watch();

    ConfiguratorState& state_;
    Impostazioni& settings_;
    ParameterModel& model_;
    SerialPort& port_;
    LinkEngine& engine_;
    ReceivePath& receive_;
    ConnectionView& view_;
    PortWatcher* watcher_;
    LineSpeed speed_;
    QTimer recover_;
    QTimer wait_;
    int wait_state_ = 0;
    bool recovering_ = false;
    QSet<QString> told_not_allowed_; // ports whose permission message was shown
    bool shutting_down_ = false;
    bool bulk_running_ = false;
    bool writing_setup_ = false; // from the first record until the store, retries included
    int resume_record_ = 0;      // where a retried setup write goes on
    bool connecting_ = false;
    QString connected_identity_; // port and instrument of the last connection
    bool search_open_ = false;
    bool tool_release_ = false;
    QStringList port_items_;
    LinkPhase phase_ = LinkPhase::Idle;
    std::function<QString()> documents_;
    QString programmer_folder_;
    pid_t programmer_pid_ = 0;
    int programmer_checks_ = 0;
};

} // namespace qv
