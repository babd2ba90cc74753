/*
 * Turns the characters received from the serial line into lines of a file while the port is on
 * loan. start() opens the file and only then takes the loan; take() collects characters in
 * pending_ and writes out each line that is complete or too long. finish() writes what is left and
 * returns the loan, and the destructor calls it too.
 */
#include "weighing/memory_download.h"

#include "model/app_log.h"

namespace qv {

MemoryDownload::MemoryDownload(QString file, std::function<void(bool)> loan, QObject* parent)
    : QObject(parent), loan_(std::move(loan)), file_(std::move(file))
{
}

MemoryDownload::~MemoryDownload()
{
    // This may still write a last line and call loan_, so whatever loan_ refers to must outlive
    // this object.
    finish();
}

bool MemoryDownload::start()
{
    // A second start must not truncate the file being filled or lend the port twice.
    if (running_)
        return true;
    if (!file_.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        error_ = file_.errorString();
        scrivi_log(QStringLiteral("Errore: DATALOGGER (") + error_ + QLatin1Char(')'));
        return false;
    }
    pending_.clear();
    lines_ = 0;
    failed_ = false;
    running_ = true;
    if (loan_)
        loan_(true);
    return true;
}

void MemoryDownload::take(const QByteArray& chars)
{
    if (!running_)
        return;
    pending_ += chars;
    qsizetype lf;
    // One call may bring several lines or only part of one, so it loops until neither a line
    // ending nor kMaxLine characters remain.
    while ((lf = pending_.indexOf('\n')) >= 0 || pending_.size() >= kMaxLine) {
        QByteArray line;
        // With the LF at position 5000, the first 4096 characters go out as one line and the rest
        // follows with its LF at 904.
        if (lf >= 0 && lf <= kMaxLine) {
            const qsizetype end = lf > 0 && pending_.at(lf - 1) == '\r' ? lf - 1 : lf;
            line = pending_.left(end);
            pending_.remove(0, lf + 1);
        } else {
            line = pending_.left(kMaxLine);
            pending_.remove(0, kMaxLine);
        }
        if (write_line(line))
            emit lineWritten(++lines_);
    }
}

// Every line ends in CR LF whatever the instrument sent, hence the two extra bytes in the check.
bool MemoryDownload::write_line(const QByteArray& line)
{
    // A line after a pause closed the file is appended rather than lost.
    const bool ok = (file_.isOpen() || file_.open(QIODevice::WriteOnly | QIODevice::Append))
                    && file_.write(line + "\r\n") == line.size() + 2 && file_.flush();
    if (!ok) {
        error_ = file_.errorString();
        if (!failed_)
            scrivi_log(QStringLiteral("Errore: DATALOGGER (") + error_ + QLatin1Char(')'));
        failed_ = true;
        return false;
    }
    failed_ = false;
    return true;
}

void MemoryDownload::pause()
{
    file_.close();
}

void MemoryDownload::finish()
{
    if (!running_)
        return;
    // Cleared first, so a slot of lineWritten that calls finish() again returns at once.
    running_ = false;
    if (!pending_.isEmpty()) {
        // The instrument stopped mid-line: what came is kept.
        if (write_line(pending_))
            emit lineWritten(++lines_);
        pending_.clear();
    }
    file_.close();
    if (loan_)
        loan_(false);
}

} // namespace qv
