#pragma once
// "Cal_log.txt" beside the program: how many calibrations were made with the
// configurator and when the last one was. Two lines, CR LF, UTF-8; replaced
// whole so that a failed write never leaves half a file.

#include <QDateTime>
#include <QLocale>
#include <QString>

#include <functional>
#include <optional>

namespace qv {

struct CalLogCaptions {
    QString count = QStringLiteral("12");
    QString date = QStringLiteral("Monday 14/12/2014 14:44");
};

class CalLog {
public:
    using Clock = std::function<QDateTime()>;
    CalLog(QString folder, Clock clock = [] { return QDateTime::currentDateTime(); }, QLocale locale = QLocale());

    // The file's lines over the captions; none when there is no file.
    std::optional<CalLogCaptions> load(const CalLogCaptions& shown) const;
    // Counts one calibration: the captions advance even when the file cannot
    // be written (logged), so the calibration goes on.
    CalLogCaptions count(const CalLogCaptions& shown) const;
    QString path() const;
    // "dddd dd/mm/yyyy hh:nn" with the locale's day name.
    QString date_text(const QDateTime& t) const;

private:
    QString folder_;
    Clock clock_;
    QLocale locale_;
};

} // namespace qv
