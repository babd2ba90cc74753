#pragma once
// A real ser2net in front of the simulated instrument's pseudo-terminal, as
// a serial device server stands in front of an instrument's line: started
// by the test on the loopback address with a configuration the test
// writes, and ended (and waited for) by the test. One accepter: raw TCP or
// Telnet with the RFC 2217 COM-port control.

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QTemporaryDir>

#include "support/qt_wait.h"

#include <csignal>
#include <ostream>
#include <netinet/in.h>
#include <sys/socket.h>
#include <termios.h>
#include <fcntl.h>
#include <unistd.h>

namespace qv::test {

// Where ser2net is installed; empty when it is not.
inline QString ser2net_program()
{
    const QString found = QStandardPaths::findExecutable(QStringLiteral("ser2net"));
    if (!found.isEmpty())
        return found;
    return QStandardPaths::findExecutable(QStringLiteral("ser2net"), {QStringLiteral("/usr/sbin"), QStringLiteral("/sbin")});
}

// A TCP port of the loopback address nobody listens on right now.
inline quint16 free_tcp_port()
{
    const int s = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a {};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    quint16 port = 0;
    if (s >= 0 && ::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
        ::getsockname(s, reinterpret_cast<sockaddr*>(&a), &len) == 0)
        port = ntohs(a.sin_port);
    if (s >= 0)
        ::close(s);
    return port;
}

// The output speed the terminal at `path` is set to, in baud; 0 when it cannot be read.
inline int terminal_baud(const QString& path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return 0;
    termios tio {};
    const bool ok = ::tcgetattr(fd, &tio) == 0;
    ::close(fd);
    if (!ok)
        return 0;
    switch (::cfgetospeed(&tio)) {
    case B1200: return 1200;
    case B2400: return 2400;
    case B4800: return 4800;
    case B9600: return 9600;
    case B19200: return 19200;
    case B38400: return 38400;
    case B57600: return 57600;
    case B115200: return 115200;
    default: return 0;
    }
}

class Ser2net {
public:
    enum class Mode { Raw, Rfc2217 };

    // `device`: the line ser2net serves (the simulator's pseudo-terminal).
    Ser2net(const QString& device, Mode mode) : device_(device), mode_(mode) {}
    ~Ser2net() { stop(); }
    Ser2net(const Ser2net&) = delete;
    Ser2net& operator=(const Ser2net&) = delete;

    static bool installed() { return !ser2net_program().isEmpty(); }

    // Starts it on a free port of the loopback address; true once it listens there.
    bool start()
    {
        for (int attempt = 0; attempt < 3; ++attempt) {
            stop();
            port_ = free_tcp_port();
            if (port_ != 0 && launch())
                return true;
        }
        stop();
        return false;
    }
    // A new one on the same port, as a server that comes back.
    bool restart()
    {
        stop();
        return port_ != 0 && launch();
    }
    // Ended at once, as a server that crashes or loses power: the kernel
    // closes its connections.
    void kill()
    {
        if (process_.state() == QProcess::NotRunning)
            return;
        ::kill(pid_t(process_.processId()), SIGKILL);
        process_.waitForFinished(5000);
    }
    void stop()
    {
        if (process_.state() == QProcess::NotRunning)
            return;
        ::kill(pid_t(process_.processId()), SIGTERM);
        if (!process_.waitForFinished(3000))
            kill();
    }
    bool running() const { return process_.state() == QProcess::Running; }

    quint16 port() const { return port_; }
    // The configurator's name for the line.
    QString address() const
    {
        return QStringLiteral("%1://127.0.0.1:%2").arg(mode_ == Mode::Raw ? "tcp" : "rfc2217").arg(port_);
    }
    QByteArray output() { return process_.readAll(); }

private:
    bool launch()
    {
        const QString accepter = mode_ == Mode::Raw ? QStringLiteral("tcp,127.0.0.1,%1").arg(port_)
                                                    : QStringLiteral("telnet(rfc2217),tcp,127.0.0.1,%1").arg(port_);
        const QString config = QStringLiteral("%YAML 1.1\n---\n"
                                              "connection: &instrument\n"
                                              "  accepter: %1\n"
                                              "  connector: serialdev,%2,115200n81,local\n")
                                   .arg(accepter, device_);
        QFile f(dir_.filePath("ser2net.yaml"));
        if (!f.open(QIODevice::WriteOnly) || f.write(config.toUtf8()) < 0)
            return false;
        f.close();
        process_.setProcessChannelMode(QProcess::MergedChannels);
        // -n: in the foreground, -u: no UUCP lock files in the system's folders.
        process_.start(ser2net_program(), {QStringLiteral("-n"), QStringLiteral("-u"), QStringLiteral("-c"), f.fileName()});
        if (!process_.waitForStarted(5000))
            return false;
        return wait_until([this] { return !running() || listening(); }, 5000) && running();
    }

    // Whether this very process listens on the port: its own socket, not
    // another program that took the port meanwhile.
    bool listening() const
    {
        QFile tcp(QStringLiteral("/proc/net/tcp"));
        if (!tcp.open(QIODevice::ReadOnly))
            return false;
        const QByteArray local = "0100007F:" + QByteArray::number(port_, 16).toUpper().rightJustified(4, '0');
        QByteArray inode;
        for (const QByteArray& line : tcp.readAll().split('\n')) {
            const QList<QByteArray> f = line.simplified().split(' ');
            if (f.size() > 9 && f[1] == local && f[3] == "0A")
                inode = f[9];
        }
        if (inode.isEmpty())
            return false;
        // Each descriptor's link reads "socket:[inode]" for a socket.
        const QDir fds(QStringLiteral("/proc/%1/fd").arg(process_.processId()));
        for (const QString& name : fds.entryList(QDir::System | QDir::NoDotAndDotDot)) {
            char target[64] = {};
            const QByteArray path = QFile::encodeName(fds.filePath(name));
            if (::readlink(path.constData(), target, sizeof target - 1) > 0 &&
                QByteArray(target) == "socket:[" + inode + "]")
                return true;
        }
        return false;
    }

    QString device_;
    Mode mode_;
    quint16 port_ = 0;
    QTemporaryDir dir_;
    QProcess process_;
};

// Test instances print the line by its scheme.
inline void PrintTo(Ser2net::Mode m, std::ostream* os)
{
    *os << (m == Ser2net::Mode::Raw ? "tcp" : "rfc2217");
}

} // namespace qv::test
