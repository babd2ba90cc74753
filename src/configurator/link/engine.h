#pragma once
// All traffic to the instrument: the request builders (main thread), the
// request ring and the worker thread TThgestioneseriale, the only writer to
// the port. What the worker does that a user sees is emitted as signals of
// this object, which lives on the main thread, so they arrive queued.

#include "link/configurator_state.h"
#include "link/link.h"
#include "link/request_ring.h"
#include "link/transaction.h"

#include <QCoreApplication>
#include <QObject>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <thread>
#include <vector>


namespace qv {

class SerialPort;
class WakeUp;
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

class LinkEngine : public Link {
    Q_OBJECT
public:
    LinkEngine(ConfiguratorState& state, ParameterModel& model, SerialPort& port, QObject* parent = nullptr);
    ~LinkEngine() override; // stops the worker within its bound

    static constexpr int kBaseWaitMs = 300;
    static constexpr int kCyclePauseMs = 50;
    static constexpr int kRepeats = 3;
    static constexpr int kPollFailures = 5;
    // After a request went unanswered or came back garbled, the line must
    // stay quiet this long before anything else goes out: an answer later
    // than its wait is heard and thrown away here, instead of passing for
    // the answer to the next request of the same shape.
    static constexpr int kLateAnswerMs = 500;

    // ---- transactions ------------------------------------------------------------
    RequestId read(int code) override;
    RequestId write(int code, const QString& text, RequestContext context = {}) override;
    RequestId write_entry(int entry, RequestContext context = {}) override;
    RequestId write_value(int entry, const codec::Value& value, RequestContext context = {}) override;
    RequestId command(quint32 argument, int command) override; // translated for the model
    RequestId command_tried_twice(quint32 argument, int command) override;
    RequestId config_command(int code, int answer_ms = 0) override;
    RequestId read_record(int record, int bytes) override;
    RequestId write_record(int record, const QByteArray& data) override;
    RequestId probe(int wait_ms) override;
    RequestId read_once(int code, int wait_ms) override;
    int unanswered() const override { return int(open_.size()); }
    bool connected() const override { return state_.connected.load(); }
    quint64 connection_serial() const override { return connection_serial_; }
    quint64 poll_serial() const override { return poll_serial_; }
    // The receive path tells (main thread).
    void note_identified() { ++connection_serial_; }
    void note_poll_applied() { ++poll_serial_; }
    bool is_open(RequestId id) const override { return open_.count(id) != 0; }

    // ---- the queue itself (the link's own sequences and tests) -------------------
    enum class Queued { Yes, Ignored, Full };
    struct Submitted {
        Queued queued;
        RequestId id;
    };
    // `secret` marks a frame whose data bytes must never reach the log.
    Submitted submit(char kind, const QByteArray& frame, int tag = 0, bool secret = false, RequestContext context = {},
                     TryPolicy tries = {});
    Queued enqueue_request(char kind, const QByteArray& frame, int tag = 0, bool secret = false, RequestContext context = {})
    {
        return submit(kind, frame, tag, secret, context).queued;
    }
    void read_configuration();
    void start_bootloader();
    // The status text of a request sent again.
    static QString retry_text(int number, char kind)
    {
        return QCoreApplication::translate("qv", "Status: Retry %1 C:%2").arg(number).arg(QChar(kind));
    }
    QString last_retry_text() const override { return retry_text(retry_number_.load(), retry_kind_.load()); }

    // ---- worker lifecycle ------------------------------------------------------
    void start_worker();                 // creates it unless it exists or shutdown began
    void request_shutdown() override;             // the worker ends by itself
    void read_configuration_again() override { state_.read_complete.store(false); }
    // A user of the link that wants single requests only after identifying
    // (the command-line program): the worker stops polling.
    void stop_polling() { state_.connected.store(false); }
    bool wait_worker_stopped(int ms) override;    // pumps events while waiting
    bool worker_running() const { return worker_running_.load(); }
    bool shutdown_begun() const override { return shutdown_.load(); }
    bool port_open() const override;

