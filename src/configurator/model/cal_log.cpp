/*
 * Keeps the calibration count and the date of the last one in a small text file. The caller holds
 * the captions: load() replaces them with the file's lines, and count() works out the next pair
 * from the captions it is given, without reading the file again, then saves and returns it. A file
 * that cannot be read or written is logged.
 */
#include "model/cal_log.h"

#include "model/app_log.h"

#include <QFile>
#include <QSaveFile>
#include <QStringList>

namespace qv {

CalLog::CalLog(QString folder, Clock clock, QLocale locale)
    : folder_(std::move(folder)), clock_(std::move(clock)), locale_(std::move(locale))
{
}

QString CalLog::path() const
{
    return folder_ + QStringLiteral("/Cal_log.txt");
}

QString CalLog::date_text(const QDateTime& t) const
{
    // Only the day name follows the locale; with an English one, 5 March 2024 at 09:07 gives
    // "Tuesday 05/03/2024 09:07".
    return locale_.dayName(t.date().dayOfWeek(), QLocale::LongFormat) + u' ' +
           t.toString(QStringLiteral("dd/MM/yyyy HH:mm"));
}

std::optional<CalLogCaptions> CalLog::load(const CalLogCaptions& shown) const
{
    QFile f(path());
    if (!f.exists())
        return std::nullopt;
    if (!f.open(QIODevice::ReadOnly)) {
        scrivi_log(QStringLiteral("Errore: Lettura Cal_log.txt (") + f.errorString() + u')');
        return std::nullopt;
    }
    // Splitting an empty file still yields one empty line, so the count caption becomes empty and
    // the next count() starts again at 1.
    const QStringList lines = QString::fromUtf8(f.readAll()).split(QStringLiteral("\r\n"));
    CalLogCaptions out = shown;
    // A missing line leaves its caption empty.
    out.count = lines.size() > 0 ? lines.at(0) : QString();
    out.date = lines.size() > 1 ? lines.at(1) : QString();
    return out;
}

CalLogCaptions CalLog::count(const CalLogCaptions& shown) const
{
    bool ok = false;
    // "41" becomes "42"; text that is no number, or a negative one, restarts the count at 1.
    const qint64 n = shown.count.trimmed().toLongLong(&ok);
    CalLogCaptions out;
    if (!ok || n < 0) {
        scrivi_log(QStringLiteral("Errore: Cal_log.txt (contatore non numerico: '") + shown.count +
                   QStringLiteral("')"));
        out.count = QStringLiteral("1");
    } else {
        out.count = QString::number(n + 1);
    }
    out.date = date_text(clock_());
    QSaveFile file(path());
    const QByteArray bytes = (out.count + QStringLiteral("\r\n") + out.date + QStringLiteral("\r\n")).toUtf8();
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        scrivi_log(QStringLiteral("Errore: Scrittura Cal_log.txt (") + file.errorString() + u')');
    return out;
}

} // namespace qv
