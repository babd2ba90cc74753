// The simulated instrument driven over a real pseudo-terminal by our own
// frames: what it answers, how it reacts to commands and what it keeps.

#include "engine/simulated_instrument.h"
#include "link/boot_key.h"
#include "link/frames.h"
#include "platform/program_folder.h"
#include "support/raw_master.h"
#include "support/qt_wait.h"
#include "support/scratch_folder.h"

#include <QElapsedTimer>
#include <QSet>
#include <QLocale>
#include <QThread>
#include <gtest/gtest.h>

#include <unistd.h>

using namespace qv;
using namespace qv::sim;
using qv::test::RawMaster;
using qv::test::wait_until;

namespace {

// Drives simulated instruments over pseudo-terminals and checks their answers byte by byte, the
// effect of requests on the values they hold, and their timing. Sim pairs one simulator with a
// master on its line: ask() goes over the wire, while get(), reg(), type() and control commands
// reach the instrument directly, so a test can hold one against the other. Frames are built
// without a CRC; the master appends it, and tests that write to the descriptor themselves add
// checksum(). Weighing tests switch the noise off and wait for the platform to settle before they
// expect exact numbers.
struct Family {
    const char* family;
    int program;
    int release;
    // The two bytes of the identification register. They are the program and the release, but some
    // families set the top bit: 626 release 6 answers 0x86 (6 + 0x80), and 410 program 5 release
    // 10 answers 0x85 0x8A.
    quint8 id_hi;
    quint8 id_lo;
};

// One instrument on its own line with a master at the other end. The constructor cannot return a
// failure, so it leaves sim_ empty and keeps the reason in error_. The accessors dereference the
// pointers unchecked, so a test must assert ok() before using them.
class Sim {
public:
    explicit Sim(const char* family, int program, int release, int address = 1)
    {
        InstrumentConfig cfg;
        cfg.family = family;
        cfg.program = program;
        cfg.release = release;
        cfg.address = address;
        QString error;
        auto inst = Instrument::create(cfg, &error);
        if (!inst) {
            error_ = error;
            return;
        }
        sim_ = std::make_unique<SimulatedInstrument>(std::move(inst));
        sim_->set_turnaround_ms(0.5);
        if (!sim_->start({}, &error)) {
            error_ = error;
            // Emptying sim_ is what makes ok() false. If it stayed set, ok() would go on to
            // dereference master_, which has not been created at this point.
            sim_.reset();
            return;
        }
        master_ = std::make_unique<RawMaster>(sim_->slave_path());
    }
    bool ok() const { return sim_ && master_->ok(); }
    QString error() const { return error_; }
    SimulatedInstrument& sim() { return *sim_; }
    RawMaster& master() { return *master_; }
    QByteArray ask(const QByteArray& request, int timeout_ms = 600) { return master_->transact(request, timeout_ms); }
    // The explicit reference return type hands out the instrument's own model; without it the
    // lambda would return by value.
    ParameterModel& model() { return sim_->with([](Instrument& in) -> ParameterModel& { return in.model(); }); }
    QString get(const QString& name) { return sim_->control("get " + name); }

