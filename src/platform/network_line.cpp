/*
 * Reaches a serial line over the network: a name is parsed into protocol, host and port, a
 * non-blocking TCP socket is connected within a time limit, and the telnet part handles the
 * in-band commands of an rfc2217 line. Received bytes go through Decoder::feed, which separates
 * line data from commands; Negotiation::answer turns an option command into the reply to send, and
 * baud_answer reads the rate a server reports. Outgoing data needs escape, while the com_port
 * functions return complete sequences that must not be escaped again. Decoder and Negotiation hold
 * state for one connection.
 */
#include "platform/network_line.h"

#include <QElapsedTimer>

#include <algorithm>
#include <initializer_list>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace qv {

namespace {

const QString kForms = QStringLiteral("a network line is named tcp://HOST:PORT or rfc2217://HOST:PORT");

QString fault(const QString& name, const QString& what)
{
    return name + QStringLiteral(": ") + what + QStringLiteral("; ") + kForms;
}

bool host_name_char(QChar c)
{
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'-' || c == u'.' ||
           c == u'_';
}

// Host name characters are let in for the zone after '%', as in fe80::1%eth0, so this is a coarse
// filter and the resolver has the last word on the address.
bool ipv6_char(QChar c)
{
    return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F') || c == u':' || c == u'.' ||
           c == u'%' || host_name_char(c);
}

QByteArray bytes(std::initializer_list<quint8> list)
{
    QByteArray out;
    out.reserve(qsizetype(list.size()));
    for (const quint8 b : list)
        out.append(char(b));
    return out;
}

// Keep-alive on a quiet line: a server that vanished without closing
// (power cut, cable) is noticed within about 11 s.
void keep_alive(int fd)
{
    // The first probe goes out after 5 s of quiet, and three unanswered ones 2 s apart end the
    // connection: 5 + 3 * 2 = 11 s.
    const int on = 1, idle = 5, interval = 2, count = 3;
    ::setsockopt(fd, SOL_SOCKET, SO_KEEPALIVE, &on, sizeof on);
    ::setsockopt(fd, IPPROTO_TCP, TCP_KEEPIDLE, &idle, sizeof idle);
    ::setsockopt(fd, IPPROTO_TCP, TCP_KEEPINTVL, &interval, sizeof interval);
    ::setsockopt(fd, IPPROTO_TCP, TCP_KEEPCNT, &count, sizeof count);
}

} // namespace

bool is_network_line(const QString& name)
{
    return name.startsWith(QLatin1String("tcp://"), Qt::CaseInsensitive) ||
           name.startsWith(QLatin1String("rfc2217://"), Qt::CaseInsensitive);
}

