#include "link/connection.h"

#include <QFileInfo>

#include "link/engine.h"
#include "link/frames.h"
#include "link/programmer.h"
#include "link/pump.h"
#include "link/receive_path.h"
#include "model/app_log.h"
#include "model/parameter_model.h"
#include "platform/network_line.h"
#include "platform/port_watcher.h"
#include "platform/process_list.h"
#include "platform/program_folder.h"
#include "platform/serial_port.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QThread>

#include <optional>

namespace qv {

Connection::Connection(ConfiguratorState& state, Impostazioni& settings, ParameterModel& model, SerialPort& port,
                       LinkEngine& engine, ReceivePath& receive, ConnectionView& view, PortWatcher* watcher,
                       QObject* parent)
    : QObject(parent), state_(state), settings_(settings), model_(model), port_(port), engine_(engine), receive_(receive), view_(view),
      watcher_(watcher), documents_(documents_folder)
{
    recover_.setObjectName(QStringLiteral("TRecover"));
    wait_.setObjectName(QStringLiteral("Twait"));
    recover_.setInterval(state_.profile().recover_interval_ms);
    connect(&recover_, &QTimer::timeout, this, &Connection::TRecoverTimer);
    connect(&wait_, &QTimer::timeout, this, &Connection::TwaitTimer);

    connect(&engine_, &LinkEngine::startRecoverTimer, this, &Connection::start_recover);
    connect(&engine_, &LinkEngine::stopRecoverTimer, &recover_, &QTimer::stop);
    // The worker cleared `connected` itself so it polls no more; the phase follows.
    connect(&engine_, &LinkEngine::instrumentLost, this, [this] {
        enter(LinkPhase::Lost);
        go_offline();
    });
    connect(&engine_, &LinkEngine::identificationFailed, this, [this] { view_.default_option_lists(); });
    connect(&engine_, &LinkEngine::configurationReadQueued, this, [this] {
        wait_state_ = 3;
        wait_.start(1000);
    });
    connect(&engine_, &LinkEngine::busyCursorOn, this, [this] { view_.busy_cursor(true); });
    connect(&engine_, &LinkEngine::busyCursorOff, this, [this] { view_.busy_cursor(false); });
    // A device that hangs up is as gone as an unplugged adapter.
    connect(&port_, &SerialPort::errorOccurred, this, [this] { messaggiousb_removal(port_.deviceName()); });

    receive_.set_events(this);
    connect(&engine_, &Link::shutdownRequested, this, [this] {
        set_shutting_down();
        recover_.stop();
    });

    if (watcher_) {
        // What later changes are measured against: the ports there are now.
        port_items_ = list_ports({}, watcher_->ports(), settings_.porta).items;
        connect(watcher_, &PortWatcher::portArrived, this, &Connection::messaggiousb_arrival);
        connect(watcher_, &PortWatcher::portRemoved, this, &Connection::messaggiousb_removal);
        connect(watcher_, &PortWatcher::listChanged, this, [this] { message_bb5(); });
    }
}

Connection::~Connection()
{
    receive_.set_events(nullptr);
}

const char* phase_name(LinkPhase p)
{
    switch (p) {
    case LinkPhase::Idle: return "idle";
    case LinkPhase::Connecting: return "connecting";
    case LinkPhase::Online: return "online";
    case LinkPhase::Lost: return "lost";
    case LinkPhase::Offline: return "offline";
    case LinkPhase::Closing: return "closing";
    }
    return "?";
}

void Connection::enter(LinkPhase p)
{
    // Once closing, nothing reopens.
    if (phase_ == p || (phase_ == LinkPhase::Closing && p != LinkPhase::Closing))
        return;
    phase_ = p;
    emit phaseChanged(p);
}

void Connection::go_offline()
{
    if (!state_.connected.load())
        state_.read_complete.store(false);
    view_.show_connection_state();
}

void Connection::instrument_identified()
{
    state_.connected.store(true);
    state_.offline_mode.store(false);
}

void Connection::poll_answered()
{
    state_.connected.store(true);
    if (state_.read_complete.load() && !connecting_)
        enter(LinkPhase::Online);
}

void Connection::poll_before_configuration()
{
    state_.connected.store(false);
    view_.show_connection_state();
}

void Connection::mySleep(int ms)
{
    pump_until([] { return false; }, ms);
}

void Connection::start_recover()
{
    // Starting a running timer would restart its interval: the worker asks
    // every cycle while the instrument is away, and it must still fire.
    if (!recovering_ && !shutting_down_ && !search_open_ && !writing_setup_ && !recover_.isActive())
        recover_.start();
}

void Connection::set_search_open(bool open)
{
    search_open_ = open;
    if (open)
        recover_.stop();
    else if (!state_.connected.load())
        start_recover();
}

void Connection::drop_connection()
{
    state_.connected.store(false);
    state_.read_complete.store(false);
    enter(LinkPhase::Idle);
    view_.disable_pages();
    go_offline();
}

void Connection::forget_instrument()
{
    state_.connected.store(false);
    state_.read_complete.store(false);
}

QString Connection::cercacom()
{
    const PortListing listing = list_ports(port_items_, watcher_ ? watcher_->ports() : QStringList {}, settings_.porta);
    port_items_ = listing.items;
    view_.show_port_list(listing);
    return listing.change;
}

// ---- the port -------------------------------------------------------------------------

void Connection::impostacom()
{
    if (engine_.busy())
        pump_until([this] { return !engine_.busy(); }, engine_.extra_timeout() + 500, 10);
    port_.close();
    const QString porta = settings_.porta;
    const bool has_port = porta != QLatin1String("NO");
    if (has_port) {
        port_.setDeviceName(porta);
        if (watcher_)
            watcher_->set_configured_port(porta);
    }
    if (speed_.apply(settings_.velocita))
        port_.setBaudRate(speed_.baud());
    receive_.set_silence_ms(speed_.silence_ms());

    if (has_port) {
        state_.port_lost.store(false);
        if (port_.open()) {
            if (!state_.connected.load() && !state_.hold_traffic.load() && !bulk_running_ && !writing_setup_)
                connect_instrument();
        } else {
            port_failed();
        }
    }
    view_.update_caption();
}

void Connection::port_failed()
{
    scrivi_log(QStringLiteral("Errore: Apertura della porta"));
    const bool was_connected = state_.connected.load();
    // A refusal does not go away by retrying: the way out, once per port.
    const QString porta = settings_.porta;
    if (port_.permissionDenied() && !told_not_allowed_.contains(porta)) {
        told_not_allowed_.insert(porta);
        view_.domanda(port_permission_message(porta), 1);
    } else if (!recover_.isActive() && !view_.search_running() && was_connected) {
        view_.domanda(porta + QStringLiteral(" ") + QCoreApplication::translate("qv", "not Available"), 1);
    }
    port_.close();
    state_.set_porta(settings_, QStringLiteral("NO"));
    state_.connected.store(false);
    enter(LinkPhase::Idle);
    view_.disable_pages();
    go_offline();
    start_recover();
}

// ---- the connection sequence --------------------------------------------------------------

void Connection::connect_instrument()
{
    view_.paint_ack_buttons_white();
    if (state_.connected.load() || connecting_)
        return;
    connecting_ = true; // events pumped below may try to start it again
    state_.read_complete.store(false);
    if (state_.port_configured.load())
        enter(LinkPhase::Connecting);
    state_.device_address.store(1);
    recover_.stop();

    if (state_.port_configured.load()) {
        pump_until([this] { return !engine_.busy(); }, engine_.extra_timeout() + 500);
        engine_.start_worker();
        model_.forget_section_sizes();
        engine_.update_layout();
        state_.connected.store(false);

        engine_.enqueue_request(kind::Identify, frame_read_holding(1, quint16(model_.reg_config()), 1));
        engine_.wait_link_quiet(engine_.extra_timeout() + 500);

        engine_.read_configuration();
        // Whatever the follow-up timer is doing (the configuration's answer,
        // the programmer) finishes first.
        pump_until([this] { return wait_state_ == 0 || engine_.shutdown_begun(); }, 5000);

        if (model_.fine_byte(SETUP) != 0 && state_.connected.load() && !read_setup_records()) {
            // The instrument stopped answering in the middle of the setup.
            state_.connected.store(false);
        }
        // The program began to end inside one of the waits above: what
        // was read is not shown, nothing is logged or retried after the end.
        if (engine_.shutdown_begun()) {
            connecting_ = false;
            return;
        }
        engine_.clear_current_kind();
        if (state_.connected.load()) {
            enter(LinkPhase::Online);
            view_.set_connection_complete(true);
        } else {
            enter(LinkPhase::Lost);
            view_.disable_pages();
            go_offline();
            if (view_.main_window_visible())
                start_recover();
        }
    }

    if (state_.profile().reads_clock_active(state_.model_prefix, state_.version.program_number,
                                            state_.version.firmware_minor)) {
        engine_.read(state_.profile().clock_active_code);
        pump_until([this] { return engine_.queue_empty() || engine_.shutdown_begun(); }, 3000);
    }
    view_.connection_done();
    // Coming back to the same instrument on the same port, what it was
    // written and never told to store is still unsaved.
    const QString identity = settings_.porta + u'|' + state_.model_prefix + state_.version.firmware_code;
    if (identity != connected_identity_)
        state_.setup_unstored = false;
    connected_identity_ = identity;
    state_.setup_changed.store(state_.setup_unstored);
    state_.decimal_update_on = true;
    connecting_ = false;
}

bool Connection::read_setup_records()
{
    const int size = model_.fine_byte(SETUP);
    state_.decimal_update_on = false;
    view_.progress_show(size);
    int misses = 0;
    for (int r = 0; 32 * r < size;) {
        if (engine_.shutdown_begun())
            break;
        view_.progress_set(32 * r);
        engine_.set_extra_timeout(500);
        const int bytes = std::min(32, size - 32 * r);
        engine_.clear_answer_flag();
        engine_.enqueue_request(kind::RecordRead, frame_read_record(quint8(state_.device_address.load()), quint16(r), quint8(bytes)), r);
        // One request with its repeats takes at most 4 x 800 ms.
        pump_until([this] { return (engine_.link_idle() && engine_.queue_empty()) || engine_.shutdown_begun(); }, 5000);
        if (engine_.answer_flag()) {
            ++r;
            misses = 0;
        } else if (++misses >= kMaxRecordAttempts) {
            scrivi_log(QStringLiteral("Errore: Lettura setup interrotta al record ") + QString::number(r));
            view_.progress_close();
            return false;
        }
    }
    view_.progress_set(size);
    // Nothing is worth waiting for once the program ends.
    pump_until([this] { return engine_.shutdown_begun(); }, 500);
    if (engine_.shutdown_begun()) {
        view_.progress_close();
        return false;
    }
    model_.converti_voci(0, model_.fine_voci(SETUP) - 1);
    for (int e = 0; e < model_.fine_voci(SETUP); ++e)
        view_.applica_voce(e);
    view_.setup_read_done();
    view_.progress_close();
    return true;
}

// ---- the setup write ----------------------------------------------------------------------

void Connection::write_setup_block(bool ask)
{
    const int size = model_.fine_byte(SETUP);
    if (size <= 0 || model_.image().isEmpty())
        return;
    if (ask && (!view_.domanda(QCoreApplication::translate("qv", "Are you sure to write data on instrument?"), 0)
                || engine_.shutdown_begun()))
        return;
    // A retry goes on from the record that failed; a new write starts over.
    if (ask)
        resume_record_ = 0;
    // Until the write ends, a reconnection must not read the instrument's
    // setup over the image being written: the technician's changes would be
    // lost and the rest written back as the instrument's own.
    writing_setup_ = true;
    view_.busy_cursor(true);
    view_.barg_show(size);
    engine_.wait_not_busy(500);
    for (int r = resume_record_; 32 * r < size; ++r) {
        const QByteArray data = model_.image().mid(32 * r, std::min(32, size - 32 * r));
        // Each record's own outcome: another answer arriving meanwhile says nothing about it.
        std::optional<Answer> written;
        const RequestId id = engine_.write_record(r, data);
        const auto watch = connect(&engine_, &Link::answered, this, [&written, id](const Answer& a) {
            if (a.id == id)
                written = a;
        });
        pump_until([this, &written] { return written.has_value() || engine_.shutdown_begun(); }, 15000, 5);
        disconnect(watch);
        // The program is ending: the link answers nothing more and nobody
        // is left to answer a question.
        if (engine_.shutdown_begun()) {
            abandon_setup_write();
            return;
        }
        if (!written || !written->ok()) {
            resume_record_ = r;
            engine_.request_queue_drain();
            const bool retry = view_.domanda(QCoreApplication::translate("qv", "Communication error, retry?"), 0);
            if (engine_.shutdown_begun()) {
                abandon_setup_write();
                return;
            }
            if (retry) {
                wait_state_ = 4;
                wait_.start(500);
            } else {
                view_.barg_hide();
                view_.busy_cursor(false);
                writing_setup_ = false;
                resume_record_ = 0;
                // What the instrument holds now is partly old, partly new:
                // read it all back rather than show the unwritten changes.
                state_.connected.store(false);
                state_.read_complete.store(false);
                enter(LinkPhase::Lost);
                view_.disable_pages();
                go_offline();
                start_recover();
                emit setupWriteFinished(false);
            }
            return;
        }
        // The instrument now holds what it has not stored.
        state_.setup_changed.store(true);
        view_.barg_set(std::min(32 * (r + 1), size));
    }
    resume_record_ = 0;
    // Done only when the instrument acknowledged the store, not when it was queued.
    std::optional<Answer> store;
    const RequestId id = engine_.command(0, state_.profile().store_setup_command);
    const auto watch = connect(&engine_, &Link::answered, this, [&store, id](const Answer& a) {
        if (a.id == id)
            store = a;
    });
    pump_until([this, &store] { return store.has_value() || engine_.shutdown_begun(); }, 5000);
    disconnect(watch);
    if (engine_.shutdown_begun()) {
        abandon_setup_write();
        return;
    }
    view_.barg_hide();
    view_.busy_cursor(false);
    writing_setup_ = false;
    const bool stored = store && store->ok();
    if (!stored)
        scrivi_log(QStringLiteral("Errore: Memorizzazione setup (") +
                   (store ? outcome_text(*store) : QStringLiteral("no answer")) + u')');
    // A line lost during the write comes back now, reading what was written.
    if (!state_.connected.load())
        start_recover();
    emit setupWriteFinished(stored);
}

void Connection::abandon_setup_write()
{
    view_.barg_hide();
    view_.busy_cursor(false);
    writing_setup_ = false;
    resume_record_ = 0;
    emit setupWriteFinished(false);
}

// ---- timers and user switches ---------------------------------------------------------------

void Connection::TwaitTimer()
{
    wait_.stop();
    switch (wait_state_) {
    case 1: programmer_step_start(); break;
    case 2: programmer_step_watch(); break;
    case 3: wait_state_ = 0; break;
    case 4:
        wait_state_ = 0;
        write_setup_block(false);
        break;
    default: break;
    }
    if (wait_state_ != 0)
        wait_.start();
}

// ---- the firmware programmer ------------------------------------------------------------------

void Connection::begin_port_loan()
{
    recover_.stop();
    bulk_running_ = true;
    state_.port_released.store(true);
    state_.logger_window_active = true;
}

void Connection::end_port_loan()
{
    state_.logger_window_active = false;
    receive_.discard_input();
    bulk_running_ = false;
    state_.port_released.store(false);
    // A removal during the loan was not acted on: act on it now.
    const QString device = port_.deviceName();
    if (port_.isOpen() && !device.isEmpty() && !is_network_line(device) && !QFileInfo::exists(device))
        messaggiousb_removal(device);
    else if (!state_.connected.load())
        start_recover();
}

void Connection::release_port_for_tool()
{
    tool_release_ = true;
    state_.port_released.store(true);
    recover_.stop();
    engine_.request_queue_drain();
    engine_.clear_answer_flag();
    port_.close();
    state_.connected.store(false);
    state_.read_complete.store(false);
    enter(LinkPhase::Idle);
    view_.disable_pages();
    go_offline();
}

void Connection::end_tool_release()
{
    if (!tool_release_)
        return;
    tool_release_ = false;
    state_.port_released.store(false);
    start_recover();
}

void Connection::start_firmware_update()
{
    view_.set_update_enabled(false);
    view_.set_connect_enabled(false);
    recover_.stop();
    engine_.start_bootloader(); // sends only while the port is open
    wait_state_ = 1;
    wait_.start(1000);
}

void Connection::programmer_step_start()
{
    state_.port_released.store(true);
    engine_.clear_answer_flag();
    engine_.set_extra_timeout(0);
    state_.connected.store(false);
    state_.read_complete.store(false);
    enter(LinkPhase::Idle);
    view_.show_status(QCoreApplication::translate("qv", "Status: Offline"));
    port_.close();

    // Any failure here leaves the programmer unstarted; the watch step
    // follows all the same, finds none and gives the port back.
    const QString documents = documents_ ? documents_() : QString();
    if (documents.isEmpty()) {
        const QString text = QStringLiteral("Could not find MyDocuments folder location.");
        scrivi_log(QStringLiteral("Application: Global error ") + text);
        view_.domanda(QCoreApplication::translate("qv", "Could not find MyDocuments folder location."), 1);
    } else if (const QString error = write_programmer_port(documents, settings_.porta); !error.isEmpty()) {
        scrivi_log(QStringLiteral("Errore: Scrittura Init.txt (") + error + QLatin1Char(')'));
        view_.domanda(QCoreApplication::translate("qv", "Could not write the programmer's port file:") +
                          QLatin1Char(' ') + programmer_port_file(documents),
                      1);
    } else {
        const ProgrammerStart started =
            start_programmer(programmer_folder_.isEmpty() ? program_folder() : programmer_folder_);
        if (started.missing) {
            view_.show_plain(QCoreApplication::translate("qv", "File don't exists!"));
        } else if (started.pid <= 0) {
            scrivi_log(QStringLiteral("Errore: Avvio Programmer (") + started.error + QLatin1Char(')'));
            view_.domanda(QCoreApplication::translate("qv", "The firmware programmer could not be started."), 1);
        } else {
            programmer_pid_ = started.pid;
        }
    }
    wait_state_ = 2;
    wait_.setInterval(500);
}

void Connection::programmer_step_watch()
{
    if (shutting_down_) {
        // Closing: whoever chose to close has dealt with the programmer.
        wait_state_ = 0;
        return;
    }
    // One snapshot per tick; a programmer the user started himself counts too.
    ++programmer_checks_;
    if (process_running(QLatin1String(kProgrammerName)))
        return;
    programmer_pid_ = 0;
    state_.port_released.store(false);
    Offline1Click(false); // leaves offline mode and restarts the recovery
    wait_state_ = 0;
}

bool Connection::end_started_programmer()
{
    if (wait_state_ == 1) {
        // Still within the boot command's second: the port and the port
        // file are not handed over to a programmer nobody waits for.
        wait_.stop();
        wait_state_ = 0;
    }
    if (programmer_pid_ <= 0)
        return false;
    const bool ended = terminate_pid(programmer_pid_, QLatin1String(kProgrammerName));
    programmer_pid_ = 0;
    return ended;
}

void Connection::TRecoverTimer()
{
    recovering_ = true;
    recover_.stop();
    if (!state_.offline_mode.load() && !state_.port_released.load() && !view_.message_box_open() && !shutting_down_)
        impostacom();
    if (!state_.connected.load() && !shutting_down_)
        recover_.start();
    recovering_ = false;
}

void Connection::SB1Click()
{
    // The flags clear when the instrument acknowledges the store.
    if (state_.config_changed.load()) {
        engine_.config_command(state_.profile().store_config_command);
        engine_.read_configuration();
    }
    if (state_.setup_changed.load())
        engine_.command(0, state_.profile().store_setup_command);
}

void Connection::read_configuration()
{
    engine_.read_configuration();
}

void Connection::Offline1Click(bool checked)
{
    if (checked) {
        enter(LinkPhase::Offline);
        state_.offline_mode.store(true);
        pump_until([this] { return (engine_.link_idle() && engine_.queue_empty()) ||
                                   (state_.profile().offline_wait_ends_at_shutdown && engine_.shutdown_begun()); },
                   5000);
        state_.connected.store(false);
        go_offline();
        view_.enable_pages();
        view_.default_option_lists();
        view_.busy_cursor(false);
        view_.set_connect_enabled(false);
        port_.close();
        if (state_.profile().refreshes_pages_on_offline)
            view_.prepara_pagine_modello();
    } else {
        end_tool_release();
        enter(LinkPhase::Lost);
        state_.offline_mode.store(false);
        go_offline();
        start_recover();
        if (!state_.port_released.load())
            view_.set_connect_enabled(true);
        if (state_.profile().refreshes_pages_on_offline)
            view_.prepara_pagine_modello();
    }
}

// ---- ports coming and going -------------------------------------------------------------------

void Connection::messaggiousb_arrival(const QString& path)
{
    if (state_.port_released.load() || shutting_down_ || !view_.search_window_exists())
        return;
    cercacom();
    if (path == port_.deviceName() || !state_.connected.load()) {
        state_.set_porta(settings_, path);
        settings_.velocita = QStringLiteral("115200");
        impostacom();
    }
}

void Connection::messaggiousb_removal(const QString& path)
{
    if (state_.port_released.load() || shutting_down_ || path.isEmpty() || !view_.search_window_exists())
        return;
    if (path != port_.deviceName())
        return;
    state_.port_lost.store(true);
    if (port_.isOpen()) {
        scrivi_log(QStringLiteral("Errore: USB rimossa!!"));
        port_.close();
        state_.connected.store(false);
        enter(LinkPhase::Idle);
        view_.disable_pages();
        go_offline();
    }
}

void Connection::message_bb5()
{
    if (shutting_down_ || state_.port_released.load() || !view_.search_window_exists())
        return;
    const QString open_device = port_.deviceName();
    const bool was_open = port_.isOpen();
    port_.close();
    recover_.stop();
    const QString change = cercacom();
    if (change.isEmpty()) {
        impostacom();
        return;
    }
    if (change.startsWith(u'-')) {
        if (change.mid(1) != open_device) {
            impostacom();
            return;
        }
        // Whichever notice comes first, the unplugged adapter is logged.
        if (was_open)
            scrivi_log(QStringLiteral("Errore: USB rimossa!!"));
        state_.port_lost.store(true);
        state_.set_porta(settings_, QStringLiteral("NO"));
        state_.connected.store(false);
        enter(LinkPhase::Idle);
        view_.disable_pages();
        go_offline();
        return;
    }
    if (!state_.connected.load()) {
        // The arrival event that follows reopens it.
        state_.set_porta(settings_, change);
        settings_.velocita = QStringLiteral("115200");
    } else if (was_open) {
        // Another adapter came: the instrument in use keeps its line.
        impostacom();
    }
}

} // namespace qv
