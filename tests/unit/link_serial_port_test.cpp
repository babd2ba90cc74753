#include "platform/baud_table.h"
#include "platform/serial_port.h"
#include "support/null_modem.h"
#include "support/qt_wait.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <iterator>
#include <termios.h>
#include <thread>

using namespace qv;
using qv::test::Pty;
using qv::test::wait_until;

TEST(BaudTable, EveryChoiceSetsRateAndSilence)
{
    struct Case {
        const char* text;
        int baud;
        int silence;
    };
    // The timing table's rows as they are; 28800 has no row and gets
    // 3.5 characters (1.22 ms) raised to the 3 ms floor.
    const Case cases[] = {{"1200", 1200, 100}, {"2400", 2400, 50},   {"4800", 4800, 30},
                          {"9600", 9600, 15},   {"19200", 19200, 12}, {"28800", 28800, 3},
                          {"38400", 38400, 8},  {"57600", 57600, 7},  {"115200", 115200, 3}};
    ASSERT_EQ(std::size(cases), kLineRates.size());
    for (const Case& c : cases) {
        LineSpeed speed;
        EXPECT_TRUE(speed.apply(c.text)) << c.text;
        EXPECT_EQ(speed.baud(), c.baud) << c.text;
        EXPECT_EQ(speed.silence_ms(), c.silence) << c.text;
        EXPECT_TRUE(is_line_rate(c.baud)) << c.text;
    }
}

TEST(BaudTable, SilenceWithoutARowIsThreeAndAHalfCharactersRoundedUp)
{
    const struct {
        int baud;
        int silence;
    } cases[] = {
        {300, 117},   // 116.7 rounds up
        {7200, 5},    // 4.86
        {14400, 3},   // 2.43
        {35000, 3},   // exactly 1: the floor
        {230400, 3},  // 0.15: the floor
        {1200, 100},  // a row wins over the rule (which would give 30)
        {57600, 7},   // likewise (1)
    };
    for (const auto& c : cases)
        EXPECT_EQ(silence_ms_for(c.baud), c.silence) << c.baud;
}

TEST(BaudTable, UnknownTextChangesNothing)
{
    LineSpeed speed;
    EXPECT_EQ(speed.silence_ms(), 30); // before the first configuration
    for (const char* text : {"14400", "", " 9600", "9600 ", "115200.0", "028800", "+28800", "300"}) {
        EXPECT_FALSE(speed.apply(text)) << text;
        EXPECT_EQ(speed.silence_ms(), 30) << text;
    }
    ASSERT_TRUE(speed.apply("9600"));
    EXPECT_FALSE(speed.apply("14400"));
    EXPECT_EQ(speed.baud(), 9600);
    EXPECT_EQ(speed.silence_ms(), 15);
}

TEST(SerialPort, LineSettingsOnAPty)
{
    Pty pty;
    ASSERT_TRUE(pty.ok());
    SerialPort port;
    port.setDeviceName(pty.slavePath());
    ASSERT_TRUE(port.setBaudRate(9600));
    ASSERT_TRUE(port.open()) << port.errorString().toStdString();

    termios tio {};
    ASSERT_EQ(::tcgetattr(port.handle(), &tio), 0);
    EXPECT_EQ(tio.c_cflag & CSIZE, tcflag_t(CS8));
    EXPECT_FALSE(tio.c_cflag & PARENB);
    EXPECT_FALSE(tio.c_cflag & CSTOPB);
    EXPECT_FALSE(tio.c_cflag & CRTSCTS);
    EXPECT_TRUE(tio.c_cflag & CLOCAL);
    EXPECT_TRUE(tio.c_cflag & CREAD);
    EXPECT_FALSE(tio.c_iflag & (IXON | IXOFF | IXANY));
    EXPECT_FALSE(tio.c_lflag & (ICANON | ECHO | ISIG));
    EXPECT_FALSE(tio.c_oflag & OPOST);
    EXPECT_EQ(::cfgetospeed(&tio), speed_t(B9600));

    // A rate outside the table is refused and the line keeps its speed.
    EXPECT_FALSE(port.setBaudRate(14400));
    ASSERT_TRUE(port.setBaudRate(115200));
    ASSERT_EQ(::tcgetattr(port.handle(), &tio), 0);
    EXPECT_EQ(::cfgetospeed(&tio), speed_t(B115200));
    EXPECT_EQ(::cfgetispeed(&tio), speed_t(B115200));
}

TEST(SerialPort, OpenFailsCleanly)
{
    SerialPort port;
    for (const char* path : {"/nonexistent/ttyUSB9", "/dev/null", ""}) {
        port.setDeviceName(path);
        EXPECT_FALSE(port.open()) << path;
        EXPECT_FALSE(port.isOpen());
        EXPECT_FALSE(port.errorString().isEmpty());
        EXPECT_EQ(port.write("x"), -1);
        EXPECT_EQ(port.bytesAvailable(), 0);
    }
}

