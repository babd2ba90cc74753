// libmodbus as an independent peer: it answers our requests as a slave and
// computes CRCs we must agree with. Our code never depends on it.

#include "link/frames.h"
#include "platform/serial_port.h"
#include "support/null_modem.h"
#include "support/qt_wait.h"

#include <gtest/gtest.h>
#include <modbus/modbus.h>

#include <atomic>
#include <random>
#include <thread>

using namespace qv;
using qv::test::NullModem;
using qv::test::wait_until;

namespace {

// A libmodbus RTU slave at address 1 on one end of the null modem.
class ModbusSlave {
public:
    explicit ModbusSlave(const QString& path)
    {
        ctx_ = modbus_new_rtu(path.toLocal8Bit().constData(), 115200, 'N', 8, 1);
        map_ = modbus_mapping_new(0, 0, 10000, 0);
        if (!ctx_ || !map_)
            return;
        modbus_set_slave(ctx_, 1);
        modbus_set_indication_timeout(ctx_, 0, 100000);
        if (modbus_connect(ctx_) != 0)
            return;
        for (int i = 0; i < 10000; ++i)
            map_->tab_registers[i] = std::uint16_t(i * 7 + 3);
        thread_ = std::thread([this] { serve(); });
    }
    ~ModbusSlave()
    {
        stop_ = true;
        if (thread_.joinable())
            thread_.join();
        if (ctx_) {
            modbus_close(ctx_);
            modbus_free(ctx_);
        }
        if (map_)
            modbus_mapping_free(map_);
    }
    bool ok() const { return thread_.joinable(); }
    // Only read after the serving thread has answered (the test waits for the answer).
    std::uint16_t reg(int i) const { return map_->tab_registers[i]; }

private:
    void serve()
    {
        std::uint8_t query[MODBUS_RTU_MAX_ADU_LENGTH];
        while (!stop_) {
            const int n = modbus_receive(ctx_, query);
            if (n > 0)
                modbus_reply(ctx_, query, n, map_);
        }
    }

    modbus_t* ctx_ = nullptr;
    modbus_mapping_t* map_ = nullptr;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

// Sends one request with its CRC and collects the answer until the line is quiet.
QByteArray transact(SerialPort& port, const QByteArray& request, int expected_size)
{
    QByteArray answer;
    auto conn = QObject::connect(&port, &SerialPort::rxChar, [&] { answer += port.readAll(); });
    port.write(request + checksum(request));
    wait_until([&] { return answer.size() >= expected_size; }, 10000);
    QObject::disconnect(conn);
    return answer;
}

} // namespace

TEST(ModbusPeer, SlaveAnswersOurRequests)
{
    NullModem modem;
    ASSERT_TRUE(modem.ok());
    ModbusSlave slave(modem.pathB());
    ASSERT_TRUE(slave.ok());
    SerialPort port;
    port.setDeviceName(modem.pathA());
    ASSERT_TRUE(port.open());

    // 0x03: identification-sized and block-sized reads.
    for (const auto& [start, count] : {std::pair{9000, 1}, std::pair{9000, 40}, std::pair{100, 2}}) {
        const QByteArray answer = transact(port, frame_read_holding(1, std::uint16_t(start), std::uint16_t(count)), 5 + 2 * count);
        ASSERT_EQ(answer.size(), 5 + 2 * count) << start;
        EXPECT_TRUE(crc_ok(answer));
        EXPECT_EQ(std::uint8_t(answer[1]), 0x03);
        EXPECT_EQ(std::uint8_t(answer[2]), 2 * count);
        for (int i = 0; i < count; ++i) {
            const int v = std::uint8_t(answer[3 + 2 * i]) * 256 + std::uint8_t(answer[4 + 2 * i]);
            EXPECT_EQ(v, std::uint16_t((start + i) * 7 + 3));
        }
    }

    // 0x10: a 32-bit and a 16-bit parameter write, acknowledged with 8 bytes
    // and landing big-endian, high word first.
    QByteArray ack = transact(port, frame_write_value(1, 200, 0x12345678, true), 8);
    ASSERT_EQ(ack.size(), 8);
    EXPECT_TRUE(crc_ok(ack));
    EXPECT_EQ(ack.left(6), QByteArray::fromHex("011000C80002"));
    EXPECT_EQ(slave.reg(200), 0x1234);
    EXPECT_EQ(slave.reg(201), 0x5678);

    ack = transact(port, frame_write_value(1, 300, 0xBEEF, false), 8);
    ASSERT_EQ(ack.size(), 8);
    EXPECT_TRUE(crc_ok(ack));
    EXPECT_EQ(slave.reg(300), 0xBEEF);

    ack = transact(port, frame_instrument_command(1, 0x00010002, 9), 8);
    ASSERT_EQ(ack.size(), 8);
    EXPECT_EQ(slave.reg(500), 0x0001);
    EXPECT_EQ(slave.reg(501), 0x0002);
    EXPECT_EQ(slave.reg(502), 9);

    // An address outside the slave's map: the exception answer passes the CRC check.
    const QByteArray ex = transact(port, frame_read_holding(1, 9999, 10), 5);
    ASSERT_EQ(ex.size(), 5);
    EXPECT_TRUE(crc_ok(ex));
    EXPECT_EQ(std::uint8_t(ex[1]), 0x83);
    EXPECT_EQ(std::uint8_t(ex[2]), 0x02);
}

TEST(ModbusPeer, CrcAgreesOnRandomFrames)
{
    NullModem modem;
    ASSERT_TRUE(modem.ok());
    modbus_t* ctx = modbus_new_rtu(modem.pathB().toLocal8Bit().constData(), 115200, 'N', 8, 1);
    ASSERT_NE(ctx, nullptr);
    ASSERT_EQ(modbus_connect(ctx), 0);
    SerialPort port;
    port.setDeviceName(modem.pathA());
    ASSERT_TRUE(port.open());

    QByteArray stream;
    QObject::connect(&port, &SerialPort::rxChar, [&] { stream += port.readAll(); });

    std::mt19937 rng(1234);
    constexpr int kFrames = 3000;
    int checked = 0;
    for (int i = 0; i < kFrames; ++i) {
        const int len = 2 + int(rng() % 200);
        std::vector<std::uint8_t> raw(len);
        for (auto& b : raw)
            b = std::uint8_t(rng());
        raw[0] = std::uint8_t(1 + rng() % 247);
        stream.clear();
        ASSERT_EQ(modbus_send_raw_request(ctx, raw.data(), len), len + 2);
        ASSERT_TRUE(wait_until([&] { return stream.size() >= len + 2; }, 10000)) << i;
        const QByteArray body(reinterpret_cast<const char*>(raw.data()), len);
        ASSERT_EQ(stream.left(len), body);
        EXPECT_EQ(stream.mid(len, 2), checksum(body)) << i;
        EXPECT_TRUE(crc_ok(stream.left(len + 2)));
        ++checked;
    }
    EXPECT_EQ(checked, kFrames);
    modbus_close(ctx);
    modbus_free(ctx);
}
