#include "platform/serial_port.h"

#include "platform/arbitrary_rate.h"
#include "platform/baud_table.h"
#include "platform/network_line.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QFileInfo>
#include <QSocketNotifier>
#include <QTimer>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <termios.h>
#include <utility>
#include <unistd.h>

namespace qv {

namespace {
// B0 for a rate without its own constant.
speed_t speed_constant(int baud)
{
    switch (baud) {
    case 1200: return B1200;
    case 2400: return B2400;
    case 4800: return B4800;
    case 9600: return B9600;
    case 19200: return B19200;
    case 38400: return B38400;
    case 57600: return B57600;
    case 115200: return B115200;
    default: return B0;
    }
}

// A frame written to the line must leave within this time; a stuck adapter
// must not hold the worker (and a waiting close) forever.
constexpr int kWriteTimeoutMs = 2000;

// A network line is opened on the main thread: a server that does not
// answer holds the window only so long. Reconnecting to a line that worked
// is tried at every recovery, so each try is shorter.
constexpr int kConnectWaitMs = 3000;
constexpr int kReconnectWaitMs = 500;
// The Telnet server's answers to the option offer and to each rate.
constexpr int kTelnetAnswerMs = 1000;
// What a network line keeps of data nobody reads (a serial driver keeps 4 KiB).
constexpr qsizetype kMaxUnread = 1 << 20;

// The whole of `bytes` on socket `fd`, or false.
bool send_all(int fd, const QByteArray& bytes)
{
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::send(fd, bytes.constData() + done, size_t(bytes.size() - done), MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n > 0) {
            done += n;
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            pollfd p {fd, POLLOUT, 0};
            if (::poll(&p, 1, kWriteTimeoutMs) > 0 && !(p.revents & (POLLERR | POLLHUP | POLLNVAL)))
                continue;
        }
        return false;
    }
    return true;
}
} // namespace

struct SerialPort::Network {
    NetworkAddress address;
    telnet::Decoder decoder;
    telnet::Negotiation negotiation;
    QByteArray* rx = nullptr; // the port's unread data
    bool com_port = false; // the server sets its port's rate
    bool closed = false;   // the connection ended: nothing more goes out

    // Reads what the socket holds now: data onto `rx`, Telnet commands
    // answered, a rate the server reports into `baud`. False when the
    // server closed the connection or it failed, with the reason in `why`.
    bool take_input(int fd, std::optional<int>* baud, QString* why)
    {
        char buf[4096];
        for (;;) {
            const ssize_t n = ::recv(fd, buf, sizeof buf, MSG_DONTWAIT);
            if (n == 0) {
                *why = QStringLiteral("connection closed by the server");
                closed = true;
                return false;
            }
            if (n < 0) {
                if (errno == EINTR)
                    continue;
                if (errno == EAGAIN || errno == EWOULDBLOCK)
                    return true;
                *why = QString::fromLocal8Bit(std::strerror(errno)).toLower();
                closed = true;
                return false;
            }
            if (address.protocol == NetworkProtocol::Raw) {
                rx->append(buf, n);
            } else {
                std::vector<telnet::Command> commands;
                decoder.feed(QByteArrayView(buf, n), *rx, commands);
                for (const telnet::Command& c : commands) {
                    if (const auto rate = telnet::baud_answer(c); rate && baud)
                        *baud = rate;
                    const QByteArray reply = negotiation.answer(c);
                    if (!reply.isEmpty() && !send_all(fd, reply)) {
                        *why = QString::fromLocal8Bit(std::strerror(errno)).toLower();
                        return false;
                    }
                }
            }
            if (rx->size() > kMaxUnread)
                rx->remove(0, rx->size() - kMaxUnread); // an overrun, as on a serial driver
        }
    }

    // Reads until `done` holds or `deadline` passes; false when it did not.
    template <typename Done>
    bool take_until(int fd, Done done, const QDeadlineTimer& deadline, std::optional<int>* baud, QString* why)
    {
        while (!done()) {
            pollfd p {fd, POLLIN, 0};
            const int ready = ::poll(&p, 1, int(std::max<qint64>(0, deadline.remainingTime())));
            if (ready < 0 && errno == EINTR)
                continue;
            if (ready <= 0)
                return false;
            if (!take_input(fd, baud, why))
                return false;
        }
        return true;
    }
};

SerialPort::SerialPort(QObject* parent) : QObject(parent) {}

SerialPort::~SerialPort()
{
    close();
}

bool SerialPort::isNetwork() const
{
    return is_network_line(device_);
}