    // Register of the entry named `name`.
    int reg(const QString& name)
    {
        return sim_->with([&](Instrument& in) {
            const auto& voci = in.model().voci_def();
            // -1 means that no entry has the name. The loop does not stop at a match, so the last
            // of several entries with one name would win.
            int found = -1;
            for (int e = 0; e < in.model().entry_count(); ++e)
                if (voci[size_t(e)].def_nome == name)
                    found = voci[size_t(e)].def_registro;
            return found;
        });
    }
    int type(const QString& name)
    {
        return sim_->with([&](Instrument& in) {
            for (int e = 0; e < in.model().entry_count(); ++e)
                if (in.model().voci_def()[size_t(e)].def_nome == name)
                    return int(in.model().voci_def()[size_t(e)].def_tipo);
            return -1;
        });
    }

private:
    // Members are destroyed in reverse order: the master closes its end first, then the simulator
    // goes, and the folder is removed last. Moving this below sim_ would take the folder away
    // while the simulator still exists.
    qv::test::ScratchFolder folder_;
    QString error_;
    std::unique_ptr<SimulatedInstrument> sim_;
    std::unique_ptr<RawMaster> master_;
};

// Reads four bytes, highest first, starting at index at; the caller must make sure that they
// exist. Each goes through quint8 because a signed char would extend its sign over the higher
// bytes: 00 00 61 A8 must give 25000.
quint32 be32(const QByteArray& b, int at)
{
    return (quint32(quint8(b[at])) << 24) | (quint32(quint8(b[at + 1])) << 16) | (quint32(quint8(b[at + 2])) << 8) |
           quint8(b[at + 3]);
}

// Looks up to 60 times at 50 ms intervals, about 3 s in all, for the stable bit 0x02. The sleep
// comes before the look, which gives a load just changed time to clear the bit left from the
// previous one. Running out of time is not reported: the present reading is returned and the
// caller's comparison has to notice.
int wait_stable_net(Sim& s, const char* name = "WGT_NETTO")
{
    // The platform settles and the stable bit comes back within about a second.
    for (int i = 0; i < 60; ++i) {
        QThread::msleep(50);
        const int status = s.get(i < 0 ? "" : "WGT_STATUS").toInt();
        if (status & 0x02)
            break;
    }
    return s.get(name).toInt();
}

} // namespace

TEST(SimIdentification, EveryFamilyAnswersItsProgramAndRelease)
{
    const Family cases[] = {
        {"KRV", 1, 6, 1, 6},         {"KRV", 8, 10, 8, 10},        {"626", 1, 6, 1, 0x86},
        {"410", 5, 10, 0x85, 0x8A}, {"RBQ", 3, 10, 3, 10},        {"HZL", 1, 6, 1, 6},
    };
    for (const Family& c : cases) {
        Sim s(c.family, c.program, c.release);
        ASSERT_TRUE(s.ok()) << c.family << ": " << s.error().toStdString();
        const int reg_config = s.model().reg_config();
        const QByteArray a = s.ask(frame_read_holding(1, quint16(reg_config), 1));
        // Address, function, byte count, two data bytes and two CRC bytes make seven.
        ASSERT_EQ(a.size(), 7) << c.family;
        EXPECT_TRUE(crc_ok(a));
        EXPECT_EQ(quint8(a[2]), 2);
        EXPECT_EQ(quint8(a[3]), c.id_hi) << c.family;
        EXPECT_EQ(quint8(a[4]), c.id_lo) << c.family;
    }
}

TEST(SimIdentification, AnyAddressForIdentificationOnlyOwnAddressOtherwise)
{
    Sim s("KRV", 1, 6, 5);
    ASSERT_TRUE(s.ok());
    const int rc = s.model().reg_config();
    // The request names address 1 although the instrument has address 5. Reading the one
    // identification register is answered all the same, while the data read below is not.
    const QByteArray id = s.ask(frame_read_holding(1, quint16(rc), 1));
    ASSERT_EQ(id.size(), 7);
    EXPECT_EQ(quint8(id[0]), 5); // answers with its own address
    EXPECT_TRUE(s.ask(frame_read_holding(1, quint16(s.model().reg_data()), 2), 300).isEmpty());
    EXPECT_FALSE(s.ask(frame_read_holding(5, quint16(s.model().reg_data()), 2)).isEmpty());
}

