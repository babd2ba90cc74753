#pragma once
// The serial line to the instrument over POSIX termios: 8 data bits, no
// parity, one stop bit, raw, no flow control, DTR and RTS low.
//
// A device name of the form "tcp://HOST:PORT" or "rfc2217://HOST:PORT"
// (network_line.h) is a line behind a serial device server instead, with the
// same interface: a dropped connection reports errorOccurred like a removed
// adapter, a refused one fails to open with the address in errorString().
// A network line that was connected once stays open while its server is
// away (nothing answers, as with the instrument switched off), so the
// reconnection finds it again once the server is back.
//
// Threads: open, close, read and the received-characters signal belong to
// the main thread; write() may be called from the worker thread. A mutex
// around the descriptor makes close wait for a write in progress, so a write
// never lands on a closed or reused descriptor.

#include <QByteArray>
#include <QObject>
#include <QString>

#include <atomic>
#include <memory>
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
    bool isOpen() const { return fd_.load(std::memory_order_acquire) >= 0 || awaiting_.load(std::memory_order_acquire); }
    QString errorString() const { return error_; }

    // The line is a network line: its bytes come in TCP segments, whose gaps
    // say nothing about where a frame ends.
    bool isNetwork() const;
    // Any thread: what the line adds to the wait for an answer, beyond the
    // instrument's own time: a network line's round trip, 0 on a local port.
    int answerDelayMs() const { return answer_delay_ms_.load(std::memory_order_relaxed); }

    // Any thread. Writes the whole frame or fails; -1 when closed or on error.
    qint64 write(const QByteArray& bytes);
    // The same, after throwing away whatever arrived and was not read yet:
    // nothing received before a request went out can pass for its answer.
    qint64 writeFresh(const QByteArray& bytes);

    // Main thread. The port takes the driver's bytes as they arrive; these
    // count and read what it holds, with no system call. rxChar fires once
    // per batch: reading (even zero bytes) arms it again.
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
    struct Network; // a network line's state, guarded by fd_mutex_
    void onReadable();
    bool configure(int fd, int baud);
    qint64 write_locked(int fd, const QByteArray& bytes); // fd_mutex_ held
    bool open_network();
    bool start_telnet(int fd, Network& net, QString* why);
    bool set_network_rate(int baud);
    void onNetworkReadable();
    void notify_received();

    QString device_;
    int baud_ = 115200;
    QString error_;
    std::atomic<int> fd_{-1};
    mutable std::mutex fd_mutex_; // held by write(), discardInput() and close(); the unread bytes and a network line's state too
    QSocketNotifier* notifier_ = nullptr;
    bool hung_up_ = false; // the device is gone: the notifier stays off
    bool permission_denied_ = false;
    QByteArray rx_;                     // received, not read yet; guarded by fd_mutex_
    bool armed_ = true;                 // rxChar may fire; guarded by fd_mutex_
    std::unique_ptr<Network> net_;      // while a network line is connected
    QString reached_;                   // the network line this port was last connected to
    std::atomic<bool> awaiting_{false}; // open, the server of a line that worked is away
    std::atomic<int> answer_delay_ms_{0};
};

// Whether this user may open `device` for reading and writing, asked
// without opening it (opening a serial port can reset the instrument).
// A missing device is not refused: its failure is another one. A network
// line is no file: nothing here refuses it.
bool may_open_port(const QString& device);

// The name of the group that owns the device node ("dialout"), its number
// when the group has no name, empty when the node cannot be read (and for
// a network line, which has no node).
QString device_group(const QString& device);

// Who may use a device node: its owning group, whether that group may both
// read and write it (joining a group that may not would not help), and the
// kernel's name of the node behind any link ("ttyUSB0"), for a udev rule.
struct DeviceAccess {
    QString group;
    bool group_may_read_write = false;
    QString kernel_name;
};
DeviceAccess device_access(const QString& device);

} // namespace qv