bool SerialPort::setBaudRate(int baud)
{
    if (!is_line_rate(baud))
        return false;
    if (net_ || awaiting_.load())
        return set_network_rate(baud);
    const int fd = fd_.load(std::memory_order_acquire);
    if (fd >= 0 && !configure(fd, baud)) {
        const QString error = error_;
        configure(fd, baud_); // the driver may have gone half-way
        error_ = error;
        return false;
    }
    baud_ = baud;
    return true;
}

bool SerialPort::configure(int fd, int baud)
{
    termios tio {};
    if (::tcgetattr(fd, &tio) != 0) {
        error_ = QString::fromLocal8Bit(std::strerror(errno));
        return false;
    }
    ::cfmakeraw(&tio);
    tio.c_cflag &= ~(CSIZE | PARENB | CSTOPB | CRTSCTS);
    tio.c_cflag |= CS8 | CLOCAL | CREAD;
    tio.c_iflag &= ~(IXON | IXOFF | IXANY | INPCK | ISTRIP);
    tio.c_cc[VMIN] = 0;
    tio.c_cc[VTIME] = 0;
    const speed_t speed = speed_constant(baud);
    if (speed != B0)
        ::cfsetspeed(&tio, speed);
    // An input rate left over from an arbitrary rate would outlive the new
    // output rate: with the input field clear, input follows output.
    tio.c_cflag &= ~CIBAUD;
    if (::tcsetattr(fd, TCSANOW, &tio) != 0 || (speed == B0 && !set_arbitrary_rate(fd, baud))) {
        error_ = QString::fromLocal8Bit(std::strerror(errno));
        return false;
    }
    // DTR and RTS low. A pseudo-terminal has no modem lines: that is fine.
    int lines = TIOCM_DTR | TIOCM_RTS;
    ::ioctl(fd, TIOCMBIC, &lines);
    return true;
}

