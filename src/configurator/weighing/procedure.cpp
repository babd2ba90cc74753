/*
 * Runs a chain of link transactions as one state machine. start() resets the result and calls the
 * subclass's begin(), which sends requests and hands expect() a continuation for each answer.
 * Answers come in through on_answered(), which runs the continuation or stores the answer until it
 * is asked for; a single continuation waits at a time. end() is the one way out of Running: it
 * drops what is pending, stores the result and emits finished.
 */
#include "weighing/procedure.h"

#include "link/pump.h"
#include "model/app_log.h"

#include <algorithm>

namespace qv {

Procedure::Procedure(Link& link, QObject* parent) : QObject(parent), link_(link)
{
    answers_ = connect(&link_, &Link::answered, this, &Procedure::on_answered);
}

Procedure::~Procedure()
{
    disconnect(answers_);
}

void Procedure::start()
{
    if (running())
        return;
    result_ = Result {State::Running, {}, {}};
    // The log and the total are not reset here: log_ keeps the lines of earlier runs.
    done_ = 0;
    tracked_.clear();
    early_.clear();
    begin();
}

void Procedure::cancel()
{
    if (running())
        end(State::Cancelled, QStringLiteral("Cancelled"), {});
}

bool Procedure::wait(int ms)
{
    // Nothing is answered once the shutdown began: the caller goes on at once.
    return pump_until([this] { return !running() || link_.shutdown_begun(); }, ms) && !running();
}

void Procedure::set_total(int total)
{
    total_ = total;
    emit progress(done_, total_);
}

void Procedure::advance(int steps)
{
    done_ += steps;
    emit progress(done_, total_);
}

RequestId Procedure::track(RequestId id)
{
    tracked_.push_back(id);
    return id;
}

void Procedure::expect(RequestId id, std::function<void(const Answer&)> then)
{
    track(id);
    const auto early = std::find_if(early_.begin(), early_.end(), [id](const Answer& a) { return a.id == id; });
    if (early != early_.end()) {
        // Copied first, because erase() destroys the stored answer that `early` points at.
        const Answer a = *early;
        early_.erase(early);
        then(a);
        return;
    }
    waiting_for_ = id;
    then_ = std::move(then);
}

void Procedure::on_answered(const Answer& a)
{
    // The link's answers reach every listener, so ids not tracked here are passed over, as is
    // anything that comes after the end.
    if (!running() || std::find(tracked_.begin(), tracked_.end(), a.id) == tracked_.end())
        return;
    if (a.id != waiting_for_ || !then_) {
        early_.push_back(a);
        return;
    }
    waiting_for_ = 0;
    // Moved out before the call: the continuation usually calls expect() again, which would
    // otherwise overwrite the function being run.
    auto then = std::move(then_);
    then_ = nullptr;
    then(a);
}

void Procedure::run_in_turn(std::vector<std::function<RequestId()>> steps, std::function<void()> after)
{
    steps_ = std::move(steps);
    after_steps_ = std::move(after);
    next_in_turn(0);
}

void Procedure::await_in_turn(const std::vector<RequestId>& sent, std::function<void()> after)
{
    std::vector<std::function<RequestId()>> answers;
    // Tracking all ids up front keeps answers that overtake each other. With 7 and 8 sent, an
    // answer to 8 that comes first waits in early_ until 7 was acknowledged.
    for (const RequestId id : sent) {
        track(id);
        answers.push_back([id] { return id; });
    }
    run_in_turn(std::move(answers), std::move(after));
}

void Procedure::next_in_turn(std::size_t i)
{
    if (!running())
        return;
    if (i >= steps_.size()) {
        // Taken out before the call, since `after` may start another run_in_turn() and refill both
        // members.
        auto after = std::move(after_steps_);
        steps_.clear();
        if (after)
            after();
        return;
    }
    const RequestId id = steps_[i]();
    expect(id, [this, i](const Answer& a) {
        if (!a.ok()) {
            fail(outcome_text(a), a);
            return;
        }
        advance();
        next_in_turn(i + 1);
    });
}

void Procedure::succeed(const QString& message)
{
    end(State::Succeeded, message, {});
}

void Procedure::fail(const QString& message, const Answer& answer)
{
    // Once the program ends the link answers nothing more: a step it left
    // unanswered or refused as offline is no fault to log, and the log's
    // last line stays the end's.
    const bool cut_by_end = link_.shutdown_begun() &&
                            (answer.outcome == Outcome::NoAnswer || answer.outcome == Outcome::Offline);
    if (running() && !cut_by_end)
        write_log(QStringLiteral("Errore: ") + name() + QStringLiteral(" (") + message + u')');
    end(State::Failed, message, answer);
}

void Procedure::write_log(const QString& line)
{
    log_ << line;
    scrivi_log(line);
    emit logLine(line);
}

void Procedure::end(State s, const QString& message, const Answer& answer)
{
    if (!running())
        return;
    // Cleared before finished goes out, so steps set up by a slot that starts a new run are not
    // wiped.
    waiting_for_ = 0;
    then_ = nullptr;
    steps_.clear();
    after_steps_ = nullptr;
    result_ = Result {s, message, answer};
    emit finished(result_);
}

} // namespace qv
