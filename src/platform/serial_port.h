#pragma once
// The serial line to the instrument over POSIX termios: 8 data bits, no
// parity, one stop bit, raw, no flow control, DTR and RTS low.
//
// Threads: open, close, read and the received-characters signal belong to
// the main thread; write() may be called from the worker thread. A mutex
// around the descriptor makes close wait for a write in progress, so a write
// never lands on a closed or reused descriptor.

#include <QByteArray>
#include <QObject>
#include <QString>

#include <atomic>
#include <mutex>

class QSocketNotifier;

namespace qv {

class SerialPort : public QObject {
    Q_OBJECT
public:
    explicit SerialPort(QObject* parent = nullptr);
    ~SerialPort() override;

    void setDeviceName(const QString& name) { device_ = name; }
    QString deviceName() const { return device_; }

    // Takes effect at once when open, else at the next open. Exactly the
    // rates of kLineRates (baud_table.h) are accepted; those without a
    // termios constant (28800) are set through termios2. A refused rate, or
    // one the driver refuses, leaves the rate as it was.
    bool setBaudRate(int baud);
    int baudRate() const { return baud_; }

    bool open();
    void close();
    // The last open failed because the user may not open the device.
    bool permissionDenied() const { return permission_denied_; }
    bool isOpen() const { return fd_.load(std::memory_order_acquire) >= 0; }
    QString errorString() const { return error_; }

    // Any thread. Writes the whole frame or fails; -1 when closed or on error.
    qint64 write(const QByteArray& bytes);
    // The same, after throwing away whatever arrived and was not read yet:
    // nothing received before a request went out can pass for its answer.
    qint64 writeFresh(const QByteArray& bytes);

    // Main thread. rxChar fires once per batch: reading (even zero bytes)
    // arms it again.
    int bytesAvailable() const;
    QByteArray read(int max);
    QByteArray readAll() { return read(bytesAvailable()); }
    void discardInput(); // any thread

    // The descriptor, for tests that read back the line settings.
    int handle() const { return fd_.load(std::memory_order_acquire); }

signals:
    // Characters arrived; `count` is the number buffered now.
    void rxChar(int count);
    // The device failed (removed adapter, hung-up pseudo-terminal).
    void errorOccurred(const QString& text);

private:
    void onReadable();
    bool configure(int fd, int baud);
    qint64 write_locked(int fd, const QByteArray& bytes); // fd_mutex_ held

    QString device_;
    int baud_ = 115200;
    QString error_;
    std::atomic<int> fd_{-1};
    std::mutex fd_mutex_; // held by write(), discardInput() and close()
    QSocketNotifier* notifier_ = nullptr;
    bool hung_up_ = false; // the device is gone: the notifier stays off
    bool permission_denied_ = false;
};

// Whether this user may open `device` for reading and writing, asked
// without opening it (opening a serial port can reset the instrument).
// A missing device is not refused: its failure is another one.
bool may_open_port(const QString& device);

// The name of the group that owns the device node ("dialout"), its number
// when the group has no name, empty when the node cannot be read.
QString device_group(const QString& device);

} // namespace qv
