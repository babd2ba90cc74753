#pragma once
// Line faults the simulated instrument injects on request, for one kind of
// request or for the next N answers.
//
// Text form, items separated by commas:  mode[=arg][:kind[:count[:skip]]]
//   drop                      answer nothing
//   late=MS                   answer MS milliseconds late
//   split=MS                  send the first half, pause MS, then the rest
//   corrupt                   flip the CRC
//   exception=CODE            exception answer with that code
//   wrongaddr=A               answer from address A
//   silence=MS                answer nothing for MS
//   unplug=MS                 the pseudo-terminal goes away for MS
// kind: any | poll | config | ident | read | write | command | cfgcmd | record-read |
//       record-write | boot  (default any); command and cfgcmd may name one code, as
//       command=7 or cfgcmd=160; count: answers affected (default 1, 0 = every one);
//       skip: requests of that kind let through untouched first (default 0).
// Silence and unplug start at once, or, given a kind, when a request of that
// kind arrives (after `skip` of them): that request is lost with the line.
// They take no count.

#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace qv::sim {

enum class RequestKind { Poll, Config, Ident, Read, Write, Command, ConfigCommand, RecordRead, RecordWrite, Boot, Other };

const char* kind_name(RequestKind k);
std::optional<RequestKind> kind_from_name(const QString& name); // "any" gives nullopt via `any`

enum class FaultMode { Drop, Late, Split, Corrupt, Exception, WrongAddress, Silence, Unplug };

struct Fault {
    FaultMode mode;
    int arg = 0;
    bool any_kind = true;
    RequestKind kind = RequestKind::Other;
    int code = -1;     // a command kind: only this command code (-1: any)
    int remaining = 1; // 0: forever
    int skip = 0;      // matching requests still to let through
};

// Parses the text form; on error returns nullopt and sets `error`.
std::optional<std::vector<Fault>> parse_faults(const QString& text, QString* error);

// What to do with one answer.
struct FaultAction {
    bool drop = false;
    int delay_ms = 0;
    int split_pause_ms = -1;
    bool corrupt = false;
    std::optional<int> exception_code;
    std::optional<int> address;
};

class FaultPlan {
public:
    void add(const std::vector<Fault>& faults);
    void clear() { faults_.clear(); }
    // Consumes the matching faults for one request of `kind` (`code`: the
    // command code of a command, else -1).
    FaultAction take(RequestKind kind, int code = -1);
    // Silence and unplug faults are timed, not per request: the caller pulls
    // out those that start at once, and those a request of `kind` sets off.
    std::vector<Fault> take_timed();
    std::vector<Fault> take_triggered(RequestKind kind, int code = -1);
    bool empty() const { return faults_.empty(); }

private:
    std::vector<Fault> faults_;
};

} // namespace qv::sim
