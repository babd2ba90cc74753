// Faults of the simulated line as a master sees them, and the simulator
// checked by independent masters: libmodbus and mbpoll.

#include "engine/simulated_instrument.h"
#include "link/frames.h"
#include "platform/program_folder.h"
#include "support/raw_master.h"
#include "support/scratch_folder.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>
#include <modbus/modbus.h>

#include <poll.h>

using namespace qv;
using namespace qv::sim;
using qv::test::RawMaster;

namespace {

// Puts a simulated instrument on a pseudo-terminal and checks what a master at the other end sees.
// The fault tests arm a fault from its text form, send a poll or a write through RawMaster and
// judge the bytes and timing that come back. The peer tests put libmodbus and mbpoll in the
// master's place. An armed fault stays until it is used up or cleared, so the order of requests
// within a test matters. Each test creates its scratch folder before the simulator, so that the
// folder outlives it.
std::unique_ptr<SimulatedInstrument> make_sim(const QString& link = {}, const char* family = "KRV", int program = 1,
                                              int release = 6)
{
    InstrumentConfig cfg;
    cfg.family = family;
    cfg.program = program;
    cfg.release = release;
    QString error;
    auto inst = Instrument::create(cfg, &error);
    // The error text is dropped here and below: callers learn of a failure only from the null
    // pointer, which each test asserts on before using the simulator.
    if (!inst)
        return nullptr;
    auto sim = std::make_unique<SimulatedInstrument>(std::move(inst));
    if (!sim->start(link, &error))
        return nullptr;
    return sim;
}

// Builds a read of the whole data block. The block runs from the end of the configuration bytes to
// the end of the data bytes, and the difference is halved because a Modbus register holds two
// bytes.
QByteArray poll_request(SimulatedInstrument& sim)
{
    return sim.with([](Instrument& in) {
        const auto& m = in.model();
        return frame_read_holding(1, quint16(m.reg_data()), quint16((m.fine_byte(DATA) - m.fine_byte(CONFIG)) / 2));
    });
}

} // namespace

TEST(SimFaults, PerAnswerFaultsSeenByTheMaster)
{
    qv::test::ScratchFolder folder;
    auto sim = make_sim();
    ASSERT_TRUE(sim);
    RawMaster master(sim->slave_path());
    ASSERT_TRUE(master.ok());
    const QByteArray poll = poll_request(*sim);
    const int capac_reg = sim->with([](Instrument& in) {
        for (const auto& v : in.model().voci_def())
            if (v.def_nome == "CAL_CAPAC")
                return v.def_registro;
        return 0;
    });
    // The last argument selects the two-register form that a 32-bit value needs.
    const QByteArray write = frame_write_value(1, quint16(capac_reg), 12000, true);

    struct Case {
        const char* fault;
        bool use_write;
        // An ASSERT that fails inside one of these lambdas returns from the lambda only, so the
        // remaining cases still run.
        std::function<void(const QByteArray&)> check;
    };
    const Case cases[] = {
        {"drop:poll:1", false, [](const QByteArray& a) { EXPECT_TRUE(a.isEmpty()); }},
        {"corrupt:poll:1", false, [](const QByteArray& a) {
             ASSERT_FALSE(a.isEmpty());
             EXPECT_FALSE(crc_ok(a));
         }},
        {"exception=4:write:1", true, [](const QByteArray& a) {
             ASSERT_EQ(a.size(), 5);
             EXPECT_TRUE(crc_ok(a));
             // An exception answer repeats the function with its top bit set, 0x10 | 0x80 = 0x90,
             // followed by the code. With the address and two CRC bytes that makes five bytes.
             EXPECT_EQ(quint8(a[1]), 0x90);
             EXPECT_EQ(quint8(a[2]), 4);
         }},
        {"wrongaddr=7:poll:1", false, [](const QByteArray& a) {
             ASSERT_FALSE(a.isEmpty());
             EXPECT_TRUE(crc_ok(a));
             EXPECT_EQ(quint8(a[0]), 7);
         }},
        // A fault for another kind leaves this answer alone.
        {"drop:write:1", false, [](const QByteArray& a) { EXPECT_TRUE(crc_ok(a)); }},
    };
    for (const Case& c : cases) {
        // A fault that matched no request is still armed, as after the last case, where a write
        // fault meets a poll. Clearing first keeps it out of the next exchange.
        sim->clear_faults();
        QString error;
        const auto f = parse_faults(c.fault, &error);
        ASSERT_TRUE(f) << error.toStdString();
        sim->add_faults(*f);
        SCOPED_TRACE(c.fault);
        c.check(master.transact(c.use_write ? write : poll, 500));
    }
    sim->clear_faults();
    // Faults limited to N answers stop after N.
    sim->add_faults(*parse_faults("drop:poll:2", nullptr));
    EXPECT_TRUE(master.transact(poll, 400).isEmpty());
    EXPECT_TRUE(master.transact(poll, 400).isEmpty());
    EXPECT_TRUE(crc_ok(master.transact(poll, 400)));
}