TEST(SimRequests, BlocksSingleReadsWritesAndExceptions)
{
    Sim s("KRV", 1, 6);
    ASSERT_TRUE(s.ok());
    ParameterModel& m = s.model();
    // Each fine_byte value is the offset where a block ends, so the difference of two neighbours
    // is a block's size in bytes. Requests count registers, hence the halves below.
    const int config_bytes = m.fine_byte(CONFIG) - m.fine_byte(SETUP);
    const int data_bytes = m.fine_byte(DATA) - m.fine_byte(CONFIG);

    const QByteArray cfg = s.ask(frame_read_holding(1, quint16(m.reg_config()), quint16(config_bytes / 2)));
    // An answer to a register read has five bytes besides its data: address, function, byte count
    // and CRC.
    ASSERT_EQ(cfg.size(), 5 + config_bytes);
    EXPECT_TRUE(crc_ok(cfg));
    const QByteArray poll = s.ask(frame_read_holding(1, quint16(m.reg_data()), quint16(data_bytes / 2)));
    ASSERT_EQ(poll.size(), 5 + data_bytes);
    EXPECT_TRUE(crc_ok(poll));

    // A 32-bit setup parameter written and read back high word first.
    const int capac = s.reg("CAL_CAPAC");
    ASSERT_GT(capac, 0);
    const QByteArray ack = s.ask(frame_write_value(1, quint16(capac), 25000, true));
    ASSERT_EQ(ack.size(), 8);
    // The acknowledgement of a write repeats the request's address, function, register and
    // register count. Only these six bytes are compared, as the value is not echoed.
    EXPECT_EQ(ack.left(6), frame_write_value(1, quint16(capac), 25000, true).left(6));
    EXPECT_EQ(s.get("CAL_CAPAC"), "25000");
    const QByteArray back = s.ask(frame_read_holding(1, quint16(capac), 2));
    ASSERT_EQ(back.size(), 9);
    EXPECT_EQ(be32(back, 3), 25000u);

    // A one-byte parameter takes one register; its neighbour keeps its value.
    const int b1 = s.reg("COM_IPADDR4");
    // The single-register write below holds only for a one-byte entry, so the type is checked
    // first.
    ASSERT_EQ(s.type("COM_IPADDR4"), 1);
    const QString neighbour = s.get("COM_SUBNET1");
    ASSERT_EQ(s.ask(frame_write_value(1, quint16(b1), 201, false)).size(), 8);
    EXPECT_EQ(s.get("COM_IPADDR4"), "201");
    EXPECT_EQ(s.get("COM_SUBNET1"), neighbour);

    // function is the requested function with 0x80 added, so 0x14 comes back as 0x94. The codes
    // are the Modbus ones: 1 for an illegal function, 2 for an illegal address, 3 for an illegal
    // value.
    struct Bad {
        const char* what;
        QByteArray request;
        quint8 function;
        quint8 code;
    };
    // capac + 1 is the second register of a 32-bit entry, so that write would change half a value.
    // Record 200 would start at byte 6400, beyond the setup.
    const Bad bad[] = {
        {"unknown function", QByteArray::fromHex("01040000 0001"), 0x84, 0x01},
        {"unmapped register", frame_read_holding(1, 5000, 1), 0x83, 0x02},
        {"write across an entry", frame_write_registers(1, quint16(capac + 1), QByteArray(2, '\0')), 0x90, 0x02},
        {"record past the setup", frame_read_record(1, 200, 32), 0x94, 0x02},
        {"wrong boot key", frame_boot(1, "NOPE"), 0x90, 0x03},
    };
    for (const Bad& b : bad) {
        const QByteArray a = s.ask(b.request);
        ASSERT_EQ(a.size(), 5) << b.what;
        EXPECT_TRUE(crc_ok(a)) << b.what;
        EXPECT_EQ(quint8(a[1]), b.function) << b.what;
        EXPECT_EQ(quint8(a[2]), b.code) << b.what;
    }
    EXPECT_EQ(s.ask(frame_boot(1, boot_key())).size(), 8);
    // A count of one also shows that the wrong key tried above was not taken as a boot request.
    EXPECT_EQ(s.sim().with([](Instrument& in) { return in.boot_requests(); }), 1);

    // A damaged request gets no answer at all.
    QByteArray damaged = frame_read_holding(1, quint16(m.reg_data()), 2);
    damaged += checksum(damaged);
    // Flipping one bit of the CRC leaves a frame of the right length that fails only its check. It
    // is written straight to the descriptor, since transact() would append a good CRC of its own.
    damaged[damaged.size() - 1] = char(damaged[damaged.size() - 1] ^ 1);
    ::write(s.master().fd(), damaged.constData(), size_t(damaged.size()));
    QElapsedTimer t;
    t.start();
    EXPECT_TRUE(s.master().collect(300, 40, t).isEmpty());
}