// Returns the address, or nothing with the reason in `error`, which may be null. Only the form is
// checked here; the host is not looked up.
std::optional<NetworkAddress> parse_network_line(const QString& name, QString* error)
{
    auto fail = [&](const QString& what) -> std::optional<NetworkAddress> {
        if (error)
            *error = fault(name, what);
        return std::nullopt;
    };
    NetworkAddress a;
    QString rest;
    if (name.startsWith(QLatin1String("tcp://"), Qt::CaseInsensitive)) {
        a.protocol = NetworkProtocol::Raw;
        rest = name.mid(6);
    } else if (name.startsWith(QLatin1String("rfc2217://"), Qt::CaseInsensitive)) {
        a.protocol = NetworkProtocol::Telnet;
        rest = name.mid(10);
    } else {
        return fail(QStringLiteral("not a network line"));
    }
    qsizetype colon = -1;
    if (rest.startsWith(u'[')) {
        const qsizetype close = rest.indexOf(u']');
        if (close < 0)
            return fail(QStringLiteral("the IPv6 address has no closing bracket"));
        // For "[::1]:4001" the bracket closes at 4, the host is the three characters from 1,
        // "::1", and the colon at 5 puts the port text at 6.
        a.host = rest.mid(1, close - 1);
        if (a.host.isEmpty() || !std::all_of(a.host.begin(), a.host.end(), ipv6_char) || !a.host.contains(u':'))
            return fail(QStringLiteral("not an IPv6 address inside the brackets"));
        if (close + 1 >= rest.size() || rest[close + 1] != u':')
            return fail(QStringLiteral("no port after the address"));
        colon = close + 1;
    } else {
        colon = rest.indexOf(u':');
        if (colon < 0)
            return fail(QStringLiteral("no port after the host"));
        // In an unbracketed "::1:4001" nothing tells where the address ends and the port begins,
        // so a second colon is refused.
        if (rest.indexOf(u':', colon + 1) >= 0)
            return fail(QStringLiteral("an IPv6 address goes in brackets, as in [::1]:4001"));
        a.host = rest.left(colon);
        if (a.host.isEmpty())
            return fail(QStringLiteral("no host before the port"));
        if (!std::all_of(a.host.begin(), a.host.end(), host_name_char))
            return fail(QStringLiteral("the host may hold letters, digits, '-' and '.' only"));
    }
    const QString port = rest.mid(colon + 1);
    if (port.isEmpty())
        return fail(QStringLiteral("no port after the host"));
    // Checking length and digits first keeps toInt() from overflowing and rules out signs and
    // spaces; the range is tested afterwards, since 99999 still passes here.
    if (port.size() > 5 || !std::all_of(port.begin(), port.end(), [](QChar c) { return c >= u'0' && c <= u'9'; }))
        return fail(QStringLiteral("the port must be a number from 1 to 65535, and nothing may follow it"));
    const int n = port.toInt();
    if (n < 1 || n > 65535)
        return fail(QStringLiteral("the port must be a number from 1 to 65535"));
    a.port = quint16(n);
    return a;
}

