#include "shell/window/shutdown_session.h"

#include "shell/dialogs/logrx_window.h"

#include "model/app_log.h"
#include "link/link.h"
#include "shell/window/main_window.h"
#include "shell/window/message_box.h"
#include "weighing/store.h"

#include <QCoreApplication>

namespace qv {

namespace {
// How long the closing window gives the instrument to take what it was sent.
constexpr int kCommandsWaitMs = 500;
// The technician's exit waits longer for a release owed: it may queue behind
// a forcing command that is still being repeated on a poor line.
constexpr int kReleaseWaitMs = 5000;
} // namespace

ShutdownSession::ShutdownSession(TForm1& form, ConfiguratorState& state, Link& link)
    : form_(form), state_(state), link_(link)
{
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
    // The programmer is rewriting the instrument's firmware: ending it now
    // could leave the instrument without a program.
    WindowSteps& steps = form_.steps();
    if (steps.firmware_update_running()) {
        if (!form_.domanda(QCoreApplication::translate("qv", "A firmware update is running. Close anyway?"), kQuestion))
            return false;
        steps.end_programmer();
    }
    closing_ = true;
    end_download();
    const bool save_first = state_.profile().saves_before_worker_stops;
    try {
        if (link_.port_open()) {
            // The technician's range and the output stage come back before anything else.
            steps.end_analog_stage();
            link_.wait_queue_empty(kCommandsWaitMs);
            if (state_.connected.load() && (state_.setup_changed.load() || state_.config_changed.load())) {
                ShutdownCommands commands(link_, state_.profile(), [this] {
                    return form_.domanda(QStringLiteral("Data not saved, do you want to save it?"), kQuestion);
                });
                commands.start();
                commands.wait(kCommandsWaitMs);
            } else if (!form_.domanda(QStringLiteral("Are you sure?"), kQuestion)) {
                closing_ = false;
                return false;
            } else {
                // Forced outputs move machinery: they never outlive the program.
                const bool owed = form_.release_tests();
                link_.wait_queue_empty(owed ? kReleaseWaitMs : kCommandsWaitMs);
            }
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
    // Nobody is there to answer "Close anyway?": the programmer this
    // configurator started ends with it, as that question's YES ends it.
    WindowSteps& steps = form_.steps();
    if (steps.firmware_update_running())
        steps.end_programmer();
    end_download();
    if (link_.port_open()) {
        steps.end_analog_stage();
        // As long as the technician's exit gives them: a forced output or
        // analog level must not outlive the program on a poor line either.
        const bool owed = form_.release_tests();
        link_.wait_queue_empty(owed ? kReleaseWaitMs : kCommandsWaitMs);
    }
    stop_link();
    save_settings();
}

void ShutdownSession::end_download()
{
    // The logger download has the port: what the shutdown sends needs it back.
    for (TFlogrx* w : TFlogrx::open_windows(&form_))
        w->reject();
}

void ShutdownSession::stop_timers()
{
    // The connection stops its own reconnect and follow-up timers when the link shuts down.
    for (QTimer* t : {form_.Tlamp, form_.Tlog, form_.tstato})
        t->stop();
}

void ShutdownSession::stop_link()
{
    stop_timers();
    if (state_.profile().stops_backup_read_at_shutdown)
        form_.steps().abort_backup_read();
    if (state_.profile().goes_offline_at_shutdown)
        state_.set_offline_mode(true);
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
