#pragma once
// Fetching the instrument's logger memory: the instrument prints its lines on
// the serial line, so for the download the port is lent away from Modbus and
// the text goes line by line into the chosen file. The download owns the
// loan: however it ends, the line is given back clean.

#include <QByteArray>
#include <QFile>
#include <QObject>
#include <QString>

#include <functional>

namespace qv {

class MemoryDownload : public QObject {
    Q_OBJECT
public:
    // A line without its ending is cut here: an instrument printing garbage
    // must not grow the pending text without bound.
    static constexpr qsizetype kMaxLine = 4096;

    // `loan(true)` lends the port away from Modbus, `loan(false)` gives it
    // back (the connection's begin_port_loan / end_port_loan).
    MemoryDownload(QString file, std::function<void(bool)> loan, QObject* parent = nullptr);
    ~MemoryDownload() override;

    // Empties (or creates) the file and lends the port. False when the file
    // cannot be written: nothing is lent then.
    bool start();
    // Characters taken from the receive buffer. A line ends at LF; a CR right
    // before the LF belongs to the ending, any other CR to the text.
    void take(const QByteArray& chars);
    // The instrument paused: the file is closed so others can read it; a
    // later line opens it again for appending.
    void pause();
    // EXIT or any close: the unfinished line is written, the file closed and
    // the port given back. Safe to call twice.
    void finish();

    bool running() const { return running_; }
    int lines() const { return lines_; }
    const QByteArray& pending() const { return pending_; }
    QString error() const { return error_; }

signals:
    void lineWritten(int count);

private:
    bool write_line(const QByteArray& line);

    std::function<void(bool)> loan_;
    QFile file_;
    QByteArray pending_;
    int lines_ = 0;
    bool running_ = false;
    bool failed_ = false; // logged once per run of failures
    QString error_;
};

} // namespace qv