    // ---- state shared with the receive path and the shell ----------------------
    bool busy() const { return busy_.load(); }
    bool link_idle() const { return link_idle_.load(); }
    bool queue_empty() const { return ring_.empty(); }
    int pending() const { return ring_.pending(); }
    char current_kind() const { return current_kind_.load(); }
    void clear_current_kind() { current_kind_.store('\0'); }
    // Puts the engine where it is while a request of `kind` awaits its
    // answer, without sending anything: recorded or generated answers can
    // then be replayed through the receive path (tools, fuzzing). Without
    // `request` any answer's shape is taken.
    void expect_answer_to(char kind, int tag = 0, const QByteArray& request = {})
    {
        current_kind_.store(kind);
        tag_.store(tag);
        release_kind_.store(0);
        answer_flag_.store(false);
        std::lock_guard lock(line_mutex_);
        awaited_ = Awaited {awaited_.generation, true, kind, tag, request};
    }
    // The attempt on the line: `generation` counts the attempts sent; `open`
    // while its answer is waited for; `request` as sent, without its CRC;
    // `alone` when no other request's answer can still come late (none went
    // unanswered lately), so an answer of the right length is this one's.
    struct Awaited {
        quint64 generation = 0;
        bool open = false;
        char kind = '\0';
        int tag = 0;
        QByteArray request;
        bool alone = false;
    };
    Awaited awaited() const
    {
        std::lock_guard lock(line_mutex_);
        return awaited_;
    }
    // Main thread: what the port holds, with the attempt that was on the
    // line when it was read. Bytes read before an attempt went out carry an
    // older generation, so they never count as its answer.
    QByteArray read_input(quint64* generation);
    // Main thread: bytes arrived (the quiet after a failed request restarts).
    void note_input() { input_seen_.fetch_add(1); }
    int current_tag() const { return tag_.load(); }
    int current_purpose() const { return purpose_.load(); }
    // What the request in flight means when acknowledged (receive path).
    RequestContext current_context() const { return {purpose_.load(), changed_entry_.load(), ack_button_.load()}; }
    bool answer_flag() const { return answer_flag_.load(); }
    void clear_answer_flag() { answer_flag_.store(false); }
    void set_answer_flag();              // wakes the worker at once
    // The receive path's verdict on attempt `generation`: it counts only
    // while that attempt is still awaited, never for the one after it.
    // An answered poll stops the recover timer here, at the answer: the
    // worker then has nothing to tell the main thread for a poll cycle.
    void answer_attempt(quint64 generation);
    // The receive path releases the request with an outcome other than an acknowledgement.
    void release_refused(quint64 generation, int exception); // a Modbus exception: not repeated
    void release_garbled(quint64 generation);                 // a corrupted answer: not repeated
    // How the receive path released the attempt: 0 answered, > 0 that
    // exception, -1 garbled (tools and fuzzing read it beside the flag).
    int release_kind() const { return release_kind_.load(); }
    // The slave address of the probe answer in hand (receive path, before the flag).
    void note_answer_address(int address) { answer_address_.store(address); }
    int extra_timeout() const { return extra_timeout_.load(); }
    void set_extra_timeout(int ms) { extra_timeout_.store(ms); }
    void set_extra_answer_time(int ms) override { set_extra_timeout(ms); }
    void clear_link_idle() { link_idle_.store(false); }
    void set_single_repeat(bool on) { single_repeat_.store(on); }
    // The worker drops every pending request at its next cycle.
    void request_queue_drain() { drain_requested_.store(true); }

    // Waits with events pumped: until the link is idle and the queue empty,
    // until the worker is not busy, until the queue is empty, until a
    // transaction was reported. False when the limit passed first. Only for
    // sequences that must not go on before the instrument answered
    // (connecting, shutting down); an edit never waits.
    bool wait_link_quiet(int ms);
    // The same, but over as soon as the shutdown began: for a one-shot
    // program that a termination signal may end at any moment.
    bool wait_link_quiet_unless_ending(int ms);
    bool wait_not_busy(int ms);
    bool wait_queue_empty(int ms) override;
    bool wait_transaction_over() override { return wait_not_busy(extra_timeout() + 500); }
    bool pause(int ms) override;
    bool wait_answered(RequestId id, int ms) override;

