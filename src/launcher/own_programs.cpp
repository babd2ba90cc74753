#include "launcher/own_programs.h"

#include "platform/process_list.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>
#include <unistd.h>

namespace qv {

namespace {

QString read_link(const QString& path)
{
    char buf[4096];
    const ssize_t n = ::readlink(QFile::encodeName(path).constData(), buf, sizeof buf);
    if (n <= 0 || size_t(n) >= sizeof buf)
        return {};
    return QFile::decodeName(QByteArray(buf, int(n)));
}

bool owned_by_us(const QString& proc_dir)
{
    struct stat st;
    return ::stat(QFile::encodeName(proc_dir).constData(), &st) == 0 && st.st_uid == ::getuid();
}

} // namespace

QString resolved_path(const QString& path)
{
    const QString canonical = QFileInfo(path).canonicalFilePath();
    return canonical.isEmpty() ? QDir::cleanPath(path) : canonical;
}

QList<pid_t> own_processes(const QStringList& programs)
{
    QStringList wanted;
    for (const QString& p : programs)
        wanted << resolved_path(p);
    QList<pid_t> pids;
    for (const pid_t pid : process_ids()) {
        const QString dir = QStringLiteral("/proc/") + QString::number(pid);
        // Another user's process is not ours to wait for, whatever it runs.
        if (!owned_by_us(dir))
            continue;
        // Our own processes' links are readable; a zombie's is gone and
        // it runs nothing any more.
        const QString exe = read_link(dir + QStringLiteral("/exe"));
        if (exe.isEmpty())
            continue;
        for (const QString& w : wanted)
            if (process_matches(exe, QString(), w)) {
                pids << pid;
                break;
            }
    }
    return pids;
}

} // namespace qv
