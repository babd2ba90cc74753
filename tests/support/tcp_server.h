#pragma once
// A TCP server of the test's own on the loopback address: it listens, takes
// the one connection a port makes, and reads and writes it as a serial
// device server (or an instrument behind one) would, with bounded waits.

#include <QByteArray>
#include <QDeadlineTimer>
#include <QString>

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace qv::test {

// A listening socket on the loopback address, and the one connection it takes.
class Server {
public:
    Server() { listen_on(0); }
    ~Server()
    {
        hang_up();
        if (listener_ >= 0)
            ::close(listener_);
    }
    bool listen_on(quint16 port)
    {
        listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const int on = 1;
        ::setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        sockaddr_in a {};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        a.sin_port = htons(port);
        socklen_t len = sizeof a;
        if (::bind(listener_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(listener_, 4) != 0 ||
            ::getsockname(listener_, reinterpret_cast<sockaddr*>(&a), &len) != 0)
            return false;
        port_ = ntohs(a.sin_port);
        return true;
    }
    void stop_listening()
    {
        ::close(listener_);
        listener_ = -1;
    }
    quint16 port() const { return port_; }
    QString address(const char* scheme = "tcp") const { return QStringLiteral("%1://127.0.0.1:%2").arg(scheme).arg(port_); }

    // The connection the port made (it waits in the backlog once connected).
    bool accept(int ms = 5000)
    {
        pollfd p {listener_, POLLIN, 0};
        if (::poll(&p, 1, ms) <= 0)
            return false;
        conn_ = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        return conn_ >= 0;
    }
    void send(const QByteArray& b) const { ::send(conn_, b.constData(), size_t(b.size()), MSG_NOSIGNAL); }
    int connection() const { return conn_; }
    // Everything that arrives until `want` bytes came or `ms` passed.
    QByteArray receive(qsizetype want, int ms = 5000) const
    {
        QByteArray got;
        QDeadlineTimer deadline(ms);
        while (got.size() < want && !deadline.hasExpired()) {
            pollfd p {conn_, POLLIN, 0};
            if (::poll(&p, 1, int(deadline.remainingTime())) <= 0)
                break;
            char buf[512];
            const ssize_t n = ::recv(conn_, buf, sizeof buf, 0);
            if (n <= 0)
                break;
            got.append(buf, n);
        }
        return got;
    }
    // Reads until `tail` arrived; what came, or empty when it did not.
    QByteArray receive_until(const QByteArray& tail, int ms = 5000) const
    {
        QByteArray got;
        QDeadlineTimer deadline(ms);
        while (!got.endsWith(tail) && !deadline.hasExpired()) {
            const QByteArray more = receive(got.size() + 1, int(deadline.remainingTime()));
            if (more.isEmpty())
                return {};
            got += more;
        }
        return got.endsWith(tail) ? got : QByteArray();
    }
    void hang_up()
    {
        if (conn_ >= 0)
            ::close(conn_);
        conn_ = -1;
    }

private:
    int listener_ = -1;
    int conn_ = -1;
    quint16 port_ = 0;
};

} // namespace qv::test