TEST(SimFaults, LateSplitAndSilenceKeepTheirTiming)
{
    qv::test::ScratchFolder folder;
    auto sim = make_sim();
    ASSERT_TRUE(sim);
    RawMaster master(sim->slave_path());
    const QByteArray poll = poll_request(*sim);

    sim->add_faults(*parse_faults("late=700:poll:1", nullptr));
    qint64 first = -1;
    // The answer ends after 40 ms without a byte, and first receives the time to its first byte,
    // so the delay is measured apart from the length of the answer.
    QByteArray a = master.transact(poll, 2000, 40, &first);
    EXPECT_TRUE(crc_ok(a));
    EXPECT_GE(first, 700);

    // Split: the first chunk alone fails the CRC; the rest follows after the pause.
    sim->add_faults(*parse_faults("split=120:poll:1", nullptr));
    // The 40 ms gap limit is shorter than the 120 ms pause, so this call returns with the first
    // chunk alone. A limit above the pause would join the chunks and the CRC would be good.
    const QByteArray head = master.transact(poll, 1000, 40);
    ASSERT_FALSE(head.isEmpty());
    EXPECT_FALSE(crc_ok(head));
    QElapsedTimer t;
    t.start();
    const QByteArray tail = master.collect(1000, 40, t);
    EXPECT_TRUE(crc_ok(head + tail));

    sim->add_faults(*parse_faults("silence=500", nullptr));
    EXPECT_TRUE(master.transact(poll, 300).isEmpty());
    // The failed poll used up 300 ms; another 300 ms makes 600, past the 500 ms of silence.
    QThread::msleep(300);
    EXPECT_TRUE(crc_ok(master.transact(poll, 500)));
}

TEST(SimFaults, SkipAimsAFaultAtTheNthRequestOfItsKind)
{
    qv::test::ScratchFolder folder;
    auto sim = make_sim();
    ASSERT_TRUE(sim);
    RawMaster master(sim->slave_path());
    const QByteArray poll = poll_request(*sim);
    const int capac_reg = sim->with([](Instrument& in) {
        for (const auto& v : in.model().voci_def())
            if (v.def_nome == "CAL_CAPAC")
                return v.def_registro;
        return 0;
    });
    auto write = [&](int value) { return master.transact(frame_write_value(1, quint16(capac_reg), value, true), 400); };

    // A per-answer fault lets `skip` requests of its kind through first.
    sim->add_faults(*parse_faults("drop:poll:1:2", nullptr));
    // The spec reads count 1, skip 2: polls one and two are answered, the third is dropped and the
    // fourth is answered again.
    EXPECT_TRUE(crc_ok(master.transact(poll, 400)));
    EXPECT_TRUE(crc_ok(master.transact(poll, 400)));
    EXPECT_TRUE(master.transact(poll, 400).isEmpty());
    EXPECT_TRUE(crc_ok(master.transact(poll, 400)));

    // A silence aimed at the second write starts as it arrives: the first is
    // carried out, the second is never heard, and the line stays quiet.
    sim->add_faults(*parse_faults("silence=800:write:1:1", nullptr));
    EXPECT_TRUE(crc_ok(master.transact(poll, 400))); // another kind: not counted
    EXPECT_TRUE(crc_ok(write(12000)));
    EXPECT_TRUE(write(13000).isEmpty());
    // The silence began with the second write, which waited 400 ms. This poll ends about 600 ms
    // into the 800, so it must still go unanswered.
    EXPECT_TRUE(master.transact(poll, 200).isEmpty());
    // The value of the first write and a count of one show that the second write was not merely
    // left unanswered but had no effect.
    EXPECT_EQ(sim->control("get CAL_CAPAC"), "12000");
    EXPECT_EQ(sim->with([](Instrument& in) { return in.requests_seen(RequestKind::Write); }), 1);

    struct Bad {
        const char* text;
    };
    // The last two differ from a valid drop spec by a negative skip and by a field after the skip.
    // A refusal must also fill in the error text.
    for (const Bad& b : {Bad {"silence=100:command=7"}, Bad {"unplug=100:write:2"}, Bad {"drop:poll:1:-1"},
                         Bad {"drop:poll:1:2:3"}}) {
        QString error;
        EXPECT_FALSE(parse_faults(b.text, &error)) << b.text;
        EXPECT_FALSE(error.isEmpty()) << b.text;
    }
}

