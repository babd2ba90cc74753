/*
 * Passes the port name to the programmer through a text file and launches it as a separate
 * process; the two steps share no state and report failure in their results instead of throwing.
 */
#include "link/programmer.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSaveFile>
#include <QStandardPaths>

namespace qv {

QString documents_folder()
{
    return QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
}

QString programmer_port_file(const QString& documents)
{
    return QDir(documents).filePath(QStringLiteral("ZEBU_Bin/Init.txt"));
}

QString write_programmer_port(const QString& documents, const QString& porta)
{
    const QString path = programmer_port_file(documents);
    if (porta == QLatin1String("NO") || !QFileInfo::exists(path))
        return {};
    // The programmer may read it at any moment: never half written.
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly)) {
        return f.errorString();
    }
    // A failed write makes commit() fail as well, so checking there is enough; until then the old
    // file stays in place.
    f.write(porta.toLocal8Bit() + "\r\n");
    if (!f.commit())
        return f.errorString();
    return {};
}

ProgrammerStart start_programmer(const QString& folder)
{
    ProgrammerStart result;
    const QString program = QDir(folder).filePath(QLatin1String(kProgrammerName));
    // A directory of that name counts as missing too. `error` stays empty in this case, so a
    // caller has to look at both.
    if (!QFileInfo(program).isFile()) {
        result.missing = true;
        return result;
    }
    qint64 pid = 0;
    // An argument list, no shell: the path may hold anything.
    if (!QProcess::startDetached(program, {}, {}, &pid) || pid <= 0) {
        result.error = QStringLiteral("cannot start ") + program;
        return result;
    }
    result.pid = pid_t(pid);
    return result;
}

} // namespace qv