bool SerialPort::open()
{
    close();
    if (is_network_line(device_))
        return open_network();
    const QByteArray path = device_.toLocal8Bit();
    const int fd = ::open(path.constData(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    permission_denied_ = fd < 0 && (errno == EACCES || errno == EPERM);
    if (fd < 0) {
        error_ = QString::fromLocal8Bit(std::strerror(errno));
        return false;
    }
    if (!::isatty(fd)) {
        error_ = QStringLiteral("not a serial device");
        ::close(fd);
        return false;
    }
    // Another program on the same line would corrupt every frame.
    ::ioctl(fd, TIOCEXCL);
    if (!configure(fd, baud_)) {
        ::close(fd);
        return false;
    }
    ::tcflush(fd, TCIOFLUSH);
    error_.clear();
    hung_up_ = false;
    {
        std::lock_guard lock(fd_mutex_);
        fd_.store(fd, std::memory_order_release);
    }
    notifier_ = new QSocketNotifier(fd, QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, &SerialPort::onReadable);
    return true;
}

void SerialPort::close()
{
    if (notifier_) {
        notifier_->setEnabled(false);
        delete notifier_;
        notifier_ = nullptr;
    }
    std::lock_guard lock(fd_mutex_);
    const int fd = fd_.exchange(-1, std::memory_order_acq_rel);
    if (fd >= 0) {
        if (!net_)
            ::ioctl(fd, TIOCNXCL);
        ::close(fd);
    }
    net_.reset();
    rx_.clear();
    armed_ = true;
    awaiting_.store(false, std::memory_order_release);
    answer_delay_ms_.store(0);
}

qint64 SerialPort::write(const QByteArray& bytes)
{
    std::lock_guard lock(fd_mutex_);
    return write_locked(fd_.load(std::memory_order_acquire), bytes);
}

qint64 SerialPort::writeFresh(const QByteArray& bytes)
{
    std::lock_guard lock(fd_mutex_);
    const int fd = fd_.load(std::memory_order_acquire);
    if (net_ && fd >= 0) {
        // What arrived before is read and thrown away; the Telnet commands in it are still answered.
        QString why;
        net_->take_input(fd, nullptr, &why);
    } else if (fd >= 0) {
        ::tcflush(fd, TCIFLUSH);
    }
    rx_.clear();
    return write_locked(fd, bytes);
}

qint64 SerialPort::write_locked(int fd, const QByteArray& bytes)
{
    if (awaiting_.load(std::memory_order_acquire))
        return bytes.size(); // nobody at the far end yet: the frame is lost, as on a line with nothing on it
    if (fd < 0)
        return -1;
    if (net_) {
        if (net_->closed)
            return -1;
        answer_delay_ms_.store(round_trip_ms(fd), std::memory_order_relaxed);
        const bool telnet = net_->address.protocol == NetworkProtocol::Telnet;
        return send_all(fd, telnet ? telnet::escape(bytes) : bytes) ? bytes.size() : -1;
    }
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
        if (n > 0) {
            done += n;
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            pollfd p {fd, POLLOUT, 0};
            if (::poll(&p, 1, kWriteTimeoutMs) > 0 && !(p.revents & (POLLERR | POLLHUP | POLLNVAL)))
                continue;
        }
        return -1;
    }
    return done;
}

int SerialPort::bytesAvailable() const
{
    std::lock_guard lock(fd_mutex_);
    return int(rx_.size());
}

QByteArray SerialPort::read(int max)
{
    std::lock_guard lock(fd_mutex_);
    armed_ = true;
    if (max >= rx_.size())
        return std::exchange(rx_, QByteArray());
    const qsizetype n = std::max(max, 0);
    QByteArray out = rx_.left(n);
    rx_.remove(0, n);
    return out;
}

void SerialPort::discardInput()
{
    std::lock_guard lock(fd_mutex_);
    const int fd = fd_.load(std::memory_order_acquire);
    if (net_ && fd >= 0) {
        QString why;
        net_->take_input(fd, nullptr, &why);
    } else if (fd >= 0) {
        ::tcflush(fd, TCIFLUSH);
    }
    rx_.clear();
}

void SerialPort::onReadable()
{
    if (net_) {
        onNetworkReadable();
        return;
    }
    // The driver's bytes move onto rx_ at once, so the notifier stays on (no
    // event-loop passes to switch it) and the receiver's count and read cost
    // no system call. Under the mutex: a flush for a new request cannot fall
    // between a read and its append and leave older bytes behind it.
    const int fd = fd_.load(std::memory_order_acquire);
    ssize_t n = 0;
    {
        std::lock_guard lock(fd_mutex_);
        char buf[4096];
        do
            n = ::read(fd, buf, sizeof buf);
        while (n < 0 && errno == EINTR);
        if (n > 0) {
            rx_.append(buf, n);
            if (rx_.size() > kMaxUnread)
                rx_.remove(0, rx_.size() - kMaxUnread);
        }
    }
    if (n > 0 || (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))) {
        notify_received();
        return;
    }
    // Readable with nothing to read: the device hung up or went away. Stop
    // the notifier so a dead descriptor does not spin the event loop.
    pollfd p {fd, POLLIN, 0};
    if (fd < 0 || ::poll(&p, 1, 0) <= 0 || !(p.revents & (POLLHUP | POLLERR | POLLNVAL)))
        return;
    if (notifier_)
        notifier_->setEnabled(false);
    hung_up_ = true;
    error_ = (p.revents & POLLHUP) ? QStringLiteral("hang-up") : QStringLiteral("device error");
    emit errorOccurred(error_);
}

// ---- a network line ----------------------------------------------------------------------

bool SerialPort::open_network()
{
    permission_denied_ = false;
    QString why;
    const auto address = parse_network_line(device_, &why);
    if (!address) {
        error_ = why;
        return false;
    }
    const bool worked_before = reached_ == device_;
    const int fd = connect_network_line(*address, worked_before ? kReconnectWaitMs : kConnectWaitMs, &why);
    if (fd < 0) {
        error_ = device_ + QStringLiteral(": ") + why;
        if (!worked_before)
            return false;
        // The server of a line that worked is away (restarting, rebooting):
        // the line stays named and open, and the next open tries again.
        awaiting_.store(true, std::memory_order_release);
        return true;
    }
    auto net = std::make_unique<Network>();
    net->address = *address;
    net->rx = &rx_; // not shared yet: fd_ is closed, nobody else touches it
    if (address->protocol == NetworkProtocol::Telnet && !start_telnet(fd, *net, &why)) {
        ::close(fd);
        error_ = device_ + QStringLiteral(": ") + why;
        return false;
    }
    // As a local port's input is flushed at open: nothing from before counts.
    rx_.clear();
    error_.clear();
    hung_up_ = false;
    reached_ = device_;
    {
        std::lock_guard lock(fd_mutex_);
        net_ = std::move(net);
        fd_.store(fd, std::memory_order_release);
    }
    answer_delay_ms_.store(round_trip_ms(fd), std::memory_order_relaxed);
    notifier_ = new QSocketNotifier(fd, QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, &SerialPort::onReadable);
    return true;
}

