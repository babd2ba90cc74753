/*
 * Carries out the end of a session: asks the technician, sends the last commands, stops the link's
 * worker and saves the settings. close() is the interactive path and returns false only if the
 * technician backs out; unattended() does the stop and the save without questions. done_ is set by
 * the save, so an unattended() call after it does nothing.
 */
#include "shell/shutdown_session.h"

#include "model/app_log.h"
#include "shell/link_control.h"
#include "shell/main_window.h"
#include "shell/message_box.h"

#include <QCoreApplication>

namespace qv {

ShutdownSession::ShutdownSession(TForm1& form, ConfiguratorState& state, LinkControl& link)
    : form_(form), state_(state), link_(link)
{
}

void ShutdownSession::instrument_commands(const std::function<bool()>& store_wanted)
{
    link_.execute_command(0, 0);
    link_.execute_command(0, 9);
    // The answer is fetched through a callback so that the question comes up only after the first
    // two commands have been issued.
    if (store_wanted()) {
        link_.execute_command(0, state_.profile().store_setup_command);
        link_.send_command_code(state_.profile().store_config_command);
    }
}

bool ShutdownSession::close()
{
    // A second close while the worker is being stopped ends the program.
    if (link_.shutdown_begun() || closing_) {
        QCoreApplication::quit();
        return true;
    }
    if (state_.duplicate_instance)
        return true;
    closing_ = true;
    const bool save_first = state_.profile().saves_before_worker_stops;
    try {
        if (link_.port_open()) {
            // With unsaved changes, answering no skips the store but still closes. Only the plain
            // confirmation below can cancel.
            if (state_.connected.load() && (state_.setup_changed.load() || state_.config_changed.load())) {
                instrument_commands(
                    [this] { return form_.domanda(QStringLiteral("Data not saved, do you want to save it?"), kQuestion); });
            } else if (!form_.domanda(QStringLiteral("Are you sure?"), kQuestion)) {
                // Cleared so that the next attempt asks again instead of quitting at once.
                closing_ = false;
                return false;
            }
            // Gives queued commands a chance to go out before the worker is stopped.
            link_.wait_queue_empty(500);
        }
        if (save_first)
            save_settings();
        stop_link();
    } catch (const std::exception& ex) {
        scrivi_log(QStringLiteral("Errore: Chiusura (") + QString::fromLocal8Bit(ex.what()) + QLatin1Char(')'));
    }
    if (!save_first)
        save_settings();
    return true;
}

void ShutdownSession::unattended()
{
    if (done_ || state_.duplicate_instance)
        return;
    stop_link();
    save_settings();
}

void ShutdownSession::stop_timers()
{
    for (QTimer* t : {form_.Tlamp, form_.Tlog, form_.TRecover, form_.tstato})
        t->stop();
}

void ShutdownSession::stop_link()
{
    // Timers stop first so that none fires while the link is going down.
    stop_timers();
    if (state_.profile().stops_backup_read_at_shutdown && form_.abort_backup_read)
        form_.abort_backup_read();
    if (state_.profile().goes_offline_at_shutdown)
        state_.offline_mode.store(true);
    link_.request_shutdown();
    link_.wait_worker_stopped(3000);
}

void ShutdownSession::save_settings()
{
    scrivi_log(QStringLiteral("Applicazione: Chiusura"));
    form_.Savefile();
    done_ = true;
}

} // namespace qv