// Returns a connected, non-blocking socket that the caller must close, or -1. The addresses of the
// host are tried in the resolver's order and share one time limit: with 3000 ms allowed and 2000
// used up, the next address gets 1000. The name lookup counts towards that time but is not cut
// short by it.
int connect_network_line(const NetworkAddress& address, int wait_ms, QString* error)
{
    QElapsedTimer clock;
    clock.start();
    addrinfo hints {};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_NUMERICSERV;
    addrinfo* found = nullptr;
    const QByteArray host = address.host.toUtf8();
    const QByteArray port = QByteArray::number(address.port);
    if (const int rc = ::getaddrinfo(host.constData(), port.constData(), &hints, &found); rc != 0) {
        if (error)
            *error = QStringLiteral("unknown host (") + QString::fromLocal8Bit(::gai_strerror(rc)) + u')';
        return -1;
    }
    QString why = QStringLiteral("no address for the host");
    int fd = -1;
    for (addrinfo* ai = found; ai && fd < 0; ai = ai->ai_next) {
        const int s = ::socket(ai->ai_family, ai->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, ai->ai_protocol);
        if (s < 0) {
            why = QString::fromLocal8Bit(std::strerror(errno));
            continue;
        }
        int rc = ::connect(s, ai->ai_addr, ai->ai_addrlen);
        int err = rc == 0 ? 0 : errno;
        if (rc != 0 && err == EINPROGRESS) {
            // Held at 0 or above because poll() takes a negative timeout as waiting for ever. With
            // no time left, a connection already made is still noticed.
            const int left = std::max(0, wait_ms - int(clock.elapsed()));
            pollfd p {s, POLLOUT, 0};
            int ready;
            do
                ready = ::poll(&p, 1, left);
            while (ready < 0 && errno == EINTR);
            if (ready <= 0) {
                err = ETIMEDOUT;
            } else {
                // A socket turns writable when the connection fails as well as when it succeeds.
                // SO_ERROR tells the two apart and leaves 0 in err on success.
                socklen_t len = sizeof err;
                if (::getsockopt(s, SOL_SOCKET, SO_ERROR, &err, &len) != 0)
                    err = errno;
            }
        }
        if (err != 0) {
            why = err == ETIMEDOUT ? QStringLiteral("no answer within %1 ms").arg(wait_ms)
                                   : QString::fromLocal8Bit(std::strerror(err)).toLower();
            ::close(s);
            continue;
        }
        // Small frames go out at once instead of being held back until earlier data is
        // acknowledged.
        const int on = 1;
        ::setsockopt(s, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
        keep_alive(s);
        fd = s;
    }
    ::freeaddrinfo(found);
    // With several addresses, the reason given is that of the last one tried. On success `error`
    // is left untouched.
    if (fd < 0 && error)
        *error = why;
    return fd;
}

// An upper estimate for the round trip, the kernel's smoothed time plus four times its variation,
// rounded up to whole milliseconds: 1500 us with a variation of 200 gives 2300 us, so 3. The
// result is 0 when no measurement is available.
int round_trip_ms(int fd)
{
    tcp_info info {};
    socklen_t len = sizeof info;
    if (fd < 0 || ::getsockopt(fd, IPPROTO_TCP, TCP_INFO, &info, &len) != 0 || info.tcpi_rtt == 0)
        return 0;
    const quint64 us = quint64(info.tcpi_rtt) + 4 * quint64(info.tcpi_rttvar);
    return int((us + 999) / 1000);
}

namespace telnet {

// A data byte equal to kIac is sent twice so that the receiver does not take it for the start of a
// command; feed() turns the pair back into one byte.
QByteArray escape(QByteArrayView data)
{
    QByteArray out;
    out.reserve(data.size() + 4);
    for (const char c : data) {
        out.append(c);
        if (quint8(c) == kIac)
            out.append(c);
    }
    return out;
}

// Appends to `data` and `commands` without clearing them. The state outlives the call, so a
// sequence split between two reads is still recognised. The two outputs do not record where a
// command stood among the data.
void Decoder::feed(QByteArrayView in, QByteArray& data, std::vector<Command>& commands)
{
    for (const char ch : in) {
        const quint8 b = quint8(ch);
        switch (state_) {
        case State::Data:
            if (b == kIac)
                state_ = State::Iac;
            else
                data.append(ch);
            break;
        case State::Iac:
            if (b == kIac) {
                data.append(ch);
                state_ = State::Data;
            } else if (b == kDo || b == kDont || b == kWill || b == kWont || b == kSb) {
                verb_ = b;
                state_ = State::Option;
            } else {
                // NOP, GA, a stray SE and the like carry nothing for the line.
                commands.push_back(Command {b, 0, {}});
                state_ = State::Data;
            }
            break;
        case State::Option:
            if (verb_ == kSb) {
                sub_.clear();
                sub_.append(ch); // the option; the payload follows it
                state_ = State::Sub;
            } else {
                commands.push_back(Command {verb_, b, {}});
                state_ = State::Data;
            }
            break;
        case State::Sub:
            // The limit of 1024 includes the option byte. Bytes beyond it are dropped, but the end
            // is still looked for, so an overlong subnegotiation arrives shortened.
            if (b == kIac)
                state_ = State::SubIac;
            else if (sub_.size() < 1024) // a runaway subnegotiation cannot grow without end
                sub_.append(ch);
            break;
        case State::SubIac:
            if (b == kIac) {
                if (sub_.size() < 1024)
                    sub_.append(ch);
                state_ = State::Sub;
            } else if (b == kSe) {
                // The first byte is there because State::Option stored the option before entering
                // State::Sub.
                commands.push_back(Command {kSb, quint8(sub_.at(0)), sub_.mid(1)});
                sub_.clear();
                state_ = State::Data;
            } else {
                // IAC and anything but SE or IAC inside a subnegotiation: the
                // sender broke it off. What follows is read afresh.
                sub_.clear();
                state_ = State::Iac;
                // The byte is read again as the one after IAC, so a WILL that breaks off a
                // subnegotiation still counts. The nested call starts in State::Iac and handles
                // one byte, so it cannot nest further.
                feed(QByteArrayView(&ch, 1), data, commands);
            }
            break;
        }
    }
}

// Marks each request as asked before it is sent, so that answer() recognises the peer's agreement
// and does not reply to it. The com port option is only offered, not requested from the other
// side.
QByteArray Negotiation::opening()
{
    QByteArray out;
    for (const quint8 option : {kBinary, kSuppressGoAhead, kComPort}) {
        ours_[option].asked = true;
        out += bytes({kIac, kWill, option});
    }
    for (const quint8 option : {kBinary, kSuppressGoAhead}) {
        theirs_[option].asked = true;
        out += bytes({kIac, kDo, option});
    }
    return out;
}

// Returns the bytes to send back, empty when none are due. For supported options it replies only
// to a change of state, which keeps two ends from confirming each other endlessly. After opening()
// has sent WILL kBinary, a DO kBinary just enables it; the same DO without a request is answered
// with WILL.
QByteArray Negotiation::answer(const Command& c)
{
    auto say = [](quint8 verb, quint8 option) { return bytes({kIac, verb, option}); };
    const quint8 o = c.option;
    const bool we_offer = o == kBinary || o == kSuppressGoAhead || o == kComPort;
    const bool we_take = o == kBinary || o == kSuppressGoAhead;
    switch (c.verb) {
    case kDo: {
        Side& s = ours_[o];
        if (o == kComPort)
            com_port_ = Reply::Yes;
        if (!we_offer)
            return say(kWont, o);
        const bool was_asked = s.asked;
        s.asked = false;
        if (s.enabled)
            return {};
        s.enabled = true;
        return was_asked ? QByteArray() : say(kWill, o);
    }
    case kDont: {
        Side& s = ours_[o];
        if (o == kComPort)
            com_port_ = Reply::No;
        // Resetting the side also clears a pending request. A refusal of something never enabled
        // needs no reply; switching off an enabled option is confirmed.
        const bool was_enabled = s.enabled;
        s = Side {};
        return was_enabled ? say(kWont, o) : QByteArray();
    }
    case kWill: {
        Side& s = theirs_[o];
        // Unsupported options are refused each time and leave the stored state as it was.
        if (!we_take)
            return say(kDont, o);
        const bool was_asked = s.asked;
        s.asked = false;
        if (s.enabled)
            return {};
        s.enabled = true;
        return was_asked ? QByteArray() : say(kDo, o);
    }
    case kWont: {
        Side& s = theirs_[o];
        const bool was_enabled = s.enabled;
        s = Side {};
        return was_enabled ? say(kDont, o) : QByteArray();
    }
    default: return {};
    }
}

namespace {
// Only the value is escaped. The surrounding kIac bytes must stay single, or the receiver would
// read them as data.
QByteArray subnegotiation(quint8 command, const QByteArray& value)
{
    QByteArray out = bytes({kIac, kSb, kComPort, command});
    out += escape(value);
    out += bytes({kIac, kSe});
    return out;
}
} // namespace

QByteArray com_port_baud(int baud)
{
    const auto v = quint32(baud);
    // The rate goes out as four bytes, highest first: 9600 is 0x2580 and becomes 0, 0, 0x25, 0x80.
    return subnegotiation(kSetBaudRate, bytes({quint8(v >> 24), quint8(v >> 16), quint8(v >> 8), quint8(v)}));
}

// Four complete subnegotiations in a row: rate, 8 data bits, no parity, one stop bit.
QByteArray com_port_line(int baud)
{
    return com_port_baud(baud) + subnegotiation(kSetDataSize, QByteArray(1, char(8))) +
           subnegotiation(kSetParity, QByteArray(1, char(kParityNone))) +
           subnegotiation(kSetStopSize, QByteArray(1, char(kOneStopBit)));
}

// Expects a decoded command, whose payload is one command byte and four rate bytes with the
// escaping already removed. A reply carries the request's number plus kServerAnswer; anything else
// yields nothing, so other commands can be passed in too.
std::optional<int> baud_answer(const Command& c)
{
    if (c.verb != kSb || c.option != kComPort || c.payload.size() != 5 ||
        quint8(c.payload[0]) != kServerAnswer + kSetBaudRate)
        return std::nullopt;
    quint32 v = 0;
    for (int i = 1; i < 5; ++i)
        v = (v << 8) | quint8(c.payload[i]);
    return int(v);
}

} // namespace telnet

} // namespace qv