bool SerialPort::start_telnet(int fd, Network& net, QString* why)
{
    if (!send_all(fd, net.negotiation.opening())) {
        *why = QString::fromLocal8Bit(std::strerror(errno)).toLower();
        return false;
    }
    const QDeadlineTimer negotiated(kTelnetAnswerMs);
    why->clear();
    if (!net.take_until(fd, [&] { return net.negotiation.com_port_accepted() || net.negotiation.com_port_refused(); },
                        negotiated, nullptr, why)) {
        if (why->isEmpty())
            *why = QStringLiteral("no Telnet answer within %1 ms (a raw TCP line is named tcp://HOST:PORT)").arg(kTelnetAnswerMs);
        return false;
    }
    // A Telnet server without the COM-port control keeps its own rate, as a raw line does.
    net.com_port = net.negotiation.com_port_accepted();
    if (!net.com_port)
        return true;
    if (!send_all(fd, telnet::com_port_line(baud_))) {
        *why = QString::fromLocal8Bit(std::strerror(errno)).toLower();
        return false;
    }
    std::optional<int> rate;
    if (!net.take_until(fd, [&] { return rate.has_value(); }, QDeadlineTimer(kTelnetAnswerMs), &rate, why)) {
        if (why->isEmpty())
            *why = QStringLiteral("the server did not confirm %1 baud").arg(baud_);
        return false;
    }
    if (*rate != baud_) {
        *why = QStringLiteral("the server set %1 baud, not %2").arg(*rate).arg(baud_);
        return false;
    }
    return true;
}

bool SerialPort::set_network_rate(int baud)
{
    // A raw line, or a server without the COM-port control, runs at the rate
    // its server was given; the rate is only remembered for the next open.
    if (!net_ || !net_->com_port) {
        baud_ = baud;
        return true;
    }
    std::optional<int> rate;
    QString why;
    {
        std::lock_guard lock(fd_mutex_);
        const int fd = fd_.load(std::memory_order_acquire);
        if (send_all(fd, telnet::com_port_baud(baud)))
            net_->take_until(fd, [&] { return rate.has_value(); }, QDeadlineTimer(kTelnetAnswerMs), &rate, &why);
        else
            why = QString::fromLocal8Bit(std::strerror(errno)).toLower();
    }
    // Data that came meanwhile waits for its reader as usual.
    QTimer::singleShot(0, this, &SerialPort::notify_received);
    if (rate == baud) {
        baud_ = baud;
        return true;
    }
    error_ = device_ + QStringLiteral(": ") +
             (rate ? QStringLiteral("the server set %1 baud, not %2").arg(*rate).arg(baud)
                   : why.isEmpty() ? QStringLiteral("the server did not confirm %1 baud").arg(baud) : why);
    return false;
}

void SerialPort::notify_received()
{
    int count = 0;
    {
        std::lock_guard lock(fd_mutex_);
        if (!armed_ || rx_.isEmpty())
            return;
        armed_ = false;
        count = int(rx_.size());
    }
    emit rxChar(count);
}

void SerialPort::onNetworkReadable()
{
    QString why;
    bool alive = true;
    {
        std::lock_guard lock(fd_mutex_);
        alive = net_->take_input(fd_.load(std::memory_order_acquire), nullptr, &why);
    }
    if (!alive) {
        // Like an adapter pulled out: the notifier stays off until the port is closed.
        if (notifier_)
            notifier_->setEnabled(false);
        hung_up_ = true;
        error_ = device_ + QStringLiteral(": ") + why;
    }
    notify_received();
    if (!alive)
        emit errorOccurred(error_);
}

bool may_open_port(const QString& device)
{
    if (is_network_line(device))
        return true;
    if (::access(QFile::encodeName(device).constData(), R_OK | W_OK) == 0)
        return true;
    return errno != EACCES && errno != EPERM;
}

QString device_group(const QString& device)
{
    return device_access(device).group;
}

DeviceAccess device_access(const QString& device)
{
    DeviceAccess access;
    if (is_network_line(device))
        return access;
    struct stat st {};
    if (::stat(QFile::encodeName(device).constData(), &st) != 0)
        return access;
    access.group_may_read_write = (st.st_mode & S_IRGRP) && (st.st_mode & S_IWGRP);
    access.kernel_name = QFileInfo(QFileInfo(device).canonicalFilePath()).fileName();
    std::array<char, 4096> buffer {};
    struct group entry {};
    struct group* found = nullptr;
    if (::getgrgid_r(st.st_gid, &entry, buffer.data(), buffer.size(), &found) == 0 && found && found->gr_name)
        access.group = QString::fromLocal8Bit(found->gr_name);
    else
        access.group = QString::number(st.st_gid);
    return access;
}

} // namespace qv
