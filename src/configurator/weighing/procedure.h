#pragma once
// A procedure drives the instrument through steps of transactions: it shows
// how far it got, can be cancelled, and ends with one result and a message.
// No widgets: pages only start it and show what it reports.

#include "link/link.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

namespace qv {

class Procedure : public QObject {
    Q_OBJECT
public:
    enum class State { Idle, Running, Succeeded, Failed, Cancelled };
    struct Result {
        State state = State::Idle;
        QString message;
        Answer answer; // the transaction that ended it, when one did
    };

    explicit Procedure(Link& link, QObject* parent = nullptr);
    ~Procedure() override;

    void start();
    // Nothing further is sent; an answer still on its way is ignored.
    void cancel();

    State state() const { return result_.state; }
    bool running() const { return result_.state == State::Running; }
    bool finished_ok() const { return result_.state == State::Succeeded; }
    const Result& result() const { return result_; }
    int done() const { return done_; }
    int total() const { return total_; }
    const QStringList& log() const { return log_; }
    // Runs the event loop until the procedure ended or `ms` passed, for the
    // callers that must not return earlier (a button that waits for its answer);
    // also returns, false, once the link's shutdown began.
    bool wait(int ms);

signals:
    void progress(int done, int total);
    void logLine(const QString& line);
    void finished(const qv::Procedure::Result& result);

protected:
    // The first step; called by start().
    virtual void begin() = 0;
    // Names the procedure in its log lines.
    virtual QString name() const = 0;

    Link& link() { return link_; }
    void set_total(int total);
    void advance(int steps = 1);
    // Marks a transaction as the procedure's: its answer is kept even when it
    // comes before the procedure asks for it (a question shown meanwhile).
    RequestId track(RequestId id);
    // Runs `then` with the answer of `id` unless the procedure ended first.
    void expect(RequestId id, std::function<void(const Answer&)> then);
    // Sends each transaction after the previous one was acknowledged; the
    // first other outcome fails the procedure. Each counts as one step.
    void run_in_turn(std::vector<std::function<RequestId()>> steps, std::function<void()> after);
    // The same for transactions already sent together: their answers are
    // checked in the order sent, each counting as one step.
    void await_in_turn(const std::vector<RequestId>& sent, std::function<void()> after);
    void succeed(const QString& message = {});
    void fail(const QString& message, const Answer& answer = {});
    void write_log(const QString& line);

private:
    void on_answered(const Answer& a);
    void next_in_turn(std::size_t i);
    void end(State s, const QString& message, const Answer& answer);

    Link& link_;
    Result result_;
    int done_ = 0;
    int total_ = 0;
    QStringList log_;
    RequestId waiting_for_ = 0;
    std::vector<RequestId> tracked_;
    std::vector<Answer> early_;
    std::function<void(const Answer&)> then_;
    std::vector<std::function<RequestId()>> steps_;
    std::function<void()> after_steps_;
    QMetaObject::Connection answers_;
};

} // namespace qv

Q_DECLARE_METATYPE(qv::Procedure::Result)
