#pragma once
// All traffic to the instrument: the request builders (main thread), the
// request ring and the worker thread TThgestioneseriale, the only writer to
// the port. What the worker does that a user sees is emitted as signals of
// this object, which lives on the main thread, so they arrive queued.

#include "link/configurator_state.h"
#include "link/request_ring.h"

#include <QObject>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

class QSocketNotifier;

namespace qv {

class SerialPort;
class ParameterModel;

// The request kinds, stored as the first byte of each request.
namespace kind {
inline constexpr char Poll = 'P';
inline constexpr char Write = 'W';
inline constexpr char Get = 'G';
inline constexpr char Read = 'R';
inline constexpr char Identify = 'V';
inline constexpr char Search = 'S';
inline constexpr char RecordRead = 'Y';
inline constexpr char RecordWrite = 'K';
inline constexpr char Boot = 'B';
} // namespace kind

// Status colours of the first status-bar panel.
enum class StatusColour { Normal = 0, Success = 1, Error = 3 };

class LinkEngine : public QObject {
    Q_OBJECT
public:
    LinkEngine(ConfiguratorState& state, ParameterModel& model, SerialPort& port, QObject* parent = nullptr);
    ~LinkEngine() override; // stops the worker within its bound

    static constexpr int kBaseWaitMs = 300;
    static constexpr int kCyclePauseMs = 50;
    static constexpr int kRepeats = 3;
    static constexpr int kPollFailures = 5;

    // ---- builders (main thread; none waits for the answer) -----------------
    enum class Queued { Yes, Ignored, Full };
    // `secret` marks a frame whose data bytes must never reach the log.
    Queued enqueue_request(char kind, const QByteArray& frame, int tag = 0, bool secret = false, int purpose = NoPurpose);
    void send_command_code(int code);
    void write_parameter(int entry);
    void read_parameter(int code);
    void execute_command(quint32 argument, int command);
    void read_configuration();
    void start_bootloader();
    // The command byte that goes on the wire for a logical command.
    static QString retry_text(int number, char kind)
    {
        return QStringLiteral("Status: Retry ") + QString::number(number) + QStringLiteral(" C:") + QChar(kind);
    }
    QString last_retry_text() const { return retry_text(retry_number_.load(), retry_kind_.load()); }
    static int translate_command(Build build, const QString& model_prefix, int program_number, int command);

    // ---- worker lifecycle ------------------------------------------------------
    void start_worker();                 // creates it unless it exists or shutdown began
    void request_shutdown();             // the worker ends by itself
    bool wait_worker_stopped(int ms);    // pumps events while waiting
    bool worker_running() const { return worker_running_.load(); }
    bool shutdown_begun() const { return shutdown_.load(); }

    // ---- state shared with the receive path and the shell ----------------------
    bool busy() const { return busy_.load(); }
    bool link_idle() const { return link_idle_.load(); }
    bool queue_empty() const { return ring_.empty(); }
    int pending() const { return ring_.pending(); }
    char current_kind() const { return current_kind_.load(); }
    void clear_current_kind() { current_kind_.store('\0'); }
    int current_tag() const { return tag_.load(); }
    int current_purpose() const { return purpose_.load(); }
    // The configuration command that stores the configuration.
    int store_config_code() const { return state_.profile().store_config_command; }
    bool answer_flag() const { return answer_flag_.load(); }
    void clear_answer_flag() { answer_flag_.store(false); }
    void set_answer_flag();              // wakes the worker at once
    int extra_timeout() const { return extra_timeout_.load(); }
    void set_extra_timeout(int ms) { extra_timeout_.store(ms); }
    void clear_link_idle() { link_idle_.store(false); }
    void set_single_repeat(bool on) { single_repeat_.store(on); }
    // The worker drops every pending request at its next cycle.
    void request_queue_drain() { drain_requested_.store(true); }

    // Waits with events pumped: until the link is idle and the queue empty,
    // until the worker is not busy. False when the limit passed first.
    bool wait_link_quiet(int ms);
    bool wait_not_busy(int ms);

    // The worker builds idle polls from these; the main thread refreshes them
    // after every definition load so the worker never reads the model.
    void update_layout();
    // The first status panel's colour as last set (the worker keeps an error showing).
    void set_status_colour(StatusColour c);
    StatusColour status_colour() const { return StatusColour(status_colour_.load()); }

    // enqueue_request skips its short wait for a running transaction while
    // this returns true (the analog adjustment panel is showing).
    void set_skip_busy_wait(std::function<bool()> f) { skip_busy_wait_ = std::move(f); }

signals:
    // Every signal is emitted on the main thread: the worker posts notices
    // into a mutex-guarded list and wakes the main thread through an
    // eventfd, so no Qt event built on one thread is read on the other.
    void statusText(const QString& text);     // first status-bar panel (main thread only)
    // A request went unanswered and is sent again: see last_retry_text().
    void retryStatus();
    void statusColour(int colour);            // StatusColour (main thread only)
    void statusSuccess();                     // the worker's green status
    void startRecoverTimer();                 // unless a recovery is in progress
    void stopRecoverTimer();
    void instrumentLost();                    // `connected` was cleared: show offline
    void identificationFailed();              // default option lists
    void busyCursorOn();
    void busyCursorOff();
    void commandQueued();                     // execute_command: hide the progress bar
    void configurationReadQueued();           // start the follow-up timer in state 3

private:
    enum class Notice { Retry, Success, StartRecover, StopRecover, Lost, IdentificationFailed, BusyOn, BusyOff };
    void post(Notice n);          // worker thread
    void deliver_notices();       // main thread
    void run();
    void cycle();
    bool wait_answer(int ms);
    void log_unanswered(const Request& r, const QByteArray& sent);
    void read_configuration_chunks();

    ConfiguratorState& state_;
    ParameterModel& model_;
    SerialPort& port_;
    RequestRing ring_;

    std::atomic<char> current_kind_{'\0'};
    char last_kind_ = '\0';           // worker only
    int repeat_ = kRepeats;           // worker only
    int poll_failures_ = kPollFailures; // worker only
    std::atomic<int> extra_timeout_{0};
    std::atomic<bool> answer_flag_{false};
    std::atomic<bool> busy_{false};
    std::atomic<bool> link_idle_{true};
    std::atomic<bool> slot_taken_{false};
    std::atomic<bool> shutdown_{false};
    std::atomic<bool> worker_running_{false};
    std::atomic<bool> single_repeat_{false};
    std::atomic<bool> drain_requested_{false};
    std::atomic<int> tag_{0};
    std::atomic<int> purpose_{NoPurpose};
    std::atomic<int> poll_register_{0};
    std::atomic<int> poll_registers_{0};
    std::atomic<int> status_colour_{0};
    std::atomic<int> retry_number_{0};
    std::atomic<char> retry_kind_{'\0'};

    std::mutex notices_mutex_;
    std::vector<Notice> notices_;
    int notice_fd_ = -1;
    QSocketNotifier* notice_notifier_ = nullptr;

    std::mutex wake_mutex_;
    std::condition_variable wake_;
    std::thread worker_;
    std::function<bool()> skip_busy_wait_;
};

} // namespace qv
