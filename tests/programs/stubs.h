#pragma once
// The compiled stub program (tests/support/stub_program.cpp) placed under
// the names the suite starts, and what it left behind.

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include <sys/types.h>

namespace qv::test {

// Copies the stub to `path` (folders made), executable.
inline bool install_stub(const QString& path, const char* source = QV_STUB)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile::remove(path);
    return QFile::copy(QString::fromLocal8Bit(source), path) &&
           QFile::setPermissions(path, QFile::permissions(path) | QFileDevice::ExeOwner);
}

// The pids of the stub at `path` that have started, from their argv files.
inline QList<pid_t> stub_starts(const QString& path)
{
    QList<pid_t> pids;
    const QFileInfo fi(path);
    for (const QString& f : QDir(fi.absolutePath()).entryList({fi.fileName() + ".argv.*"}, QDir::Files))
        if (!f.endsWith(".tmp"))
            pids << pid_t(f.section('.', -1).toLongLong());
    return pids;
}

inline QStringList stub_args(const QString& path, pid_t pid)
{
    QFile f(path + ".argv." + QString::number(pid));
    if (!f.open(QIODevice::ReadOnly))
        return {"<no argv file>"};
    return QString::fromLocal8Bit(f.readAll()).split('\n', Qt::SkipEmptyParts);
}

inline QByteArray stub_opened(const QString& path, pid_t pid)
{
    QFile f(path + ".opened." + QString::number(pid));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Tells every copy at `path` to end.
inline void stop_stub(const QString& path)
{
    QFile f(path + ".stop");
    f.open(QIODevice::WriteOnly);
}

} // namespace qv::test
