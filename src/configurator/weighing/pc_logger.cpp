/*
 * Appends a weight sample to a text file on every timer tick until it is stopped or a limit is
 * reached. start() checks all settings, prepares the file and takes its present line count as the
 * baseline; tick() then samples, writes, counts and tests the limit. A gap in the connection and a
 * run of write errors are each reported once, through flags that the next good line clears.
 */
#include "weighing/pc_logger.h"

#include "model/app_log.h"
#include "model/numbers.h"

#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QSaveFile>

#include <cmath>

namespace qv {

// The timer belongs to the caller and must outlive the logger. A timeout outside a run does no
// harm, as tick() checks running_.
PcLogger::PcLogger(QTimer& timer, std::function<Sample()> sample, std::function<QDateTime()> clock, QObject* parent)
    : QObject(parent), sample_(std::move(sample)), clock_(std::move(clock)), timer_(timer)
{
    connect(&timer_, &QTimer::timeout, this, &PcLogger::tick);
}

std::optional<double> PcLogger::parse_interval(const QString& text)
{
    const auto v = parse_real(text);
    // Below a tenth the timer would be a busy loop; above a day, a typing slip.
    if (!v || *v < 0.1 || *v > 86400)
        return std::nullopt;
    return v;
}

std::optional<qint64> PcLogger::parse_limit(const QString& text)
{
    const QString t = text.trimmed();
    // Twelve digits always fit in a qint64, so the conversion below cannot overflow.
    if (t.isEmpty() || t.size() > 12)
        return std::nullopt;
    // isDigit() also accepts digits of other scripts, hence the ASCII test. Signs fail as well, so
    // a limit is never negative.
    for (QChar c : t)
        if (!c.isDigit() || c.unicode() > 127)
            return std::nullopt;
    return t.toLongLong();
}

// A last line without its ending counts as a line; a file that cannot be opened counts as 0.
int PcLogger::count_lines(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    int lines = 0;
    while (!f.atEnd()) {
        f.readLine();
        ++lines;
    }
    return lines;
}

int PcLogger::verify_logfile(const QString& path)
{
    counter_ = count_lines(path);
    // The baseline for StopRule::Count, which limits the lines added and not the length of the
    // file.
    start_lines_ = counter_;
    emit counted(counter_);
    return counter_;
}

// Every setting is checked before the file is touched, so a refused setting never costs the user
// an existing log.
PcLogger::Refusal PcLogger::start(const Settings& settings, bool truncate)
{
    if (settings.file.trimmed().isEmpty())
        return Refusal::NoFile;
    const auto interval = parse_interval(settings.interval);
    if (!interval)
        return Refusal::BadInterval;
    qint64 limit = 0;
    // With the manual rule the limit text is not even parsed, so it may hold anything.
    if (settings.rule != StopRule::Manual) {
        const auto l = parse_limit(settings.limit);
        if (!l)
            return Refusal::BadLimit;
        limit = *l;
    }
    const bool exists = QFileInfo::exists(settings.file);
    if (!exists || truncate) {
        // An empty file, whole: a failed truncation leaves the old one as it was.
        QSaveFile empty(settings.file);
        if (!empty.open(QIODevice::WriteOnly) || !empty.commit()) {
            scrivi_log(QStringLiteral("Errore: Log PC (") + empty.errorString() + QLatin1Char(')'));
            return Refusal::CannotCreate;
        }
    }
    path_ = settings.file;
    separator_ = settings.separator;
    rule_ = settings.rule;
    limit_ = limit;
    interval_s_ = *interval;
    verify_logfile(path_);
    ticks_ = 0;
    failing_ = false;
    offline_marked_ = false;
    running_ = true;
    // Whole milliseconds: 0.5 s gives 500, and the longest interval allowed, 86,400,000, still
    // fits in an int.
    timer_.start(int(*interval * 1000));
    return Refusal::None;
}

void PcLogger::stop()
{
    timer_.stop();
    if (!running_)
        return;
    // Cleared before the signal, so a slot that calls stop() again does not cause a second one.
    running_ = false;
    emit stopped();
}

QString PcLogger::line_for(const Sample& s) const
{
    const QDateTime now = clock_ ? clock_() : QDateTime::currentDateTime();
    const QLocale system = QLocale::system();
    QStringList fields {system.toString(now.date(), QLocale::ShortFormat), system.toString(now.time(), QLocale::LongFormat)};
    if (!s.online)
        return (fields << QStringLiteral("OFFLINE")).join(u';');
    // Takes the text by value because replace() changes it in place. With a comma as separator,
    // 12.5 becomes 12,5, which cannot be mistaken for the semicolon between fields.
    auto weight = [this](QString w) { return w.replace(u'.', separator_); };
    fields << weight(s.weight);
    for (const QString& c : s.cells)
        fields << weight(c);
    return fields.join(u';');
}

// `error` must not be null; it is set only when false is returned.
bool PcLogger::append(const QString& line, QString* error)
{
    QFile f(path_);
    // Opened and closed per line: other programs may read the file between samples.
    if (!f.open(QIODevice::WriteOnly | QIODevice::Append)) {
        *error = f.errorString();
        return false;
    }
    const QByteArray bytes = (line + QStringLiteral("\r\n")).toUtf8();
    // The flush makes a full disk show up here, where it can be reported, because close() returns
    // no result.
    if (f.write(bytes) != bytes.size() || !f.flush()) {
        *error = f.errorString();
        return false;
    }
    return true;
}

bool PcLogger::limit_reached() const
{
    switch (rule_) {
    case StopRule::Manual: return false;
    // With 10 lines at the start and a limit of 5, this holds once the counter reaches 15.
    case StopRule::Count: return counter_ - start_lines_ >= limit_;
    // Time is counted in ticks, not read from the clock: at 2.5 s and a limit of 10, tick 3 gives
    // 7 and tick 4 gives 10.
    case StopRule::Time: return qint64(double(ticks_) * interval_s_) >= limit_;
    }
    return false;
}

void PcLogger::tick()
{
    if (!running_)
        return;
    // Counted before anything is written, so offline and failed ticks still use up the time limit.
    ++ticks_;
    const Sample s = sample_ ? sample_() : Sample {};
    // Offline, one line marks the gap; no weight is written for it.
    const bool write = s.online || !offline_marked_;
    if (write) {
        QString error;
        if (append(line_for(s), &error)) {
            ++counter_;
            // Set only after a successful write, so an OFFLINE line that failed is tried again on
            // the next tick.
            offline_marked_ = !s.online;
            emit counted(counter_);
            if (failing_) {
                failing_ = false;
                emit recovered();
            }
        } else if (!failing_) {
            // Silences repeated reports until a line is written again, which sends recovered()
            // once.
            failing_ = true;
            scrivi_log(QStringLiteral("Errore: Log PC (") + error + QLatin1Char(')'));
            emit writeFailed(error);
        }
    }
    // Tested on every tick, even when nothing was written; otherwise a timed run could not end
    // while offline.
    if (limit_reached())
        stop();
}

} // namespace qv
