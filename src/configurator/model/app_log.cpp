/*
 * Appends one timestamped line per call to the log in the data folder, opening and closing the
 * file each time. Only the start message checks the size, so a log can grow past the limit until
 * the program starts again.
 */
#include "model/app_log.h"

#include "platform/program_folder.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <mutex>

namespace qv {

namespace {
// One lock around open-append-close so lines from the worker and the main
// thread never interleave.
std::mutex g_log_mutex;

void rotate_if_large(const QString& path, const QString& backup)
{
    if (QFileInfo(path).size() <= kLogRotateBytes)
        return;
    // QFile::copy does not overwrite an existing file, so the previous backup has to go first.
    QFile::remove(backup);
    if (!QFile::copy(path, backup))
        return; // keep the log rather than lose it
    QFile f(path);
    f.open(QIODevice::WriteOnly | QIODevice::Truncate);
}
} // namespace

bool scrivi_log(const QString& message)
{
    std::lock_guard lock(g_log_mutex);
    const QString folder = data_folder();
    const QString path = folder + "logfile.txt";

    if (message == QLatin1String("Applicazione: Avvio"))
        rotate_if_large(path, folder + "logfile.bak");

    const QLocale locale = QLocale::system();
    const QString line = locale.toString(QDate::currentDate(), QLocale::ShortFormat) + ' ' +
                         locale.toString(QTime::currentTime(), QLocale::LongFormat) + " - " +
                         message + "\r\n";
    // Opened without the Text flag, so the CR LF built above reaches the file unchanged.
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Append))
        return false;
    const QByteArray bytes = line.toUtf8();
    return f.write(bytes) == bytes.size();
}

} // namespace qv