TEST(SimFaults, UnplugRemovesTheDeviceAndPlugsItBack)
{
    qv::test::ScratchFolder folder;
    QTemporaryDir dir;
    const QString link = dir.filePath("ttyQV0");
    auto sim = make_sim(link);
    ASSERT_TRUE(sim);
    ASSERT_TRUE(QFileInfo(link).isSymLink());
    RawMaster before(link);
    ASSERT_TRUE(before.ok());
    const QByteArray poll = poll_request(*sim);
    ASSERT_TRUE(crc_ok(before.transact(poll)));

    sim->add_faults(*parse_faults("unplug=400", nullptr));
    EXPECT_FALSE(QFileInfo::exists(link));
    pollfd p {before.fd(), POLLIN, 0};
    // POLLHUP is reported even though only POLLIN was asked for. The return value 1 means that the
    // one descriptor had an event within 200 ms.
    ASSERT_EQ(::poll(&p, 1, 200), 1);
    EXPECT_TRUE(p.revents & POLLHUP); // the open port sees the device go

    QThread::msleep(600);
    ASSERT_TRUE(QFileInfo(link).isSymLink());
    // The descriptor held by the first master belongs to the device that went away, so the line
    // has to be opened again through the link.
    RawMaster after(link);
    ASSERT_TRUE(after.ok());
    EXPECT_TRUE(crc_ok(after.transact(poll)));
}

TEST(SimPeers, LibmodbusMasterReadsBlocksAndWritesAParameter)
{
    qv::test::ScratchFolder folder;
    auto sim = make_sim();
    ASSERT_TRUE(sim);
    struct Layout {
        int reg_config, config_regs, reg_data, data_regs, capac_reg;
    };
    // Everything needed is copied out in one call, so the model is not touched while libmodbus is
    // talking to the instrument.
    const Layout l = sim->with([](Instrument& in) {
        const auto& m = in.model();
        int capac = 0;
        for (const auto& v : m.voci_def())
            if (v.def_nome == "CAL_CAPAC")
                capac = v.def_registro;
        return Layout {m.reg_config(), (m.fine_byte(CONFIG) - m.fine_byte(SETUP)) / 2, m.reg_data(),
                       (m.fine_byte(DATA) - m.fine_byte(CONFIG)) / 2, capac};
    });

    // The temporary path lives only until the end of this statement, which is enough because
    // modbus_new_rtu keeps its own copy.
    modbus_t* ctx = modbus_new_rtu(sim->slave_path().toLocal8Bit().constData(), 115200, 'N', 8, 1);
    ASSERT_NE(ctx, nullptr);
    modbus_set_slave(ctx, 1);
    ASSERT_EQ(modbus_connect(ctx), 0);

    // 125 is the most registers one Modbus read may return, so either block fits.
    std::vector<std::uint16_t> regs(125);
    ASSERT_EQ(modbus_read_registers(ctx, l.reg_config, l.config_regs, regs.data()), l.config_regs);
    EXPECT_EQ(regs[0], 0x0106); // program 1, release 6
    ASSERT_EQ(modbus_read_registers(ctx, l.reg_data, l.data_regs, regs.data()), l.data_regs);

    const std::uint16_t value[2] = {0x0000, 0x4E20}; // 20000, high word first
    ASSERT_EQ(modbus_write_registers(ctx, l.capac_reg, 2, value), 2);
    EXPECT_EQ(sim->control("get CAL_CAPAC"), "20000");
    ASSERT_EQ(modbus_read_registers(ctx, l.capac_reg, 2, regs.data()), 2);
    EXPECT_EQ(regs[1], 0x4E20);

    // A function the instrument does not have: libmodbus sees the exception.
    std::uint8_t bits[8];
    // libmodbus returns -1 for an exception answer and puts the code in errno, where EMBXILFUN
    // stands for illegal function. errno has to be looked at before another call can change it.
    EXPECT_EQ(modbus_read_bits(ctx, 0, 8, bits), -1);
    EXPECT_EQ(errno, EMBXILFUN);
    // modbus_free does not close the port, so the close comes first.
    modbus_close(ctx);
    modbus_free(ctx);
}

TEST(SimPeers, MbpollReadsARegister)
{
    qv::test::ScratchFolder folder;
    const QString mbpoll = QStandardPaths::findExecutable("mbpoll");
    if (mbpoll.isEmpty())
        GTEST_SKIP() << "mbpoll is not installed";
    QTemporaryDir dir;
    const QString link = dir.filePath("ttyQV1");
    auto sim = make_sim(link, "RBQ", 3, 10);
    ASSERT_TRUE(sim);
    QProcess p;
    // mbpoll numbers registers from 1: 9501 is the identification register 9500.
    p.start(mbpoll, {"-m", "rtu", "-b", "115200", "-P", "none", "-a", "1", "-r", "9501", "-c", "1", "-1", link});
    // The -1 option makes mbpoll ask once and exit. Without it the program would go on polling and
    // this wait would time out.
    ASSERT_TRUE(p.waitForFinished(10000));
    const QString out = QString::fromLocal8Bit(p.readAllStandardOutput());
    EXPECT_EQ(p.exitCode(), 0) << out.toStdString();
    // The register holds the program in its high byte and the release in its low byte: 3 * 256 +
    // 10 = 778.
    EXPECT_TRUE(out.contains(QString("[9501]: \t%1").arg(3 * 256 + 10))) << out.toStdString();
}