TEST(SimRequests, SetupRecordsReadAndWrittenInTheInstrumentsLayout)
{
    Sim s("KRV", 1, 6);
    ASSERT_TRUE(s.ok());
    const int setup = s.model().fine_byte(SETUP);
    // Record 0 is rewritten below as a full 32 bytes, so the setup must be longer than that.
    ASSERT_GT(setup, 32);
    QByteArray all;
    for (int r = 0; 32 * r < setup; ++r) {
        // The last record carries only what is left over: a setup of 70 bytes would be read as 32,
        // 32 and 6.
        const int n = std::min(32, setup - 32 * r);
        const QByteArray a = s.ask(frame_read_record(1, quint16(r), quint8(n)));
        // Five bytes come before the record's data and two CRC bytes after it, which is why the
        // data is taken from index 5.
        ASSERT_EQ(a.size(), n + 7) << r;
        EXPECT_TRUE(crc_ok(a));
        EXPECT_EQ(quint8(a[2]), n + 2); // complete by the configurator's count rule
        // Modbus gives file records the reference type 6.
        EXPECT_EQ(quint8(a[4]), 6);
        all += a.mid(5, n);
    }
    EXPECT_EQ(all, s.model().image().left(setup));

    // Setup bytes are low byte first: CAL_CAPAC 10000 = 0x2710 lies as 10 27 00 00.
    const int off = s.sim().with([](Instrument& in) {
        for (const auto& v : in.model().voci_def())
            if (v.def_nome == "CAL_CAPAC")
                return v.def_offset;
        return -1;
    });
    EXPECT_EQ(all.mid(off, 4), QByteArray::fromHex("10270000"));

    // Writing record 0 back with a changed capacity changes the parameter.
    QByteArray rec = all.left(32);
    // 25000 is 0x61A8, low byte first. Four bytes replace four, so the record keeps its length and
    // the other parameters in it their values.
    rec.replace(off, 4, QByteArray::fromHex("a8610000")); // 25000
    const QByteArray ack = s.ask(frame_write_record(1, 0, rec));
    ASSERT_FALSE(ack.isEmpty());
    EXPECT_TRUE(crc_ok(ack));
    EXPECT_EQ(quint8(ack[1]), 0x15);
    EXPECT_EQ(s.get("CAL_CAPAC"), "25000");
}

