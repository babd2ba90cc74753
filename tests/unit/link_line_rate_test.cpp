// The serial port's rate as the kernel holds it, read back through termios2
// so that rates without a termios constant are seen as they are. This file
// keeps away from <termios.h>, whose types clash with the kernel's.

#include "platform/baud_table.h"
#include "platform/serial_port.h"
#include "support/null_modem.h"

#include <asm/termbits.h>
#include <gtest/gtest.h>
#include <sys/ioctl.h>

#include <optional>

using namespace qv;
using qv::test::Pty;

namespace {

struct LineRate {
    unsigned out_field; // the output rate field of c_cflag: a Bxxx constant or BOTHER
    unsigned in_field;  // the input rate field: 0 means "as the output"
    unsigned out;
    unsigned in;
    tcflag_t cflag;
};

std::optional<LineRate> read_rate(int fd)
{
    termios2 tio {};
    if (::ioctl(fd, TCGETS2, &tio) != 0)
        return std::nullopt;
    return LineRate{tio.c_cflag & CBAUD, (tio.c_cflag & CIBAUD) >> IBSHIFT, tio.c_ospeed, tio.c_ispeed, tio.c_cflag};
}

// Output and input both at `baud`, through the constant when there is one.
void expect_rate(int fd, unsigned baud, unsigned field, const char* when)
{
    const auto r = read_rate(fd);
    ASSERT_TRUE(r) << when;
    EXPECT_EQ(r->out, baud) << when;
    EXPECT_EQ(r->in, baud) << when;
    EXPECT_EQ(r->out_field, field) << when;
    EXPECT_TRUE(r->in_field == 0 || r->in_field == field) << when << ": input field " << r->in_field;
    // The rate alone changed: still 8 data bits, no parity, local line.
    EXPECT_EQ(r->cflag & CSIZE, tcflag_t(CS8)) << when;
    EXPECT_FALSE(r->cflag & (PARENB | CSTOPB | CRTSCTS)) << when;
    EXPECT_TRUE(r->cflag & CLOCAL) << when;
}

struct Rate {
    int baud;
    unsigned field;
};
// In the technician's order, so every arbitrary rate sits between two
// standard ones: a rate left behind in either direction shows.
const Rate kRates[] = {{1200, B1200},   {2400, B2400},   {4800, B4800},   {9600, B9600},    {19200, B19200},
                       {28800, BOTHER}, {38400, B38400}, {57600, B57600}, {115200, B115200}};

} // namespace

TEST(SerialPortRate, EveryLineRateReachesTheDescriptorInBothDirections)
{
    ASSERT_EQ(std::size(kRates), kLineRates.size());
    Pty pty;
    ASSERT_TRUE(pty.ok());
    SerialPort port;
    port.setDeviceName(pty.slavePath());
    ASSERT_TRUE(port.open()) << port.errorString().toStdString();
    for (int round = 0; round < 2; ++round) { // upwards, then downwards
        for (size_t i = 0; i < std::size(kRates); ++i) {
            const Rate& r = kRates[round == 0 ? i : std::size(kRates) - 1 - i];
            ASSERT_TRUE(port.setBaudRate(r.baud)) << r.baud << ": " << port.errorString().toStdString();
            EXPECT_EQ(port.baudRate(), r.baud);
            expect_rate(port.handle(), unsigned(r.baud), r.field, std::to_string(r.baud).c_str());
        }
    }
}

TEST(SerialPortRate, ArbitraryRateBeforeAndAfterOpenAndRefusedRates)
{
    Pty pty;
    ASSERT_TRUE(pty.ok());
    SerialPort port;
    port.setDeviceName(pty.slavePath());

    // Chosen while closed: the open applies it.
    ASSERT_TRUE(port.setBaudRate(28800));
    ASSERT_TRUE(port.open()) << port.errorString().toStdString();
    expect_rate(port.handle(), 28800, BOTHER, "28800 before open");

    ASSERT_TRUE(port.setBaudRate(115200));
    expect_rate(port.handle(), 115200, B115200, "115200 after 28800");
    ASSERT_TRUE(port.setBaudRate(28800));
    expect_rate(port.handle(), 28800, BOTHER, "28800 after open");

    // Rates the kernel could make but the technician cannot choose.
    for (const int baud : {14400, 0, -28800, 300, 230400, 28801}) {
        EXPECT_FALSE(port.setBaudRate(baud)) << baud;
        EXPECT_EQ(port.baudRate(), 28800) << baud;
        expect_rate(port.handle(), 28800, BOTHER, std::to_string(baud).c_str());
    }

    // Refused while closed: the next open keeps the last accepted rate.
    port.close();
    EXPECT_FALSE(port.setBaudRate(14400));
    ASSERT_TRUE(port.open());
    expect_rate(port.handle(), 28800, BOTHER, "reopened");
}
