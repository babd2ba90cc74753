#pragma once
// A serial line reached over the network: a serial device server (or a PC
// running ser2net) carries the instrument's RTU frames unchanged over TCP,
// either raw ("tcp://HOST:PORT") or inside Telnet with the COM-port control
// of RFC 2217 ("rfc2217://HOST:PORT"), which sets the rate of the server's
// own serial port. Here are the pieces without state of their own: the
// address, the bounded connect and the Telnet codec. SerialPort holds the
// line itself.

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <array>
#include <optional>
#include <vector>

namespace qv {

enum class NetworkProtocol { Raw, Telnet };

struct NetworkAddress {
    NetworkProtocol protocol = NetworkProtocol::Raw;
    QString host; // without the brackets of an IPv6 address
    quint16 port = 0;
};

// Whether `name` names a network line rather than a device, by its scheme
// alone: such a name is never a path on this machine.
bool is_network_line(const QString& name);

// The address `name` names, or nullopt with what is wrong in `error`
// (the name as typed, the fault, and the two forms).
std::optional<NetworkAddress> parse_network_line(const QString& name, QString* error = nullptr);

// A connected TCP socket to `address` (non-blocking, close-on-exec, no
// Nagle delay, keep-alive probes so a dead server is noticed on a quiet
// line), or -1 with the reason in `error`. Waits at most `wait_ms` in all,
// however many addresses the host has. A host name is looked up first.
int connect_network_line(const NetworkAddress& address, int wait_ms, QString* error);

// What the kernel reckons one round trip on connected socket `fd` takes,
// with its variation (the retransmission bound: mean + 4 deviations), in
// whole milliseconds rounded up; 0 when it cannot tell.
int round_trip_ms(int fd);

namespace telnet {

inline constexpr quint8 kIac = 255;
inline constexpr quint8 kDont = 254;
inline constexpr quint8 kDo = 253;
inline constexpr quint8 kWont = 252;
inline constexpr quint8 kWill = 251;
inline constexpr quint8 kSb = 250;
inline constexpr quint8 kSe = 240;

inline constexpr quint8 kBinary = 0;
inline constexpr quint8 kEcho = 1;
inline constexpr quint8 kSuppressGoAhead = 3;
inline constexpr quint8 kComPort = 44;

// COM-PORT-OPTION commands as the client sends them; the server answers
// each with the same command plus kServerAnswer.
inline constexpr quint8 kSetBaudRate = 1;
inline constexpr quint8 kSetDataSize = 2;
inline constexpr quint8 kSetParity = 3;
inline constexpr quint8 kSetStopSize = 4;
inline constexpr quint8 kServerAnswer = 100;
inline constexpr quint8 kParityNone = 1;
inline constexpr quint8 kOneStopBit = 1;

// Data as it must travel: every 0xFF doubled.
QByteArray escape(QByteArrayView data);

// One Telnet command the server sent: a negotiation (verb kDo, kDont,
// kWill, kWont and its option), a subnegotiation (verb kSb, its option and
// the bytes after it, unescaped) or another command byte (verb only).
struct Command {
    quint8 verb = 0;
    quint8 option = 0;
    QByteArray payload;
    bool operator==(const Command& o) const { return verb == o.verb && option == o.option && payload == o.payload; }
};

// Splits what the server sends into the line's data and Telnet commands.
// A sequence cut between two reads is completed by the next one.
class Decoder {
public:
    void feed(QByteArrayView in, QByteArray& data, std::vector<Command>& commands);
    void reset() { *this = Decoder {}; }

private:
    enum class State { Data, Iac, Option, Sub, SubIac };
    State state_ = State::Data;
    quint8 verb_ = 0;
    QByteArray sub_;
};

// Our side of option negotiation. We offer BINARY, SUPPRESS-GO-AHEAD and
// COM-PORT-OPTION and take BINARY and SUPPRESS-GO-AHEAD from the server;
// everything else is refused. A reply goes out only when an option's state
// changes, so the two sides cannot answer each other for ever.
class Negotiation {
public:
    // What we say first, once connected.
    QByteArray opening();
    // The reply to one command from the server; empty when none is due.
    QByteArray answer(const Command& c);
    // The server took COM-PORT-OPTION (DO), or refused it (DONT).
    bool com_port_accepted() const { return com_port_ == Reply::Yes; }
    bool com_port_refused() const { return com_port_ == Reply::No; }

private:
    enum class Reply { None, Yes, No };
    struct Side {
        bool enabled = false;
        bool asked = false; // we asked, the answer has not come
    };
    std::array<Side, 256> ours_ {};   // WILL / WONT: options on our side
    std::array<Side, 256> theirs_ {}; // DO / DONT: options on the server's side
    Reply com_port_ = Reply::None;
};

// The COM-PORT-OPTION subnegotiations that set the server's port to `baud`
// with 8 data bits, no parity and one stop bit.
QByteArray com_port_line(int baud);
// SET-BAUDRATE alone.
QByteArray com_port_baud(int baud);
// The rate a server's answer to SET-BAUDRATE reports; nullopt for any other command.
std::optional<int> baud_answer(const Command& c);

} // namespace telnet

} // namespace qv
