#pragma once
// Which programs run: one snapshot of /proc per check. A process counts as
// running `name` when its executable's file name or full path equals `name`
// without regard to case. The executable comes from /proc/<pid>/exe (a file
// replaced while running reads "<path> (deleted)"); where that link cannot
// be read (another user's process) argv[0] stands in.
//
// A script's process is its interpreter, so the programs looked for are
// compiled ones.

#include <QList>
#include <QString>

#include <sys/types.h>

namespace qv {

// Every process id in /proc now.
QList<pid_t> process_ids();

// One process as the check sees it.
bool process_matches(const QString& exe_link, const QString& argv0, const QString& name);

// The pids running `name` now, this process included when it matches.
QList<pid_t> processes_named(const QString& name);
bool process_running(const QString& name);

// Whether `pid` is a live process (not ended, not a zombie), whatever it runs.
bool pid_alive(pid_t pid);

// Whether `pid` is alive and still runs `name` (a pid can be reused).
bool pid_runs(pid_t pid, const QString& name);

// Ends `pid` with SIGTERM when it still runs `name`; false when it did not.
bool terminate_pid(pid_t pid, const QString& name);

} // namespace qv