TEST(SimRequests, RecordAnswersAreWordedAsTheAnswerModeSays)
{
    Sim s("KRV", 1, 6);
    ASSERT_TRUE(s.ok());
    const int setup = s.model().fine_byte(SETUP);
    // Subtracting one keeps a setup that is an exact multiple of 32 from getting an empty last
    // record: 64 bytes give last 1 and tail 32, 70 bytes give last 2 and tail 6.
    const int last = (setup - 1) / 32, tail = setup - 32 * last;
    const QByteArray held = s.model().image().left(setup);
    // The record is written back with the bytes it already holds, so it can be sent many times
    // without changing the setup.
    const QByteArray write0 = frame_write_record(1, 0, held.left(32));
    const QByteArray poll_write = frame_write_value(1, quint16(s.reg("CAL_VALDIV")), 1, false);
    struct Case {
        const char* mode;
        int full_header[2], tail_header[2]; // a record read's bytes 2 and 3
        int ack_size;                        // a record write's acknowledgement, CRC included
    };
    // For a full record of 32 bytes, echo announces 32 + 2 and 32 + 1, while minimal announces 32
    // and its half, 16. The write is acknowledged by the whole request plus CRC in the first mode,
    // and by three bytes plus CRC in the second.
    const Case cases[] = {
        {"echo", {34, 33}, {tail + 2, tail + 1}, int(write0.size()) + 2},
        {"minimal", {32, 16}, {tail, tail / 2}, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        ASSERT_EQ(s.sim().control(QStringLiteral("answers ") + c.mode), "ok");
        EXPECT_EQ(s.sim().control("answers"), c.mode);
        for (const auto& [record, size, header] :
             {std::tuple {0, 32, c.full_header}, std::tuple {last, tail, c.tail_header}}) {
            const QByteArray a = s.ask(frame_read_record(1, quint16(record), quint8(size)));
            ASSERT_EQ(a.size(), size + 7);
            EXPECT_TRUE(crc_ok(a));
            EXPECT_EQ(quint8(a[2]), header[0]);
            EXPECT_EQ(quint8(a[3]), header[1]);
            EXPECT_EQ(quint8(a[4]), 6);
            EXPECT_EQ(a.mid(5, size), held.mid(32 * record, size));
        }
        const QByteArray ack = s.ask(write0);
        ASSERT_EQ(ack.size(), c.ack_size);
        EXPECT_TRUE(crc_ok(ack));
        // The acknowledgement may stop early but has to be a prefix of the request. Its last two
        // bytes are left out because the CRC covers the shortened answer and so differs from the
        // request's.
        EXPECT_EQ(ack.left(ack.size() - 2), write0.left(ack.size() - 2));
        // Where the protocol leaves no room, every mode answers alike.
        EXPECT_EQ(s.ask(poll_write).left(6), poll_write.left(6));
    }

    // Mixed: every shape in turn, the same sequence again for the same seed.
    auto ack_sizes = [&](const char* mode) {
        // Choosing the mode again restarts its sequence, which is what lets two runs with seed 7
        // be compared answer by answer.
        s.sim().control(QStringLiteral("answers ") + mode);
        QList<qsizetype> sizes;
        for (int i = 0; i < 30; ++i) {
            const QByteArray ack = s.ask(write0);
            EXPECT_TRUE(crc_ok(ack));
            sizes << ack.size();
        }
        return sizes;
    };
    const QList<qsizetype> mixed = ack_sizes("mixed=7");
    EXPECT_EQ(ack_sizes("mixed=7"), mixed);
    EXPECT_NE(ack_sizes("mixed=8"), mixed);
    // The shortest and the full acknowledgement must both turn up among the 30 answers.
    EXPECT_TRUE(mixed.contains(5) && mixed.contains(write0.size() + 2));
    EXPECT_GT(QSet<qsizetype>(mixed.begin(), mixed.end()).size(), 2); // echoes cut elsewhere too
    // However the answers were worded, the writes only repeated values already held, so the setup
    // must equal the copy taken at the start.
    EXPECT_EQ(s.model().image().left(setup), held);
    for (const char* bad : {"loud", "echo=3", "mixed=x", "minimal extra"})
        EXPECT_TRUE(s.sim().control(QStringLiteral("answers ") + bad).startsWith("error")) << bad;
}

TEST(SimWeighing, LoadZeroTareCalibrationAndStore)
{
    Sim s("KRV", 1, 6);
    ASSERT_TRUE(s.ok());
    s.sim().control("noise 0");
    s.sim().control("load 4000");
    EXPECT_EQ(wait_stable_net(s), 4000);
    EXPECT_NE(s.get("WGT_STATUS").toInt() & 0x02, 0);

    // Moving the load clears the stable bit until the platform settles.
    s.sim().control("load 6000");
    // Long enough for the new load to reach the status word, yet far short of the second or so
    // that settling takes.
    QThread::msleep(60);
    EXPECT_EQ(s.get("WGT_STATUS").toInt() & 0x02, 0);
    EXPECT_EQ(wait_stable_net(s), 6000);

    // Tare: net 0, net flag set.
    ASSERT_EQ(s.ask(frame_instrument_command(1, 0, 2)).size(), 8);
    EXPECT_EQ(s.get("WGT_NETTO"), "0");
    EXPECT_NE(s.get("WGT_STATUS").toInt() & 0x08, 0);

    // Zero: the present load becomes the calibration zero and the tare goes.
    ASSERT_EQ(s.ask(frame_instrument_command(1, 0, 4)).size(), 8);
    EXPECT_EQ(s.get("WGT_NETTO"), "0");
    EXPECT_EQ(s.get("WGT_STATUS").toInt() & 0x08, 0);
    s.sim().control("load 7000"); // 1000 above the new zero
    EXPECT_EQ(wait_stable_net(s), 1000);

    // Dead-weight point: 1000 units declared as 2000 doubles the reading's scale.
    ASSERT_EQ(s.ask(frame_instrument_command(1, 2000, 5)).size(), 8);
    EXPECT_EQ(s.get("WGT_NETTO"), "2000");

    // Stored setup survives a power cycle; the unstored change does not.
    ASSERT_EQ(s.ask(frame_instrument_command(1, 0, 7)).size(), 8);
    // Read after the store and before the power cycle, so it is the span that must come back. The
    // capacity is written after the store on purpose: it has to fall back from 30000 to 10000.
    const QString span = s.get("CAL_SPAN");
    ASSERT_EQ(s.ask(frame_write_value(1, quint16(s.reg("CAL_CAPAC")), 30000, true)).size(), 8);
    s.sim().control("power-cycle");
    EXPECT_EQ(s.get("CAL_SPAN"), span);
    EXPECT_EQ(s.get("CAL_CAPAC"), "10000");
    EXPECT_EQ(s.sim().with([](Instrument& in) { return in.setup_stores(); }), 1);
}

TEST(SimWeighing, CommandsOutputsAnalogFactoryAndTranslation)
{
    {
        Sim s("KRV", 1, 6);
        ASSERT_TRUE(s.ok());
        s.sim().control("noise 0");
        s.sim().control("inputs 3");
        s.ask(frame_instrument_command(1, 0b10, 8)); // force output 2
        QThread::msleep(50);
        // The shift brings the line states into the low byte, with inputs 1 and 2 in bits 2 and 3
        // and outputs 1 and 2 in bits 4 and 5. So "inputs 3" shows as 0x0C and the forced pattern
        // 0b10 as 0x20.
        const int io = s.get("WGT_STATUS").toInt() >> 8;
        EXPECT_EQ(io & 0x0C, 0x0C); // inputs 1 and 2
        EXPECT_EQ(io & 0x30, 0x20); // output 2 only
        // Command 9 ends the forcing, after which both output bits must be clear again.
        s.ask(frame_instrument_command(1, 0, 9));
        QThread::msleep(50);
        EXPECT_EQ((s.get("WGT_STATUS").toInt() >> 8) & 0x30, 0);

        s.ask(frame_instrument_command(1, 5000, 6)); // analog test level
        QThread::msleep(50);
        EXPECT_EQ(s.get("WGT_ANALOG"), "5000");
        s.ask(frame_instrument_command(1, 0, 0));

        // Factory input points at 0 and 2 mV/V, kept only when the configuration is stored.
        const int cmd_reg = s.reg("CFG_COMMAND");
        s.sim().control("signal 0.5");
        // The point is taken from the present signal, so the platform has to settle before the
        // command is sent.
        wait_stable_net(s);
        s.ask(frame_config_command(1, quint16(cmd_reg), 145));
        const int zero_points = s.get("CFG_PUNTIZERO").toInt();
        // 8388608 is the reading at no signal and 2146304 the rise at 2 mV/V. A signal of 0.5 mV/V
        // gives a quarter of that, 536576, so about 8925184 is expected.
        EXPECT_NEAR(zero_points, 8388608 + 2146304 / 4, 300);
        s.sim().control("power-cycle");
        // Command 145 alone changes only the working value, which the power cycle discards. The
        // second round sends 162 after it, and the point then survives.
        EXPECT_EQ(s.get("CFG_PUNTIZERO"), "8388608");
        s.ask(frame_config_command(1, quint16(cmd_reg), 145));
        s.ask(frame_config_command(1, quint16(cmd_reg), 162));
        s.sim().control("power-cycle");
        EXPECT_NEAR(s.get("CFG_PUNTIZERO").toInt(), zero_points, 300);

        // Factory reset brings the setup back to its defaults.
        s.ask(frame_write_value(1, quint16(s.reg("CAL_CAPAC")), 30000, true));
        s.ask(frame_config_command(1, quint16(cmd_reg), 160));
        // 10000 is the default capacity, so the 30000 written just before has been undone by
        // command 160.
        EXPECT_EQ(s.get("CAL_CAPAC"), "10000");
    }
    {
        // The two-channel model receives translated bytes: 9 is the zero of channel 1.
        Sim s("KRV", 8, 10);
        ASSERT_TRUE(s.ok()) << s.error().toStdString();
        s.sim().control("noise 0");
        s.sim().control("load 3000");
        s.sim().control("load2 1500");
        EXPECT_EQ(wait_stable_net(s), 3000);
        EXPECT_EQ(s.get("WGT_NETTO2"), "1500");
        s.ask(frame_instrument_command(1, 0, 9));
        // The byte 9 sent over the line is carried out as command 4, the number that the
        // single-channel model above takes directly for its zero.
        EXPECT_EQ(s.sim().with([](Instrument& in) { return in.last_command(); }), 4);
        EXPECT_EQ(s.get("WGT_NETTO"), "0");
        // The zero of channel 1 must leave the other channel's load alone.
        EXPECT_EQ(s.get("WGT_NETTO2"), "1500");
        s.ask(frame_instrument_command(1, 0, 12)); // logical 18: zero of channel 2
        EXPECT_EQ(s.get("WGT_NETTO2"), "0");
    }
}

TEST(SimWeighing, MultiCellPointsFollowTheLoad)
{
    Sim s("HZL", 1, 6);
    ASSERT_TRUE(s.ok()) << s.error().toStdString();
    s.sim().control("noise 0");
    s.sim().control("load 8000");
    wait_stable_net(s);
    const int cells = s.get("CAL_NCELLS").toInt();
    ASSERT_GE(cells, 1);
    long long sum = 0;
    for (int i = 1; i <= cells; ++i)
        sum += s.get(QString("WGT_PUNTI%1").arg(i)).toLongLong() - 8388608;
    // Each cell's reading carries the offset 8388608, so it is removed per cell before summing and
    // once from the total. The tolerance allows two counts of rounding per cell.
    EXPECT_NEAR(double(sum), double(s.get("WGT_PUNTI").toLongLong() - 8388608), cells * 2.0);
    // Without this, cells that all stayed at their offset would pass the comparison above.
    EXPECT_GT(sum, 0);
}

TEST(SimTiming, AnswerNeverLeavesBeforeItsWireTime)
{
    Sim s("KRV", 1, 6);
    ASSERT_TRUE(s.ok());
    // At 1200 baud a byte of 10 bits takes about 8.3 ms, so the time on the wire far outweighs the
    // 0.5 ms turnaround set by Sim.
    s.sim().set_baud(1200);
    const int data_bytes = s.model().fine_byte(DATA) - s.model().fine_byte(CONFIG);
    qint64 first = -1;
    const QByteArray a = s.master().transact(frame_read_holding(1, quint16(s.model().reg_data()), quint16(data_bytes / 2)),
                                             3000, 40, &first);
    ASSERT_EQ(a.size(), 5 + data_bytes);
    // Request (8 bytes) and answer, 10 bits a byte at 1200 baud.
    const double wire_ms = (8 + a.size()) * 10 * 1000.0 / 1200;
    // The time to the first byte has to cover the request and the whole answer, since the
    // simulator holds the answer back for both. One millisecond is allowed because first is
    // counted in whole milliseconds.
    EXPECT_GE(double(first), wire_ms - 1);
}

TEST(SimInstances, SeveralAtOnceEachAnswersOnItsOwnPty)
{
    struct Case {
        const char* family;
        int program;
        int release;
        int address;
        quint8 id_hi;
        quint8 id_lo;
    };
    const Case cases[] = {{"626", 1, 6, 1, 1, 0x86}, {"RBQ", 3, 10, 5, 3, 10}, {"HZL", 1, 6, 9, 1, 6}};
    std::vector<std::unique_ptr<Sim>> sims;
    for (const Case& c : cases) {
        sims.push_back(std::make_unique<Sim>(c.family, c.program, c.release, c.address));
        ASSERT_TRUE(sims.back()->ok()) << c.family << ": " << sims.back()->error().toStdString();
    }
    EXPECT_NE(sims[0]->sim().slave_path(), sims[1]->sim().slave_path());
    EXPECT_NE(sims[1]->sim().slave_path(), sims[2]->sim().slave_path());
    EXPECT_NE(sims[0]->sim().slave_path(), sims[2]->sim().slave_path());

    const auto ident = [](Sim& s, int address) {
        return frame_read_holding(quint8(address), quint16(s.model().reg_config()), 1);
    };
    // Builds the complete identification answer, CRC included, so that a single comparison covers
    // address, length, content and check.
    const auto expected = [](const Case& c) {
        QByteArray a;
        a.append(char(c.address)).append(char(0x03)).append(char(2)).append(char(c.id_hi)).append(char(c.id_lo));
        return a + checksum(a);
    };
    // Every request is on its line before any answer is collected: each
    // instrument serves its own line while the others are busy too.
    for (size_t i = 0; i < sims.size(); ++i) {
        QByteArray req = ident(*sims[i], cases[i].address);
        req += checksum(req);
        // Written straight to the descriptor because ask() would wait for the answer before the
        // next instrument got its request.
        ASSERT_EQ(::write(sims[i]->master().fd(), req.constData(), size_t(req.size())), req.size());
    }
    for (size_t i = 0; i < sims.size(); ++i) {
        QElapsedTimer clock;
        clock.start();
        EXPECT_EQ(sims[i]->master().collect(2000, 40, clock).toHex(' '), expected(cases[i]).toHex(' ')) << cases[i].family;
        // Exactly one identification request per instrument shows that none of them picked up what
        // was sent on another line.
        EXPECT_EQ(sims[i]->sim().with([](Instrument& in) { return in.requests_seen(RequestKind::Ident); }), 1)
            << cases[i].family;
    }

    // One stopped, or moved to another address, leaves the others as they were.
    sims[1]->sim().stop();
    sims[2]->sim().control("address 12");
    EXPECT_EQ(sims[0]->ask(ident(*sims[0], 1)).toHex(' '), expected(cases[0]).toHex(' '));
    // The copy keeps the identification bytes and changes only the address, and expected() works
    // out the CRC anew for it.
    Case moved = cases[2];
    moved.address = 12;
    EXPECT_EQ(sims[2]->ask(ident(*sims[2], 12)).toHex(' '), expected(moved).toHex(' '));
    EXPECT_EQ(sims[0]->sim().with([](Instrument& in) { return in.config().address; }), 1);
}

TEST(SimLine, DamagedRequestBytesAreCountedAndTheNextFrameStillAnswered)
{
    Sim s("KRV", 1, 6);
    ASSERT_TRUE(s.ok()) << s.error().toStdString();
    const QByteArray ident = frame_read_holding(1, quint16(s.model().reg_config()), 1);
    const QByteArray good = ident + checksum(ident);
    QByteArray bad_crc = good;
    // XOR with a non-zero value is certain to change the byte, so this frame has its full eight
    // bytes but cannot pass the check.
    bad_crc[bad_crc.size() - 1] = char(bad_crc[bad_crc.size() - 1] ^ 0x5A);
    // Seven header bytes and four of data. Cut to nine bytes below, the frame promises four data
    // bytes but brings two.
    const QByteArray write_head = frame_write_registers(1, 0x2328, QByteArray(4, '\x11'));

    const auto discarded = [&] { return s.sim().with([](Instrument& in) { return in.discarded_bytes(); }); };
    const struct {
        const char* what;
        QByteArray bytes;
    } cases[] = {
        {"one byte", good.left(1)},
        {"a read without its CRC", good.left(6)},
        {"a read cut inside its CRC", good.left(7)},
        {"a write cut inside its data", write_head.left(9)},
        {"a read with a corrupted CRC", bad_crc},
    };
    int expected_total = 0;
    for (const auto& c : cases) {
        const int before = discarded();
        ASSERT_EQ(::write(s.master().fd(), c.bytes.constData(), size_t(c.bytes.size())), c.bytes.size()) << c.what;
        // Discarded once the line has been silent for the end of a frame.
        EXPECT_TRUE(wait_until([&] { return discarded() != before; }, 10000)) << c.what;
        // The whole fragment must be counted, not just the byte at which it went wrong. Over the
        // five cases that adds up to 1 + 6 + 7 + 9 + 8 = 31.
        EXPECT_EQ(discarded() - before, c.bytes.size()) << c.what;
        expected_total += int(c.bytes.size());
        // Nothing of it lingers to spoil the next request.
        const QByteArray a = s.ask(ident);
        ASSERT_EQ(a.size(), 7) << c.what;
        EXPECT_TRUE(crc_ok(a)) << c.what;
        EXPECT_EQ(quint8(a[0]), 1) << c.what;
    }
    // Good frames, also one for another instrument on the line, are not
    // counted. The unanswered one needs its silence before the next frame.
    EXPECT_TRUE(s.ask(frame_read_holding(9, quint16(s.model().reg_data()), 2), 100).isEmpty());
    ASSERT_EQ(s.ask(ident).size(), 7);
    // The total is still the sum of the damaged cases, although good requests were sent after each
    // of them and one went to address 9.
    EXPECT_EQ(discarded(), expected_total);
    EXPECT_TRUE(s.sim().control("counters").contains(QString("discarded-bytes=%1").arg(expected_total)));
}
