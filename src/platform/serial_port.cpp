#include "platform/serial_port.h"

#include "platform/arbitrary_rate.h"
#include "platform/baud_table.h"

#include <QFile>
#include <QSocketNotifier>

#include <array>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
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
} // namespace

SerialPort::SerialPort(QObject* parent) : QObject(parent) {}

SerialPort::~SerialPort()
{
    close();
}

bool SerialPort::setBaudRate(int baud)
{
    if (!is_line_rate(baud))
        return false;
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
        ::ioctl(fd, TIOCNXCL);
        ::close(fd);
    }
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
    if (fd >= 0)
        ::tcflush(fd, TCIFLUSH);
    return write_locked(fd, bytes);
}

qint64 SerialPort::write_locked(int fd, const QByteArray& bytes)
{
    if (fd < 0)
        return -1;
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
    const int fd = fd_.load(std::memory_order_acquire);
    int n = 0;
    if (fd < 0 || ::ioctl(fd, FIONREAD, &n) != 0)
        return 0;
    return n;
}

QByteArray SerialPort::read(int max)
{
    const int fd = fd_.load(std::memory_order_acquire);
    if (fd < 0)
        return {};
    if (notifier_ && !notifier_->isEnabled() && !hung_up_)
        notifier_->setEnabled(true);
    if (max <= 0)
        return {};
    QByteArray buf(max, '\0');
    const ssize_t n = ::read(fd, buf.data(), size_t(max));
    if (n <= 0)
        return {};
    buf.resize(n);
    return buf;
}

void SerialPort::discardInput()
{
    std::lock_guard lock(fd_mutex_);
    const int fd = fd_.load(std::memory_order_acquire);
    if (fd >= 0)
        ::tcflush(fd, TCIFLUSH);
}

void SerialPort::onReadable()
{
    const int count = bytesAvailable();
    if (count > 0) {
        // Level-triggered: quiet the notifier until the receiver has read, so
        // bytes waiting for the end-of-frame silence do not fire it again.
        if (notifier_)
            notifier_->setEnabled(false);
        emit rxChar(count);
        return;
    }
    // Readable with nothing to read: the device hung up or went away. Stop
    // the notifier so a dead descriptor does not spin the event loop.
    const int fd = fd_.load(std::memory_order_acquire);
    pollfd p {fd, POLLIN, 0};
    if (fd < 0 || ::poll(&p, 1, 0) <= 0 || !(p.revents & (POLLHUP | POLLERR | POLLNVAL)))
        return;
    if (notifier_)
        notifier_->setEnabled(false);
    hung_up_ = true;
    error_ = (p.revents & POLLHUP) ? QStringLiteral("hang-up") : QStringLiteral("device error");
    emit errorOccurred(error_);
}

bool may_open_port(const QString& device)
{
    if (::access(QFile::encodeName(device).constData(), R_OK | W_OK) == 0)
        return true;
    return errno != EACCES && errno != EPERM;
}

QString device_group(const QString& device)
{
    struct stat st {};
    if (::stat(QFile::encodeName(device).constData(), &st) != 0)
        return {};
    std::array<char, 4096> buffer {};
    struct group entry {};
    struct group* found = nullptr;
    if (::getgrgid_r(st.st_gid, &entry, buffer.data(), buffer.size(), &found) == 0 && found && found->gr_name)
        return QString::fromLocal8Bit(found->gr_name);
    return QString::number(st.st_gid);
}

} // namespace qv
