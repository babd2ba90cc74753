#pragma once
// Which of the installation's programs run for this user. The Launcher waits
// for what it started, so a configurator of the same name that another user
// runs, or a copy of the suite elsewhere, never keeps it hidden; a build
// started by hand from the same installation still does, since it holds the
// one configurator lock too.

#include <QList>
#include <QStringList>

#include <sys/types.h>

namespace qv {

// The processes of this user (its real uid) whose executable is one of
// `programs` (absolute paths; compared after resolving links, without
// regard to case as process names are).
QList<pid_t> own_processes(const QStringList& programs);

// `path` with its links resolved; the path itself when it does not exist.
QString resolved_path(const QString& path);

} // namespace qv
