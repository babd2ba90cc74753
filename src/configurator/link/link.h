#pragma once
// What the windows and the procedures may ask of the link: transactions with
// ids and outcomes, the link's notices, and its lifecycle. The request queue,
// the worker and the receive path stay behind it.

#include "link/transaction.h"
#include "model/value_codec.h"

#include <QObject>
#include <QString>

#include <utility>

namespace qv {

class TrafficHold;

// Status colours of the first status-bar panel.
enum class StatusColour { Normal = 0, Success = 1, Error = 3 };

class Link : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // ---- transactions (main thread; none waits for the answer) ----------------
    // Each returns the request's id; answered() reports its outcome once,
    // also for a request refused at once (reported after the caller returned).
    virtual RequestId read(int code) = 0;                 // one parameter; applied to the pages when answered
    // A value typed as text: the model reads it, the image stores it, then it is sent.
    virtual RequestId write(int code, const QString& text, RequestContext context = {}) = 0;
    virtual RequestId write_entry(int entry, RequestContext context = {}) = 0; // the value the entry holds
    // The value's register bytes, as they are: no text is read on the way.
    virtual RequestId write_value(int entry, const codec::Value& value, RequestContext context = {}) = 0;
    virtual RequestId command(quint32 argument, int command) = 0; // an instrument command
    // The same, sent at most twice: for a command the instrument may have
    // carried out although its answer was lost.
    virtual RequestId command_tried_twice(quint32 argument, int command) = 0;
    // A configuration command; `answer_ms`: the instrument's extra time to
    // answer it, for a command that takes long to carry out.
    virtual RequestId config_command(int code, int answer_ms = 0) = 0;
    virtual RequestId read_record(int record, int bytes) = 0; // a setup record into the image
    virtual RequestId write_record(int record, const QByteArray& data) = 0;
    // The device search's own requests, sent once each with the given wait,
    // also while traffic is held (the search holds it to keep the polls
    // away): an identification read at address 1 that any address may answer
    // (the answer carries the answering address), and a single parameter read.
    virtual RequestId probe(int wait_ms) = 0;
    virtual RequestId read_once(int code, int wait_ms) = 0;
    // Extra time the next requests are given to be answered (an instrument
    // that restarts its network interface answers late).
    virtual void set_extra_answer_time(int ms) = 0;
    // Transactions submitted and not yet reported.
    virtual int unanswered() const = 0;
    virtual bool is_open(RequestId id) const = 0;

    // ---- waits: events are handled meanwhile; false when the limit passed ------
    // Only for sequences that must not go on before the instrument answered
    // (connecting, shutting down); an edit handler never waits. The first two
    // also end, false, once the shutdown began: nothing is answered after it.
    virtual bool wait_answered(RequestId id, int ms) = 0;
    virtual bool wait_queue_empty(int ms) = 0;
    // A window that must not change under a transaction in flight (a
    // language change) waits for it, at most the extra time plus 500 ms.
    virtual bool wait_transaction_over() = 0;
    // A pause the instrument is owed before the next step (events run); it
    // ends early, false, once the shutdown began.
    virtual bool pause(int ms) = 0;

    // ---- what the polls say ------------------------------------------------------
    virtual bool connected() const = 0;
    // Counts identifications, and poll answers applied during a complete connection.
    virtual quint64 connection_serial() const = 0;
    virtual quint64 poll_serial() const = 0;

    // ---- lifecycle ---------------------------------------------------------------
    virtual bool port_open() const = 0;
    virtual bool shutdown_begun() const = 0;
    virtual void request_shutdown() = 0;                  // the worker ends by itself
    // The instrument changed under the program (a reset, a restore's store):
    // the worker reads its configuration again before it polls on.
    virtual void read_configuration_again() = 0;
    virtual bool wait_worker_stopped(int ms) = 0;
    virtual QString last_retry_text() const = 0;

    // ---- holding the traffic (main thread) ----------------------------------------
    // While a hold lives the worker sends no poll and no queued request but
    // the device search's own, and read, write and command are refused. Holds
    // nest; each ends with its object, and nothing else ends it.
    [[nodiscard]] TrafficHold hold_traffic();
    bool traffic_held() const { return holds_ > 0; }

protected:
    // The first hold taken, or the last one ended.
    virtual void traffic_hold_changed(bool held) { (void)held; }

private:
    friend class TrafficHold;
    void add_hold()
    {
        if (holds_++ == 0)
            traffic_hold_changed(true);
    }
    void drop_hold()
    {
        if (holds_ > 0 && --holds_ == 0)
            traffic_hold_changed(false);
    }
    int holds_ = 0;

signals:
    // A transaction is over. Values of an answered read were applied before.
    void answered(const qv::Answer& answer);
    // Every notice is emitted on the main thread.
    void statusText(const QString& text);     // first status-bar panel
    void retryStatus();                       // a request is sent again: see last_retry_text()
    void statusColour(int colour);            // StatusColour
    void statusSuccess();                     // the worker's green status
    void startRecoverTimer();                 // unless a recovery is in progress
    void stopRecoverTimer();
    void instrumentLost();                    // `connected` was cleared: show offline
    void identificationFailed();              // default option lists
    void busyCursorOn();
    void busyCursorOff();
    void commandQueued();                     // a command was queued: hide the progress bar
    void configurationReadQueued();           // start the follow-up timer in state 3
    void stored();                            // the instrument acknowledged a store
    void answerStored();                      // an answer's bytes went into the parameter image
    void shutdownRequested();                 // nothing may start any more
};

// A hold on the link's traffic, released when the object ends (or by
// release()); an empty one holds nothing.
class TrafficHold {
public:
    TrafficHold() = default;
    TrafficHold(TrafficHold&& other) noexcept : link_(std::exchange(other.link_, nullptr)) {}
    TrafficHold& operator=(TrafficHold&& other) noexcept
    {
        if (this != &other) {
            release();
            link_ = std::exchange(other.link_, nullptr);
        }
        return *this;
    }
    TrafficHold(const TrafficHold&) = delete;
    TrafficHold& operator=(const TrafficHold&) = delete;
    ~TrafficHold() { release(); }

    void release()
    {
        if (Link* l = std::exchange(link_, nullptr))
            l->drop_hold();
    }
    bool holding() const { return link_ != nullptr; }

private:
    friend class Link;
    explicit TrafficHold(Link& link) : link_(&link) { link.add_hold(); }
    Link* link_ = nullptr;
};

inline TrafficHold Link::hold_traffic()
{
    return TrafficHold(*this);
}

} // namespace qv
