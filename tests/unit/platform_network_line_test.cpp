// A serial line behind a serial device server: the address a technician
// types, the Telnet codec of RFC 2217, and the port itself over a TCP
// connection to a server this test plays (raw and Telnet), with the drops,
// refusals and returns a network line goes through.

#include "platform/network_line.h"
#include "platform/serial_port.h"
#include "support/qt_wait.h"
#include "support/tcp_server.h"

#include <QDeadlineTimer>

#include <gtest/gtest.h>

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <functional>
#include <thread>

using namespace qv;
using qv::test::Server;
using qv::test::wait_until;

namespace {

QByteArray bytes(std::initializer_list<int> list)
{
    QByteArray out;
    for (const int b : list)
        out.append(char(b));
    return out;
}

// ---- the address -----------------------------------------------------------------------------

struct AddressCase {
    const char* name;
    bool ok;
    NetworkProtocol protocol;
    const char* host;
    int port;
    const char* fault; // part of the error for a bad name
};
void PrintTo(const AddressCase& c, std::ostream* os)
{
    *os << c.name;
}

class NetworkAddresses : public testing::TestWithParam<AddressCase> {};

TEST_P(NetworkAddresses, ParsedOrRefusedWithTheReason)
{
    const AddressCase& c = GetParam();
    QString error;
    const auto a = parse_network_line(QString::fromUtf8(c.name), &error);
    ASSERT_EQ(a.has_value(), c.ok) << error.toStdString();
    if (c.ok) {
        EXPECT_EQ(a->protocol, c.protocol);
        EXPECT_EQ(a->host, QString::fromUtf8(c.host));
        EXPECT_EQ(a->port, c.port);
        return;
    }
    // The name as typed, what is wrong with it, and how to write it.
    EXPECT_TRUE(error.startsWith(QString::fromUtf8(c.name) + ": ")) << error.toStdString();
    EXPECT_TRUE(error.contains(QString::fromUtf8(c.fault))) << error.toStdString();
    EXPECT_TRUE(error.contains("tcp://HOST:PORT or rfc2217://HOST:PORT")) << error.toStdString();
}

const AddressCase kAddresses[] = {
    {"tcp://127.0.0.1:4001", true, NetworkProtocol::Raw, "127.0.0.1", 4001, ""},
    {"rfc2217://silo-3.plant.local:2217", true, NetworkProtocol::Telnet, "silo-3.plant.local", 2217, ""},
    {"TCP://Gateway:1", true, NetworkProtocol::Raw, "Gateway", 1, ""},
    {"tcp://[::1]:65535", true, NetworkProtocol::Raw, "::1", 65535, ""},
    {"rfc2217://[fe80::1%eth0]:23", true, NetworkProtocol::Telnet, "fe80::1%eth0", 23, ""},
    {"tcp://", false, {}, "", 0, "no port"},
    {"tcp://host", false, {}, "", 0, "no port"},
    {"tcp://host:", false, {}, "", 0, "no port"},
    {"tcp://:4001", false, {}, "", 0, "no host"},
    {"tcp://host:0", false, {}, "", 0, "1 to 65535"},
    {"tcp://host:65536", false, {}, "", 0, "1 to 65535"},
    {"tcp://host:4001/", false, {}, "", 0, "nothing may follow"},
    {"tcp://host:40x1", false, {}, "", 0, "1 to 65535"},
    {"tcp://::1:4001", false, {}, "", 0, "brackets"},
    {"tcp://[::1]", false, {}, "", 0, "no port"},
    {"tcp://[::1:4001", false, {}, "", 0, "closing bracket"},
    {"tcp://[]:4001", false, {}, "", 0, "IPv6"},
    {"tcp://my host:4001", false, {}, "", 0, "letters, digits"},
    {"rfc2217://user@host:4001", false, {}, "", 0, "letters, digits"},
    {"udp://host:4001", false, {}, "", 0, "not a network line"},
    {"/dev/ttyUSB0", false, {}, "", 0, "not a network line"},
};

INSTANTIATE_TEST_SUITE_P(Names, NetworkAddresses, testing::ValuesIn(kAddresses),
                         [](const testing::TestParamInfo<AddressCase>& info) { return "case" + std::to_string(info.index); });

TEST(NetworkAddress, TheSchemeAloneTellsANetworkLineFromADevice)
{
    for (const char* n : {"tcp://x", "rfc2217://x:1", "Tcp://host:1", "RFC2217://"})
        EXPECT_TRUE(is_network_line(n)) << n;
    for (const char* n : {"/dev/ttyUSB0", "NO", "", "tcp:/host:1", "telnet://host:23", "./tcp://x", "ttyrfc2217://x"})
        EXPECT_FALSE(is_network_line(n)) << n;
    // Nothing about a network line is a device node's: no refusal, no group.
    EXPECT_TRUE(may_open_port("tcp://127.0.0.1:1"));
    EXPECT_TRUE(device_group("rfc2217://127.0.0.1:1").isEmpty());
}

// ---- the Telnet codec ----------------------------------------------------------------------

TEST(TelnetCodec, DataTravelsWithEveryIacDoubled)
{
    EXPECT_EQ(telnet::escape(bytes({})), bytes({}));
    EXPECT_EQ(telnet::escape(bytes({0x01, 0x03, 0x00})), bytes({0x01, 0x03, 0x00}));
    EXPECT_EQ(telnet::escape(bytes({0xFF})), bytes({0xFF, 0xFF}));
    EXPECT_EQ(telnet::escape(bytes({0x01, 0xFF, 0xFF, 0x0D, 0x00})), bytes({0x01, 0xFF, 0xFF, 0xFF, 0xFF, 0x0D, 0x00}));
}

struct DecodeCase {
    const char* name;
    QByteArray in;
    QByteArray data;
    std::vector<telnet::Command> commands;
};
void PrintTo(const DecodeCase& c, std::ostream* os)
{
    *os << c.name;
}

telnet::Command neg(int verb, int option)
{
    return telnet::Command {quint8(verb), quint8(option), {}};
}
telnet::Command sub(int option, QByteArray payload)
{
    return telnet::Command {telnet::kSb, quint8(option), payload};
}

std::vector<DecodeCase> decode_cases()
{
    using namespace telnet;
    return {
        {"plain data", "\x01\x03\x02\x00\x05", "\x01\x03\x02\x00\x05", {}},
        {"doubled IAC is one data byte", bytes({0x01, 0xFF, 0xFF, 0x0D, 0x00, 0x0A}), bytes({0x01, 0xFF, 0x0D, 0x00, 0x0A}), {}},
        {"negotiation between data", bytes({'x', 0xFF, kWill, kSuppressGoAhead, 'y'}), "xy", {neg(kWill, kSuppressGoAhead)}},
        // What ser2net says first in its RFC 2217 mode.
        {"a server's opening",
         bytes({0xFF, 0xFB, 0x03, 0xFF, 0xFD, 0x03, 0xFF, 0xFB, 0x01, 0xFF, 0xFE, 0x01, 0xFF, 0xFD, 0x00, 0xFF, 0xFB, 0x00,
                0xFF, 0xFD, 0x2C}),
         "",
         {neg(kWill, 3), neg(kDo, 3), neg(kWill, 1), neg(kDont, 1), neg(kDo, 0), neg(kWill, 0), neg(kDo, 44)}},
        {"the rate the server set", bytes({0xFF, 0xFA, 0x2C, 0x65, 0x00, 0x00, 0x25, 0x80, 0xFF, 0xF0}), "",
         {sub(44, bytes({0x65, 0x00, 0x00, 0x25, 0x80}))}},
        {"doubled IAC inside a subnegotiation", bytes({0xFF, 0xFA, 0x2C, 0x65, 0x00, 0x00, 0x00, 0xFF, 0xFF, 0xFF, 0xF0, 'z'}),
         "z", {sub(44, bytes({0x65, 0x00, 0x00, 0x00, 0xFF}))}},
        {"other commands carry no data", bytes({'a', 0xFF, 0xF1, 'b', 0xFF, 0xF9}), "ab",
         {telnet::Command {0xF1, 0, {}}, telnet::Command {0xF9, 0, {}}}},
        {"a subnegotiation broken off by a negotiation",
         bytes({0xFF, 0xFA, 0x2C, 0x01, 0x00, 0xFF, 0xFD, 0x03, 'q'}), "q", {neg(kDo, 3)}},
        {"data, the modem state and data", bytes({0x01, 0x03, 0xFF, 0xFA, 0x2C, 0x6B, 0x00, 0xFF, 0xF0, 0x02}),
         bytes({0x01, 0x03, 0x02}), {sub(44, bytes({0x6B, 0x00}))}},
    };
}

class TelnetDecoding : public testing::TestWithParam<DecodeCase> {};

// Whole, and cut into two and three reads at every place: a sequence split
// between reads comes out as if it had come in one.
TEST_P(TelnetDecoding, SplitAnywhereItDecodesTheSame)
{
    const DecodeCase& c = GetParam();
    auto run = [&](const std::vector<qsizetype>& cuts) {
        telnet::Decoder d;
        QByteArray data;
        std::vector<telnet::Command> commands;
        qsizetype from = 0;
        for (const qsizetype cut : cuts) {
            d.feed(QByteArrayView(c.in).sliced(from, cut - from), data, commands);
            from = cut;
        }
        d.feed(QByteArrayView(c.in).sliced(from), data, commands);
        const std::string where = "cuts at " + [&] {
            std::string s;
            for (auto x : cuts)
                s += std::to_string(x) + " ";
            return s;
        }();
        EXPECT_EQ(data.toHex(' ').toStdString(), c.data.toHex(' ').toStdString()) << where;
        EXPECT_EQ(commands.size(), c.commands.size()) << where;
        EXPECT_TRUE(commands == c.commands) << where;
    };
    run({});
    const qsizetype n = c.in.size();
    for (qsizetype i = 0; i <= n; ++i) {
        run({i});
        for (qsizetype j = i; j <= n; ++j)
            run({i, j});
    }
}

INSTANTIATE_TEST_SUITE_P(Sequences, TelnetDecoding, testing::ValuesIn(decode_cases()),
                         [](const testing::TestParamInfo<DecodeCase>& info) { return "case" + std::to_string(info.index); });

struct NegotiationStep {
    telnet::Command from_server;
    QByteArray reply;
};

// Our replies to what a server may say: what we offered or asked for is
// taken without a reply, what we do not do is refused once, and nothing is
// answered that changes no state, so the two sides cannot loop.
TEST(TelnetNegotiation, RepliesOnlyWhereAStateChanges)
{
    using namespace telnet;
    struct Case {
        const char* name;
        bool opened; // we sent our opening first
        std::vector<NegotiationStep> steps;
        bool com_port_accepted, com_port_refused;
    };
    const Case cases[] = {
        {"a server that takes everything we offered",
         true,
         {{neg(kWill, kSuppressGoAhead), {}},
          {neg(kDo, kSuppressGoAhead), {}},
          {neg(kWill, kEcho), bytes({0xFF, kDont, kEcho})},
          {neg(kDont, kEcho), {}},
          {neg(kDo, kBinary), {}},
          {neg(kWill, kBinary), {}},
          {neg(kDo, kComPort), {}},
          // Asked again: the state is the same, no reply.
          {neg(kDo, kBinary), {}},
          {neg(kWill, kBinary), {}}},
         true,
         false},
        {"a server that asks first",
         false,
         {{neg(kDo, kComPort), bytes({0xFF, kWill, kComPort})},
          {neg(kDo, kComPort), {}},
          {neg(kWill, kBinary), bytes({0xFF, kDo, kBinary})},
          {neg(kDo, kEcho), bytes({0xFF, kWont, kEcho})},
          {neg(kWill, 24), bytes({0xFF, kDont, 24})},
          {neg(kWont, kBinary), bytes({0xFF, kDont, kBinary})},
          {neg(kWont, kBinary), {}}},
         true,
         false},
        {"a Telnet server without the COM-port control",
         true,
         {{neg(kDont, kComPort), {}}, {neg(kDont, kComPort), {}}, {neg(kWont, kBinary), {}}},
         false,
         true},
        {"the COM-port control taken, then withdrawn",
         true,
         {{neg(kDo, kComPort), {}}, {neg(kDont, kComPort), bytes({0xFF, kWont, kComPort})}},
         false,
         true},
        {"subnegotiations and other commands need no reply",
         true,
         {{sub(kComPort, bytes({0x65, 0, 0, 0x25, 0x80})), {}}, {telnet::Command {0xF1, 0, {}}, {}}},
         false,
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Negotiation n;
        if (c.opened) {
            EXPECT_EQ(n.opening(), bytes({0xFF, kWill, kBinary, 0xFF, kWill, kSuppressGoAhead, 0xFF, kWill, kComPort, 0xFF, kDo,
                                          kBinary, 0xFF, kDo, kSuppressGoAhead}));
        }
        for (const NegotiationStep& s : c.steps)
            EXPECT_EQ(n.answer(s.from_server).toHex(' ').toStdString(), s.reply.toHex(' ').toStdString())
                << int(s.from_server.verb) << " " << int(s.from_server.option);
        EXPECT_EQ(n.com_port_accepted(), c.com_port_accepted);
        EXPECT_EQ(n.com_port_refused(), c.com_port_refused);
    }
}

TEST(TelnetComPort, TheLineIsSetTo8N1AtTheRateAndTheServersRateIsRead)
{
    using namespace telnet;
    EXPECT_EQ(com_port_line(9600).toHex(' ').toStdString(),
              bytes({0xFF, 0xFA, 0x2C, 0x01, 0x00, 0x00, 0x25, 0x80, 0xFF, 0xF0,  // 9600 baud
                     0xFF, 0xFA, 0x2C, 0x02, 0x08, 0xFF, 0xF0,                    // 8 data bits
                     0xFF, 0xFA, 0x2C, 0x03, 0x01, 0xFF, 0xF0,                    // no parity
                     0xFF, 0xFA, 0x2C, 0x04, 0x01, 0xFF, 0xF0})                   // one stop bit
                  .toHex(' ')
                  .toStdString());
    EXPECT_EQ(com_port_baud(115200), bytes({0xFF, 0xFA, 0x2C, 0x01, 0x00, 0x01, 0xC2, 0x00, 0xFF, 0xF0}));
    // A rate byte of 0xFF travels doubled like any other.
    EXPECT_EQ(com_port_baud(0x1FF), bytes({0xFF, 0xFA, 0x2C, 0x01, 0x00, 0x00, 0x01, 0xFF, 0xFF, 0xFF, 0xF0}));

    EXPECT_EQ(baud_answer(sub(kComPort, bytes({0x65, 0x00, 0x00, 0x25, 0x80}))), 9600);
    EXPECT_EQ(baud_answer(sub(kComPort, bytes({0x65, 0x00, 0x01, 0xC2, 0x00}))), 115200);
    EXPECT_FALSE(baud_answer(sub(kComPort, bytes({0x66, 0x08})))); // the data size's answer
    EXPECT_FALSE(baud_answer(sub(kComPort, bytes({0x65, 0x00, 0x25, 0x80}))));
    EXPECT_FALSE(baud_answer(sub(kBinary, bytes({0x65, 0x00, 0x00, 0x25, 0x80}))));
    EXPECT_FALSE(baud_answer(neg(kDo, kComPort)));
}

// ---- the port over a connection to a server of the test's own ------------------------------

// Bytes the server sent are in the port's socket, not yet taken by it.
bool arrived(const SerialPort& port)
{
    pollfd p {port.handle(), POLLIN, 0};
    return ::poll(&p, 1, 5000) == 1;
}

TEST(NetworkPort, RawLineCarriesTheFramesUnchangedAndThrowsAwayWhatCameBefore)
{
    Server server;
    SerialPort port;
    port.setDeviceName(server.address());
    ASSERT_TRUE(port.open()) << port.errorString().toStdString();
    ASSERT_TRUE(server.accept());
    EXPECT_TRUE(port.isOpen());
    EXPECT_TRUE(port.isNetwork());
    EXPECT_FALSE(port.permissionDenied());
    // The rate is the server's: remembered, nothing sent.
    EXPECT_TRUE(port.setBaudRate(9600));
    EXPECT_EQ(port.baudRate(), 9600);

    const QByteArray request = bytes({0x01, 0x03, 0x23, 0x28, 0x00, 0xFF, 0xFF, 0x0D});
    EXPECT_EQ(port.write(request), request.size());
    EXPECT_EQ(server.receive(request.size()), request);

    int rx = 0;
    QObject::connect(&port, &SerialPort::rxChar, &port, [&] { ++rx; });
    const QByteArray answer = bytes({0x01, 0x03, 0x02, 0xFF, 0x00, 0x0D, 0x0A});
    server.send(answer);
    ASSERT_TRUE(wait_until([&] { return port.bytesAvailable() == answer.size(); }, 5000));
    EXPECT_EQ(rx, 1);
    EXPECT_EQ(port.read(3), answer.left(3));
    EXPECT_EQ(port.readAll(), answer.mid(3));

    // Read by the port already, or still in the socket: neither passes for the next answer.
    server.send("old");
    ASSERT_TRUE(wait_until([&] { return port.bytesAvailable() == 3; }, 5000));
    server.send("older");
    ASSERT_TRUE(arrived(port));
    EXPECT_EQ(port.writeFresh("next"), 4);
    EXPECT_EQ(port.bytesAvailable(), 0);
    EXPECT_EQ(server.receive(4), "next");
    server.send("late");
    ASSERT_TRUE(arrived(port));
    port.discardInput();
    EXPECT_EQ(port.bytesAvailable(), 0);
    server.send("fresh");
    ASSERT_TRUE(wait_until([&] { return port.bytesAvailable() >= 5; }, 5000));
    EXPECT_EQ(port.readAll(), "fresh");
    EXPECT_GT(port.answerDelayMs(), -1);
    port.close();
    EXPECT_FALSE(port.isOpen());
    EXPECT_EQ(port.answerDelayMs(), 0);
}

TEST(NetworkPort, ADroppedConnectionIsAnAdapterPulledOut)
{
    Server server;
    SerialPort port;
    port.setDeviceName(server.address());
    ASSERT_TRUE(port.open());
    ASSERT_TRUE(server.accept());
    QStringList failed;
    QObject::connect(&port, &SerialPort::errorOccurred, &port, [&](const QString& t) { failed << t; });
    int rx = 0;
    QObject::connect(&port, &SerialPort::rxChar, &port, [&] { ++rx; });
    // The last bytes before the end still reach the reader.
    server.send("bye");
    server.hang_up();
    ASSERT_TRUE(wait_until([&] { return !failed.isEmpty(); }, 5000));
    EXPECT_EQ(failed.size(), 1);
    const QString text = failed.first();
    EXPECT_TRUE(text.contains(server.address())) << text.toStdString();
    EXPECT_TRUE(text.contains("closed")) << text.toStdString();
    EXPECT_EQ(rx, 1);
    EXPECT_EQ(port.readAll(), "bye");
    // Open until whoever follows the port closes it, as a removed adapter's port is.
    EXPECT_TRUE(port.isOpen());
    EXPECT_EQ(port.write("x"), -1);
}

TEST(NetworkPort, ARefusedOrBadAddressCannotBeOpenedAndSaysWhichAndWhy)
{
    Server gone;
    const QString address = gone.address();
    gone.stop_listening();
    SerialPort port;
    port.setDeviceName(address);
    EXPECT_FALSE(port.open());
    EXPECT_FALSE(port.isOpen());
    EXPECT_FALSE(port.permissionDenied());
    EXPECT_TRUE(port.errorString().startsWith(address + ": ")) << port.errorString().toStdString();
    EXPECT_TRUE(port.errorString().contains("refused")) << port.errorString().toStdString();
    EXPECT_EQ(port.write("x"), -1);

    port.setDeviceName("tcp://127.0.0.1");
    EXPECT_FALSE(port.open());
    EXPECT_TRUE(port.errorString().contains("no port")) << port.errorString().toStdString();
    port.setDeviceName("tcp://no-such-host.invalid:4001");
    EXPECT_FALSE(port.open());
    EXPECT_TRUE(port.errorString().contains("unknown host")) << port.errorString().toStdString();
}

// A line that worked stays named while its server is away: open, silent,
// and connected again at the open after the server returned. A line that
// never worked is refused (above), so a mistyped address is told at once.
TEST(NetworkPort, ALineThatWorkedWaitsForItsServerToReturn)
{
    auto server = std::make_unique<Server>();
    const quint16 at = server->port();
    SerialPort port;
    port.setDeviceName(server->address());
    ASSERT_TRUE(port.open());
    ASSERT_TRUE(server->accept());
    server.reset(); // the server goes away, its connection with it
    port.close();

    EXPECT_TRUE(port.open()); // what the reconnection does
    EXPECT_TRUE(port.isOpen());
    EXPECT_TRUE(port.errorString().contains("refused")) << port.errorString().toStdString();
    EXPECT_EQ(port.write("lost"), 4); // nobody at the far end: gone, as on a silent line
    EXPECT_EQ(port.bytesAvailable(), 0);
    EXPECT_TRUE(port.readAll().isEmpty());

    Server back;
    back.stop_listening();
    ASSERT_TRUE(back.listen_on(at));
    port.close();
    ASSERT_TRUE(port.open());
    ASSERT_TRUE(back.accept());
    EXPECT_EQ(port.write("again"), 5);
    EXPECT_EQ(back.receive(5), "again");

    // Another address never reached is refused as usual.
    Server other;
    const QString never = other.address();
    other.stop_listening();
    port.close();
    port.setDeviceName(never);
    EXPECT_FALSE(port.open());
}

// The test plays a Telnet server with the COM-port control, on a thread of
// its own, since the port's open waits for its answers.
class TelnetServer {
public:
    using Script = std::function<void(Server&)>;
    explicit TelnetServer(Script script) : script_(std::move(script))
    {
        thread_ = std::thread([this] {
            if (server_.accept())
                script_(server_);
        });
    }
    ~TelnetServer() { join(); }
    void join()
    {
        if (thread_.joinable())
            thread_.join();
    }
    QString address() const { return server_.address("rfc2217"); }
    Server& server() { return server_; }

private:
    Server server_;
    Script script_;
    std::thread thread_;
};

QByteArray rate_answer(int baud)
{
    return bytes({0xFF, 0xFA, 0x2C, 0x65, (baud >> 24) & 0xFF, (baud >> 16) & 0xFF, (baud >> 8) & 0xFF, baud & 0xFF, 0xFF, 0xF0});
}

const QByteArray kOurOpening = bytes({0xFF, 0xFB, 0x00, 0xFF, 0xFB, 0x03, 0xFF, 0xFB, 0x2C, 0xFF, 0xFD, 0x00, 0xFF, 0xFD, 0x03});

TEST(NetworkPort, Rfc2217SetsTheServersRateAndEscapesTheData)
{
    std::atomic<bool> line_set {false};
    QByteArray set_rate;
    TelnetServer telnet([&](Server& s) {
        if (s.receive(kOurOpening.size()) != kOurOpening)
            return;
        s.send(bytes({0xFF, 0xFD, 0x2C, 0xFF, 0xFB, 0x01})); // DO COM-PORT, WILL ECHO
        // DONT ECHO, then the line's settings: rate, 8 bits, no parity, one stop bit.
        const QByteArray line = s.receive_until(bytes({0xFF, 0xFA, 0x2C, 0x04, 0x01, 0xFF, 0xF0}));
        if (line != bytes({0xFF, 0xFE, 0x01}) + telnet::com_port_line(19200))
            return;
        s.send(rate_answer(19200));
        line_set = true;
        // A rate set later, on the open line.
        set_rate = s.receive(10);
        s.send(rate_answer(2400));
        // The next one is answered with a rate the server chose itself.
        s.receive(10);
        s.send(rate_answer(1200));
    });
    SerialPort port;
    port.setDeviceName(telnet.address());
    ASSERT_TRUE(port.setBaudRate(19200));
    ASSERT_TRUE(port.open()) << port.errorString().toStdString();
    // The server notes it after its answer went out, which open() may already have read.
    EXPECT_TRUE(wait_until([&] { return line_set.load(); }, 5000));
    EXPECT_EQ(port.baudRate(), 19200);

    EXPECT_TRUE(port.setBaudRate(2400));
    EXPECT_EQ(port.baudRate(), 2400);
    EXPECT_FALSE(port.setBaudRate(4800));
    EXPECT_EQ(port.baudRate(), 2400); // a refused rate leaves the rate as it was
    EXPECT_TRUE(port.errorString().contains("1200")) << port.errorString().toStdString();
    telnet.join();
    EXPECT_EQ(set_rate, telnet::com_port_baud(2400));

    Server& s = telnet.server();
    const QByteArray frame = bytes({0x01, 0x10, 0x01, 0xFF, 0x00, 0x01, 0x02, 0xFF, 0xFF});
    EXPECT_EQ(port.writeFresh(frame), frame.size());
    EXPECT_EQ(s.receive(telnet::escape(frame).size()), telnet::escape(frame));
    // An answer with a 0xFF in it, and the server negotiating in the middle of it.
    s.send(bytes({0x01, 0x03, 0x02, 0xFF, 0xFF, 0xFF, 0xFB, 0x18, 0x00, 0xFF, 0xFA, 0x2C, 0x6B, 0x00, 0xFF, 0xF0, 0x12}));
    ASSERT_TRUE(wait_until([&] { return port.bytesAvailable() == 6; }, 5000));
    EXPECT_EQ(port.readAll(), bytes({0x01, 0x03, 0x02, 0xFF, 0x00, 0x12}));
    EXPECT_EQ(s.receive(3), bytes({0xFF, 0xFE, 0x18})); // WILL 24 refused
}

struct TelnetFailure {
    const char* name;
    std::function<void(Server&)> server;
    const char* reason;
};
void PrintTo(const TelnetFailure& c, std::ostream* os)
{
    *os << c.name;
}

class Rfc2217Refusals : public testing::TestWithParam<TelnetFailure> {};

TEST_P(Rfc2217Refusals, OpenFailsWithTheReason)
{
    const TelnetFailure& c = GetParam();
    TelnetServer telnet(c.server);
    SerialPort port;
    port.setDeviceName(telnet.address());
    port.setBaudRate(9600);
    EXPECT_FALSE(port.open());
    EXPECT_FALSE(port.isOpen());
    EXPECT_TRUE(port.errorString().startsWith(telnet.address() + ": ")) << port.errorString().toStdString();
    EXPECT_TRUE(port.errorString().contains(c.reason)) << port.errorString().toStdString();
    telnet.join();
}

const TelnetFailure kTelnetFailures[] = {
    // A raw server named as a Telnet one says nothing back.
    {"no Telnet", [](Server& s) { s.receive(kOurOpening.size()); s.receive(1, 1500); }, "tcp://HOST:PORT"},
    {"rate not confirmed",
     [](Server& s) {
         s.receive(kOurOpening.size());
         s.send(bytes({0xFF, 0xFD, 0x2C}));
         s.receive(1, 1500);
     },
     "did not confirm 9600"},
    {"another rate",
     [](Server& s) {
         s.receive(kOurOpening.size());
         s.send(bytes({0xFF, 0xFD, 0x2C}));
         s.receive_until(bytes({0x04, 0x01, 0xFF, 0xF0}));
         s.send(rate_answer(115200));
         s.receive(1, 1500);
     },
     "set 115200 baud, not 9600"},
    {"closed at once",
     [](Server& s) {
         s.receive(kOurOpening.size());
         s.hang_up();
     },
     "closed"},
};

INSTANTIATE_TEST_SUITE_P(Servers, Rfc2217Refusals, testing::ValuesIn(kTelnetFailures),
                         [](const testing::TestParamInfo<TelnetFailure>& info) {
                             std::string n = info.param.name;
                             std::replace(n.begin(), n.end(), ' ', '_');
                             return n;
                         });

TEST(NetworkPort, ATelnetServerWithoutTheComPortControlKeepsItsRate)
{
    TelnetServer telnet([](Server& s) {
        s.receive(kOurOpening.size());
        s.send(bytes({0xFF, 0xFE, 0x2C})); // DONT COM-PORT
        s.receive(1, 1500);
    });
    SerialPort port;
    port.setDeviceName(telnet.address());
    ASSERT_TRUE(port.open()) << port.errorString().toStdString();
    EXPECT_TRUE(port.setBaudRate(4800)); // remembered only, as on a raw line
    EXPECT_EQ(port.baudRate(), 4800);
    port.close();
}

} // namespace
