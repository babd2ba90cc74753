#pragma once
// Logging the shown weight to a CSV file on the PC, one line per tick. A
// silent stop loses a day's data, so the logger says when it cannot write
// and when the instrument is not there, and keeps trying.

#include <QDateTime>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <functional>
#include <optional>

namespace qv {

class PcLogger : public QObject {
    Q_OBJECT
public:
    enum class StopRule { Manual = 0, Count = 1, Time = 2 };

    struct Settings {
        QString file;
        QString interval; // seconds, as typed
        StopRule rule = StopRule::Manual;
        QString limit;    // logs or seconds, as typed
        QChar separator = u'.'; // replaces the "." of every weight written
    };
    // What one tick logs: the main display's text and, where the build has
    // them, the weight of each load cell ("." as separator).
    struct Sample {
        bool online = false;
        QString weight;
        QStringList cells;
    };
    enum class Refusal { None, NoFile, BadInterval, BadLimit, CannotCreate };

    // `timer` paces the ticks (the window's, so that shutting down stops it).
    PcLogger(QTimer& timer, std::function<Sample()> sample, std::function<QDateTime()> clock,
             QObject* parent = nullptr);

    // Seconds between samples: a number from 0.1 to 86400.
    static std::optional<double> parse_interval(const QString& text);
    // A limit: a whole number, 0 or more.
    static std::optional<qint64> parse_limit(const QString& text);
    // The lines of `path` (0 when it does not exist).
    static int count_lines(const QString& path);

    // Counts the file's lines: the counter and its starting point.
    int verify_logfile(const QString& path);
    // `truncate`: an existing file is emptied, else new lines are appended.
    Refusal start(const Settings& settings, bool truncate);
    void stop();
    // One sample; the timer calls it, a test may too.
    void tick();

    bool running() const { return running_; }
    int counter() const { return counter_; }
    int start_lines() const { return start_lines_; }
    int interval_ms() const { return timer_.interval(); }
    // True while the last tick could not write its line.
    bool failing() const { return failing_; }
    QTimer& timer() { return timer_; }

signals:
    void counted(int lines);
    void stopped();
    // The first failure of a run of failures; `recovered` when a line went in again.
    void writeFailed(const QString& error);
    void recovered();

private:
    bool append(const QString& line, QString* error);
    QString line_for(const Sample& s) const;
    bool limit_reached() const;

    std::function<Sample()> sample_;
    std::function<QDateTime()> clock_;
    QChar separator_ = u'.';
    QTimer& timer_;
    QString path_;
    StopRule rule_ = StopRule::Manual;
    qint64 limit_ = 0;
    double interval_s_ = 1.0;
    int counter_ = 0;
    int start_lines_ = 0;
    qint64 ticks_ = 0;
    bool running_ = false;
    bool failing_ = false;
    bool offline_marked_ = false;
};

} // namespace qv
