#pragma once
// A minimal blocking Modbus master on a device path, for driving the
// simulated instrument without an event loop.

#include "link/frames.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QString>

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

namespace qv::test {

class RawMaster {
public:
    explicit RawMaster(const QString& path)
    {
        fd_ = ::open(path.toLocal8Bit().constData(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        if (fd_ >= 0) {
            termios tio {};
            ::tcgetattr(fd_, &tio);
            ::cfmakeraw(&tio);
            ::tcsetattr(fd_, TCSANOW, &tio);
        }
    }
    ~RawMaster()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    bool ok() const { return fd_ >= 0; }

    // Sends the request with its CRC and returns everything that arrives until
    // the line has been quiet for `quiet_ms` after the first byte, or nothing
    // after `timeout_ms`. `first_byte_ms` tells when the first byte came.
    QByteArray transact(const QByteArray& request, int timeout_ms = 1000, int quiet_ms = 40, qint64* first_byte_ms = nullptr)
    {
        drain();
        const QByteArray frame = request + checksum(request);
        if (::write(fd_, frame.constData(), size_t(frame.size())) != frame.size())
            return {};
        QElapsedTimer clock;
        clock.start();
        return collect(timeout_ms, quiet_ms, clock, first_byte_ms);
    }

    // Collects bytes until quiet, returning each chunk separated by a pause
    // longer than `quiet_ms` as seen by the caller.
    QByteArray collect(int timeout_ms, int quiet_ms, QElapsedTimer& clock, qint64* first_byte_ms = nullptr)
    {
        QByteArray out;
        int wait = timeout_ms;
        char buf[512];
        for (;;) {
            pollfd p {fd_, POLLIN, 0};
            if (::poll(&p, 1, wait) <= 0 || !(p.revents & POLLIN))
                break;
            const ssize_t n = ::read(fd_, buf, sizeof buf);
            if (n <= 0)
                break;
            if (out.isEmpty() && first_byte_ms)
                *first_byte_ms = clock.elapsed();
            out.append(buf, n);
            wait = quiet_ms;
        }
        return out;
    }

    void drain()
    {
        char buf[512];
        while (::read(fd_, buf, sizeof buf) > 0) {
        }
    }
    int fd() const { return fd_; }

private:
    int fd_ = -1;
};

} // namespace qv::test