TEST(SerialPort, ReceiveNotificationAndCount)
{
    Pty pty;
    ASSERT_TRUE(pty.ok());
    SerialPort port;
    port.setDeviceName(pty.slavePath());
    ASSERT_TRUE(port.open());

    int last_count = 0;
    QByteArray received;
    QObject::connect(&port, &SerialPort::rxChar, [&](int count) {
        last_count = count;
        received += port.readAll();
    });
    ASSERT_TRUE(pty.writeMaster("\x01\x03\x02\xAA\x55"));
    ASSERT_TRUE(wait_until([&] { return received.size() == 5; }, 10000));
    EXPECT_GE(last_count, 1);
    EXPECT_EQ(received, QByteArray("\x01\x03\x02\xAA\x55"));

    // Written frames reach the other end untouched: no CR/LF translation.
    ASSERT_EQ(port.write(QByteArray("\x0A\x0D\x00\xFF", 4)), 4);
    EXPECT_EQ(pty.readMaster(1000), QByteArray("\x0A\x0D\x00\xFF", 4));
}

TEST(SerialPort, UnreadBytesCountOnceAndGoWithAFreshRequest)
{
    // The port takes the driver's bytes as they come: unread ones are still
    // counted, rxChar waits for the receiver's read before it fires again,
    // and whatever nobody read is gone once a request goes out fresh (or the
    // input is discarded), in the port's hands as in the driver's.
    struct Case {
        const char* what;
        std::function<void(SerialPort&)> forget;
    };
    const Case cases[] = {
        {"writeFresh", [](SerialPort& p) { ASSERT_EQ(p.writeFresh(QByteArray("\x01\x03", 2)), 2); }},
        {"discardInput", [](SerialPort& p) { p.discardInput(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Pty pty;
        ASSERT_TRUE(pty.ok());
        SerialPort port;
        port.setDeviceName(pty.slavePath());
        ASSERT_TRUE(port.open());
        int notices = 0;
        QObject::connect(&port, &SerialPort::rxChar, [&] { ++notices; });

        ASSERT_TRUE(pty.writeMaster("\x01\x03\x02"));
        ASSERT_TRUE(wait_until([&] { return notices == 1; }, 10000));
        ASSERT_TRUE(pty.writeMaster("\xAA\x55"));
        ASSERT_TRUE(wait_until([&] { return port.bytesAvailable() == 5; }, 10000));
        EXPECT_EQ(notices, 1);

        c.forget(port);
        EXPECT_EQ(port.bytesAvailable(), 0);
        EXPECT_TRUE(port.readAll().isEmpty());
        // The read armed it: the next bytes are told, and only they are read.
        ASSERT_TRUE(pty.writeMaster("\x07"));
        ASSERT_TRUE(wait_until([&] { return notices == 2; }, 10000));
        EXPECT_EQ(port.readAll(), QByteArray("\x07"));
    }
}

TEST(SerialPort, HangUpIsReportedOnce)
{
    Pty pty;
    ASSERT_TRUE(pty.ok());
    SerialPort port;
    port.setDeviceName(pty.slavePath());
    ASSERT_TRUE(port.open());
    int errors = 0;
    QObject::connect(&port, &SerialPort::errorOccurred, [&] { ++errors; });
    pty.closeMaster();
    ASSERT_TRUE(wait_until([&] { return errors > 0; }, 10000));
    // The dead descriptor must not keep firing.
    wait_until([] { return false; }, 100);
    EXPECT_EQ(errors, 1);
    port.close();
    EXPECT_FALSE(port.isOpen());
}

TEST(SerialPort, WorkerWritesWhileMainThreadReadsAndCloses)
{
    Pty pty;
    ASSERT_TRUE(pty.ok());
    SerialPort port;
    port.setDeviceName(pty.slavePath());
    ASSERT_TRUE(port.open());

    std::atomic<bool> stop{false};
    std::atomic<int> ok_writes{0};
    std::atomic<int> refused{0};
    std::thread worker([&] {
        const QByteArray frame("\x01\x03\x23\x28\x00\x14\xCC\xCC", 8);
        while (!stop) {
            if (port.write(frame) == frame.size())
                ++ok_writes;
            else
                ++refused;
        }
    });
    // The main thread keeps draining the far end and reading its own side
    // until the worker has been writing for a while.
    EXPECT_TRUE(wait_until([&] {
        pty.readSome();
        pty.writeMaster("\x55");
        port.readAll();
        return ok_writes.load() > 50;
    }, 10000));
    port.close(); // must wait for a write in progress, never cut into it
    const int after_close = refused.load();
    wait_until([&] { return refused.load() > after_close + 10; }, 1000);
    stop = true;
    worker.join();
    EXPECT_GT(ok_writes.load(), 0);
    EXPECT_GT(refused.load(), after_close); // writes after close are refused, not sent to a stale descriptor
    EXPECT_FALSE(port.isOpen());
}
