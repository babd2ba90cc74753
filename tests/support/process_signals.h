#pragma once
// Whether a running process has put its own handler on a signal: sending it
// earlier would only measure the default action.

#include <QByteArray>
#include <QFile>
#include <QString>

namespace qv::test {

inline bool catches(qint64 pid, int signal)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return false;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("SigCgt:"))
            return (line.mid(7).trimmed().toULongLong(nullptr, 16) >> (signal - 1)) & 1;
    return false;
}

} // namespace qv::test