    // The worker builds idle polls from these; the main thread refreshes them
    // after every definition load so the worker never reads the model.
    void update_layout();
    // The first status panel's colour as last set (the worker keeps an error showing).
    void set_status_colour(StatusColour c);
    StatusColour status_colour() const { return StatusColour(status_colour_.load()); }

protected:
    // The worker reads the flag; only the holds set it.
    void traffic_hold_changed(bool held) override { state_.hold_traffic.store(held); }

private:
    RequestId send_command(quint32 argument, int command, TryPolicy tries);
    enum class Notice { Retry, Success, StartRecover, StopRecover, Lost, IdentificationFailed, BusyOn, BusyOff, Answered };
    struct Posted {
        Notice notice;
        Answer answer;
    };
    void post(Notice n, Answer a = {}); // worker thread
    void report(const Answer& a);       // main thread: answered() once per transaction
    void report_later(Answer a);
    RequestId refused(Outcome why); // an id for a request that never reached the queue
    void deliver_notices();       // main thread
    void run();
    void cycle();
    bool wait_answer(int ms);
    void log_unanswered(const Request& r, const QByteArray& sent);
    void read_configuration_chunks();
    void drain_ring(); // worker thread
    // Worker thread: one attempt on the line and the end of its wait.
    bool send_attempt(char kind, int tag, const QByteArray& frame, const QByteArray& sent);
    void close_attempt();
    void let_line_settle();
    // The attempts whose answers may still come, late: the frame and when its wait ended.
    struct Missed {
        QByteArray frame;
        std::chrono::steady_clock::time_point at;
    };
    void note_missed(const QByteArray& frame);
    bool alone_on_line(const QByteArray& frame);
    std::vector<Missed> missed_; // worker only

    ConfiguratorState& state_;
    ParameterModel& model_;
    SerialPort& port_;
    RequestRing ring_;

    std::atomic<char> current_kind_{'\0'};
    char last_kind_ = '\0';           // worker only
    RequestId last_sent_id_ = 0;      // worker only
    int repeat_ = kRepeats;           // worker only
    RequestId repeats_of_ = 0;        // worker only: the request whose own repeats were taken
    int poll_failures_ = kPollFailures; // worker only
    bool settle_ = false;             // worker only: the line must go quiet before the next attempt
    std::chrono::steady_clock::time_point pause_from_; // worker only: where the pause before the next cycle counts from
    bool attempt_missed_ = false;     // worker only: an earlier attempt of this request went unanswered
    std::atomic<int> extra_timeout_{0};
    std::atomic<bool> answer_flag_{false};
    std::atomic<qint64> answered_at_ns_{0}; // steady clock, when the flag was last set by an answer
    // The busy cursor was asked on since the worker last asked it off:
    // only then does a cycle's end ask it off again.
    std::atomic<bool> cursor_busy_{false};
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
    std::vector<Posted> notices_;
    WakeUp* notice_bell_ = nullptr; // rung by the worker, answered on the main thread

    // Held while an attempt is written and while the receive path reads the
    // port, so every byte read is known to be from before or after it.
    mutable std::mutex line_mutex_;
    Awaited awaited_;                     // guarded by line_mutex_
    std::atomic<quint64> input_seen_{0};

    std::mutex wake_mutex_;
    std::condition_variable wake_;
    std::thread worker_;
    // The outcome the receive path gave the request in flight: 0 answered,
    // > 0 an exception code, -1 garbled.
    std::atomic<int> release_kind_{0};
    std::atomic<int> answer_address_{-1};
    std::atomic<int> changed_entry_{-1};
    std::atomic<int> ack_button_{0};
    RequestId next_id_ = 0;           // main thread only
    quint64 connection_serial_ = 0;   // main thread only
    quint64 poll_serial_ = 0;         // main thread only
    std::set<RequestId> open_;        // main thread only
};

} // namespace qv
