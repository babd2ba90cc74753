/*
 * Processes are found by reading /proc anew on each call, with no state kept between calls. A
 * process yields the path from its exe link, or argv[0] when the link gives nothing, and
 * process_matches() compares that with the wanted name. The search by name, the check of one pid
 * and the termination all rest on this comparison, while pid_alive() looks only at the state
 * letter in stat.
 */
#include "platform/process_list.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <csignal>
#include <unistd.h>

namespace qv {

namespace {

const QLatin1StringView kDeleted(" (deleted)");

QString read_exe_link(const QString& proc_dir)
{
    const QByteArray link = QFile::encodeName(proc_dir + QStringLiteral("/exe"));
    char buf[4096];
    const ssize_t n = ::readlink(link.constData(), buf, sizeof buf);
    // readlink() cuts a long target without an error, so a full buffer may hold half a path and
    // counts as unreadable.
    if (n <= 0 || size_t(n) >= sizeof buf)
        return {};
    return QFile::decodeName(QByteArray(buf, int(n)));
}

QString read_argv0(const QString& proc_dir)
{
    QFile f(proc_dir + QStringLiteral("/cmdline"));
    if (!f.open(QIODevice::ReadOnly))
        return {};
    const QByteArray bytes = f.read(4096);
    // Arguments are separated by NUL: "/opt/a/Krv\0-v\0" gives "/opt/a/Krv".
    const qsizetype nul = bytes.indexOf('\0');
    return QFile::decodeName(nul >= 0 ? bytes.left(nul) : bytes);
}

bool dir_matches(const QString& proc_dir, const QString& name)
{
    QString exe = read_exe_link(proc_dir);
    return process_matches(exe, exe.isEmpty() ? read_argv0(proc_dir) : QString(), name);
}

QString proc_dir_of(pid_t pid)
{
    return QStringLiteral("/proc/%1").arg(pid);
}

} // namespace

bool process_matches(const QString& exe_link, const QString& argv0, const QString& name)
{
    if (name.isEmpty())
        return false;
    QString path = exe_link;
    if (path.endsWith(kDeleted))
        path.chop(kDeleted.size());
    if (path.isEmpty())
        path = argv0;
    if (path.isEmpty())
        return false;
    // "/opt/a/Krv (deleted)" has become "/opt/a/Krv" here and gives "Krv"; without a slash
    // lastIndexOf() is -1 and the whole text is the file name.
    const QString file = path.mid(path.lastIndexOf(u'/') + 1);
    return file.compare(name, Qt::CaseInsensitive) == 0 || path.compare(name, Qt::CaseInsensitive) == 0;
}

QList<pid_t> process_ids()
{
    QList<pid_t> pids;
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& entry : entries) {
        bool numeric = false;
        const qlonglong pid = entry.toLongLong(&numeric);
        if (numeric && pid > 0)
            pids << pid_t(pid);
    }
    return pids;
}

QList<pid_t> processes_named(const QString& name)
{
    QList<pid_t> pids;
    for (const pid_t pid : process_ids()) {
        // A process that ended since the listing has neither link nor argv[0] left to read, so it
        // does not match.
        if (dir_matches(QStringLiteral("/proc/") + QString::number(pid), name))
            pids << pid;
    }
    return pids;
}

bool process_running(const QString& name)
{
    return !processes_named(name).isEmpty();
}

bool pid_alive(pid_t pid)
{
    if (pid <= 0)
        return false;
    QFile f(proc_dir_of(pid) + QStringLiteral("/stat"));
    if (!f.open(QIODevice::ReadOnly))
        return false;
    // "pid (comm) S ...": the command may hold ')' itself, the state follows the last one.
    const QByteArray stat = f.read(4096);
    const qsizetype close = stat.lastIndexOf(')');
    if (close < 0 || close + 2 >= stat.size())
        return false;
    // In "12 (a) b) S" the last ')' is at index 8 and the state at 10. Sleeping and stopped
    // processes count as alive.
    const char state = stat[close + 2];
    return state != 'Z' && state != 'X' && state != 'x';
}

bool pid_runs(pid_t pid, const QString& name)
{
    if (pid <= 0)
        return false;
    // A zombie has no executable link any more and no argv: it runs nothing.
    return dir_matches(proc_dir_of(pid), name);
}

bool terminate_pid(pid_t pid, const QString& name)
{
    // Also keeps zero and negative pids from kill(), which would take them as process groups. True
    // below means the signal was sent, not that the process has ended.
    if (!pid_runs(pid, name))
        return false;
    return ::kill(pid, SIGTERM) == 0;
}

} // namespace qv
