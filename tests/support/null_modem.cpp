/*
 * Carries bytes across pseudo-terminal masters so that code under test can open the slave ends by
 * path. NullModem runs a thread that copies whatever arrives at either master to the other, while
 * Pty has no thread and leaves reading and writing to the test. Both keep a slave descriptor of
 * their own open.
 */
#include "support/null_modem.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

namespace qv::test {

namespace {
bool open_raw_pty(int& master, int& slave, QString& path)
{
    char name[128] = {};
    if (::openpty(&master, &slave, name, nullptr, nullptr) != 0)
        return false;
    // Raw mode stops the terminal from echoing, translating or holding bytes back until a line
    // end. The master is non-blocking, so a read with nothing buffered returns at once.
    termios tio {};
    ::tcgetattr(slave, &tio);
    ::cfmakeraw(&tio);
    ::tcsetattr(slave, TCSANOW, &tio);
    ::fcntl(master, F_SETFL, O_NONBLOCK);
    ::fcntl(master, F_SETFD, FD_CLOEXEC);
    ::fcntl(slave, F_SETFD, FD_CLOEXEC);
    path = QString::fromLocal8Bit(name);
    return true;
}
} // namespace

NullModem::NullModem()
{
    // If the first pair fails the second is not tried; its descriptors stay -1 and the destructor
    // skips them.
    ok_ = open_raw_pty(master_[0], keep_slave_[0], path_[0]) && open_raw_pty(master_[1], keep_slave_[1], path_[1]);
    if (ok_)
        thread_ = std::thread([this] { pump(); });
}

NullModem::~NullModem()
{
    // The thread must have ended before its descriptors are closed.
    stop_ = true;
    if (thread_.joinable())
        thread_.join();
    for (int i = 0; i < 2; ++i) {
        if (master_[i] >= 0)
            ::close(master_[i]);
        if (keep_slave_[i] >= 0)
            ::close(keep_slave_[i]);
    }
}

void NullModem::pump()
{
    char buf[512];
    while (!stop_) {
        pollfd p[2] = {{master_[0], POLLIN, 0}, {master_[1], POLLIN, 0}};
        // The 20 ms limit lets an idle loop notice stop_.
        if (::poll(p, 2, 20) <= 0)
            continue;
        for (int i = 0; i < 2; ++i) {
            if (!(p[i].revents & POLLIN))
                continue;
            const ssize_t n = ::read(master_[i], buf, sizeof buf);
            // A write may take only part: of 512 bytes with 300 accepted, the next try sends the
            // remaining 212. When nothing is accepted it pauses and retries, and checking stop_
            // keeps a full line from blocking the destructor.
            for (ssize_t done = 0; n > 0 && done < n && !stop_;) {
                const ssize_t w = ::write(master_[1 - i], buf + done, size_t(n - done));
                if (w > 0)
                    done += w;
                else
                    ::usleep(200);
            }
        }
    }
}

Pty::Pty()
{
    if (!open_raw_pty(master_, keep_slave_, path_))
        master_ = -1;
}

Pty::~Pty()
{
    closeMaster();
}

void Pty::closeMaster()
{
    if (keep_slave_ >= 0)
        ::close(keep_slave_);
    if (master_ >= 0)
        ::close(master_);
    // Resetting to -1 lets the destructor run this again after a test has called it.
    keep_slave_ = master_ = -1;
}

bool Pty::writeMaster(const QByteArray& bytes)
{
    return master_ >= 0 && ::write(master_, bytes.constData(), size_t(bytes.size())) == bytes.size();
}

QByteArray Pty::readSome()
{
    char buf[4096];
    const ssize_t n = master_ >= 0 ? ::read(master_, buf, sizeof buf) : -1;
    return n > 0 ? QByteArray(buf, n) : QByteArray();
}

QByteArray Pty::readMaster(int ms, int quiet_ms)
{
    QByteArray out;
    char buf[512];
    // The first wait is ms; after each chunk it becomes quiet_ms, so steady traffic can make the
    // call last longer than ms.
    int wait = ms;
    while (master_ >= 0) {
        pollfd p {master_, POLLIN, 0};
        if (::poll(&p, 1, wait) <= 0 || !(p.revents & POLLIN))
            break;
        const ssize_t n = ::read(master_, buf, sizeof buf);
        if (n <= 0)
            break;
        out.append(buf, n);
        wait = quiet_ms;
    }
    return out;
}

} // namespace qv::test
