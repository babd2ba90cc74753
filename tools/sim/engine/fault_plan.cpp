/*
 * Turns a comma-separated text into faults and hands them out as requests arrive. Faults that
 * alter a single answer are merged by take() into one action, while silence and unplug leave the
 * plan through take_timed() or take_triggered(), depending on whether they name a request kind.
 * The three share one list, and their counters change as they are asked, so each request should be
 * put to take() and take_triggered() once.
 */
#include "fault_plan.h"

namespace qv::sim {

namespace {
struct KindName {
    RequestKind kind;
    const char* name;
};
// Read in both directions, by kind_name and kind_from_name, so a name printed can be parsed again.
constexpr KindName kKinds[] = {
    {RequestKind::Poll, "poll"},           {RequestKind::Config, "config"},
    {RequestKind::Ident, "ident"},         {RequestKind::Read, "read"},
    {RequestKind::Write, "write"},         {RequestKind::Command, "command"},
    {RequestKind::ConfigCommand, "cfgcmd"}, {RequestKind::RecordRead, "record-read"},
    {RequestKind::RecordWrite, "record-write"}, {RequestKind::Boot, "boot"},
    {RequestKind::Other, "other"},
};

// `needs_arg` demands a number after "=". `timed` guides the parser only: the plan's methods test
// for Silence and Unplug themselves, so a further timed mode has to be added there too.
struct ModeName {
    FaultMode mode;
    const char* name;
    bool needs_arg;
    bool timed;
};
constexpr ModeName kModes[] = {
    {FaultMode::Drop, "drop", false, false},       {FaultMode::Late, "late", true, false},
    {FaultMode::Split, "split", true, false},      {FaultMode::Corrupt, "corrupt", false, false},
    {FaultMode::Exception, "exception", true, false}, {FaultMode::WrongAddress, "wrongaddr", true, false},
    {FaultMode::Silence, "silence", true, true},   {FaultMode::Unplug, "unplug", true, true},
};
} // namespace

const char* kind_name(RequestKind k)
{
    for (const auto& kn : kKinds)
        if (kn.kind == k)
            return kn.name;
    return "other";
}

std::optional<RequestKind> kind_from_name(const QString& name)
{
    for (const auto& kn : kKinds)
        if (name == QLatin1String(kn.name))
            return kn.kind;
    return std::nullopt;
}

// Each entry reads mode[=number][:kind[=code][:count[:skip]]], by position. One bad entry rejects
// the whole text, while an empty text gives an empty list. `error` may be null.
std::optional<std::vector<Fault>> parse_faults(const QString& text, QString* error)
{
    std::vector<Fault> out;
    auto fail = [&](const QString& text) {
        if (error)
            *error = text;
        return std::nullopt;
    };
    for (const QString& raw : text.split(',', Qt::SkipEmptyParts)) {
        const QStringList parts = raw.trimmed().split(':');
        const QString head = parts.value(0);
        const QString mode_text = head.section('=', 0, 0);
        const ModeName* mode = nullptr;
        for (const auto& m : kModes)
            if (mode_text == QLatin1String(m.name))
                mode = &m;
        if (!mode)
            return fail("unknown fault mode: " + mode_text);
        Fault f {mode->mode};
        if (mode->needs_arg) {
            bool ok = false;
            f.arg = head.section('=', 1).toInt(&ok);
            if (!ok || f.arg < 0)
                return fail("fault needs a number: " + raw);
        }
        if (parts.size() > 1) {
            if (parts[1] != QLatin1String("any")) {
                const QString kind_text = parts[1].section('=', 0, 0);
                const auto k = kind_from_name(kind_text);
                if (!k)
                    return fail("unknown request kind: " + parts[1]);
                f.any_kind = false;
                f.kind = *k;
                if (parts[1].contains('=')) {
                    bool ok = false;
                    f.code = parts[1].section('=', 1).toInt(&ok);
                    // "drop:command=6" is accepted, "drop:read=6" is refused.
                    if (!ok || f.code < 0 || (f.kind != RequestKind::Command && f.kind != RequestKind::ConfigCommand))
                        return fail("a code belongs to command or cfgcmd: " + raw);
                }
            }
        }
        if (parts.size() > 2) {
            bool ok = false;
            f.remaining = parts[2].toInt(&ok);
            if (!ok || f.remaining < 0)
                return fail("bad count: " + raw);
        }
        if (mode->timed && f.code >= 0)
            return fail("a timed fault names no code: " + raw);
        // A timed fault leaves the plan once handed out, so no other count makes sense. The field
        // may still be written as 1 to reach the skip behind it, as in "silence=500:read:1:2".
        if (parts.size() > 2 && mode->timed && f.remaining != 1)
            return fail("a timed fault takes no count: " + raw);
        if (parts.size() > 3) {
            bool ok = false;
            f.skip = parts[3].toInt(&ok);
            if (!ok || f.skip < 0)
                return fail("bad skip: " + raw);
        }
        if (parts.size() > 4)
            return fail("too many fields: " + raw);
        out.push_back(f);
    }
    return out;
}

// Appends to what is still pending; the order matters where take() lets a later fault override an
// earlier one.
void FaultPlan::add(const std::vector<Fault>& faults)
{
    faults_.insert(faults_.end(), faults.begin(), faults.end());
}

// For "drop:read:2:1" the first read passes and uses up the skip, the next two are dropped, and
// the fault is then erased. Every matching fault counts this request, even when several apply at
// once.
FaultAction FaultPlan::take(RequestKind kind, int code)
{
    FaultAction action;
    for (auto it = faults_.begin(); it != faults_.end();) {
        Fault& f = *it;
        const bool timed = f.mode == FaultMode::Silence || f.mode == FaultMode::Unplug;
        // A negative code in the fault matches any code. Requests that do not match leave both
        // skip and count untouched.
        if (timed || (!f.any_kind && f.kind != kind) || (f.code >= 0 && f.code != code)) {
            ++it;
            continue;
        }
        if (f.skip > 0) {
            --f.skip;
            ++it;
            continue;
        }
        // Delays add up, so "late=100,late=50" waits 150 ms; for the other numbered modes the last
        // fault in the list wins.
        switch (f.mode) {
        case FaultMode::Drop: action.drop = true; break;
        case FaultMode::Late: action.delay_ms += f.arg; break;
        case FaultMode::Split: action.split_pause_ms = f.arg; break;
        case FaultMode::Corrupt: action.corrupt = true; break;
        case FaultMode::Exception: action.exception_code = f.arg; break;
        case FaultMode::WrongAddress: action.address = f.arg; break;
        default: break;
        }
        // A count of 0 fails the first test, so such a fault stays in force for good.
        if (f.remaining > 0 && --f.remaining == 0)
            it = faults_.erase(it);
        else
            ++it;
    }
    return action;
}

// Hands over the timed faults tied to no kind of request, at once and without waiting out their
// skip, which stays in the returned fault.
std::vector<Fault> FaultPlan::take_timed()
{
    std::vector<Fault> timed;
    for (auto it = faults_.begin(); it != faults_.end();) {
        if ((it->mode == FaultMode::Silence || it->mode == FaultMode::Unplug) && it->any_kind) {
            timed.push_back(*it);
            it = faults_.erase(it);
        } else {
            ++it;
        }
    }
    return timed;
}

// The counterpart for timed faults that name a kind: each waits for a matching request. With a
// skip of 2, the first two matches only count down and the third releases it.
std::vector<Fault> FaultPlan::take_triggered(RequestKind kind, int code)
{
    std::vector<Fault> timed;
    for (auto it = faults_.begin(); it != faults_.end();) {
        const bool timed_mode = it->mode == FaultMode::Silence || it->mode == FaultMode::Unplug;
        if (!timed_mode || it->any_kind || it->kind != kind || (it->code >= 0 && it->code != code)) {
            ++it;
        } else if (it->skip > 0) {
            --it->skip;
            ++it;
        } else {
            timed.push_back(*it);
            it = faults_.erase(it);
        }
    }
    return timed;
}

} // namespace qv::sim
