// The analogue output's trims, regulation and test, the factory calibration
// of the input and the instrument reset, against the simulated instrument
// with no window. What went out is read from the instrument's own journal.

#include "support/link_rig.h"
#include "support/served.h"
#include "weighing/analog_output.h"
#include "weighing/factory_input.h"

#include <gtest/gtest.h>

// GoogleTest finds PrintTo by argument-dependent lookup, so the overloads must sit in the
// namespace of QString itself, which these macros open when Qt was built with one. Without them a
// failed comparison would print a string as a list of single characters.
QT_BEGIN_NAMESPACE
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }
// The separator keeps entries apart that contain spaces themselves, such as "write ANA_RANGE 2".
inline void PrintTo(const QStringList& l, std::ostream* os) { *os << '{' << l.join(" | ").toStdString() << '}'; }
QT_END_NAMESPACE

using namespace qv;
using namespace qv::test;

namespace {

QStringList journal(LinkRig& rig)
{
    // The lambda returns the journal by value, so the copy can be compared after the call while
    // the instrument goes on adding entries.
    const auto j = rig.sim->with([](sim::Instrument& in) { return in.journal(); });
    return QStringList(j.begin(), j.end());
}

// The journal from `from` on, without the configuration reads.
QStringList sent_since(LinkRig& rig, qsizetype from)
{
    QStringList out;
    const QStringList all = journal(rig);
    // Callers take `from` as the journal's size just before the action under test, so the tail
    // copied here is what that action caused. A `from` equal to the size gives an empty list,
    // which is how a test shows that nothing went out.
    for (qsizetype i = from; i < all.size(); ++i)
        out << all[i];
    return out;
}

// Asks the simulated instrument, not the configurator's model, so a test can tell what really
// arrived. A key the instrument does not know gives an empty string.
QString sim_value(LinkRig& rig, const QString& key)
{
    return rig.sim->with([&](sim::Instrument& in) { return in.value(key).value_or(QString()); });
}

// Waits until `n` requests went out since `from`; what went out.
QStringList settle(LinkRig& rig, qsizetype from, qsizetype n)
{
    // The result of the wait is dropped on purpose of the comparison that follows: after ten
    // seconds without `n` entries the short list is returned and the caller's EXPECT_EQ prints it.
    // Waiting for a quiet link afterwards lets surplus requests show up too, so a list longer than
    // `n` also fails.
    wait_until([&] { return sent_since(rig, from).size() >= n; }, 10000);
    rig.engine->wait_link_quiet(3000);
    return sent_since(rig, from);
}

// The converter settles on the signal (the instrument filters its counts).
void feed_signal(LinkRig& rig, double mvv)
{
    rig.sim->with([&](sim::Instrument& in) {
        // Noise goes first: the tests compare exact counts, and any jitter left in the filter
        // would change them.
        in.set_noise(0);
        in.set_signal(mvv);
        // Eighty ticks of 50 advance the instrument by 4000 in one go, without waiting in real
        // time.
        for (int i = 0; i < 80; ++i)
            in.tick(50);
        return 0;
    });
}

// Changes the value inside the instrument, not through the engine, so the configurator's model
// keeps its old value until something reads it again.
void sim_set(LinkRig& rig, const QString& key, const QString& value)
{
    rig.sim->with([&](sim::Instrument& in) { return in.set_value(key, value); });
}

// What a rig needs to simulate one instrument. The build also picks the profile, and with it the
// command codes a test expects.
struct Instrument {
    const char* family;
    int program, release;
    Build build;
};
const Instrument kA {"KRV", 1, 6, Build::A};
const Instrument kB {"RBQ", 3, 10, Build::B};
const Instrument kC {"HZL", 1, 6, Build::C};

// Gives null when the rig could not be set up or did not connect, so callers must ASSERT on the
// pointer before using it. The answer mode chooses how the instrument words its acknowledgements.
std::unique_ptr<LinkRig> connected(const Instrument& i, sim::rtu::AnswerMode answers = sim::rtu::AnswerMode::Echo)
{
    auto rig = std::make_unique<LinkRig>(i.family, i.program, i.release, i.build, nullptr, answers);
    if (!rig->ok() || !rig->connect())
        return nullptr;
    return rig;
}

} // namespace

TEST(AnalogTrims, AStepStaysWithinTheTrimsRange)
{
    struct Case {
        int value, delta, expected;
    };
    // The result is held within 0 and 65535. 65475 + 60 lands exactly on 65535, while 65476 + 60
    // would be 65536 and is cut back; likewise 60 - 60 is exactly 0, 61 - 60 leaves 1, and 30 - 60
    // stops at 0.
    for (const Case& c : {Case {65500, 1, 65501}, Case {65500, 60, 65535}, Case {65476, 60, 65535}, Case {65475, 60, 65535},
                          Case {65535, 1, 65535}, Case {0, -1, 0}, Case {30, -60, 0}, Case {60, -60, 0}, Case {61, -60, 1}})
        EXPECT_EQ(analog::trim_step(c.value, c.delta), c.expected) << c.value << ' ' << c.delta;
}

TEST(AnalogTrims, TheBurstWaitFollowsTheLineSpeedWithinItsBounds)
{
    // The 380 bits take 39.6 ms at 9600 baud, rounded up to 40. At 115200 they take 3.3 ms and the
    // lower bound of 5 applies; at 1200 they take 317 ms and the upper bound of 200 applies.
    // Doubling comes after the bound, hence 400 at 1200 baud, and a speed of 0 gives the upper
    // bound instead of a division by zero.
    struct Case {
        int baud;
        bool doubled;
        int expected;
    };
    // 19 bytes of 10 bits on the wire, twice over: 40 ms at 9600 baud.
    for (const Case& c : {Case {9600, false, 40}, Case {9600, true, 80}, Case {115200, false, 5}, Case {1200, false, 200},
                          Case {1200, true, 400}, Case {0, false, 200}})
        EXPECT_EQ(analog::burst_wait_ms(c.baud, c.doubled), c.expected) << c.baud;
}

TEST(AnalogTrims, AFineStepWritesTheTrimOnlyWhenItMoves)
{
    struct Case {
        const char* start;
        TrimKind kind;
        int delta;
        const char* written; // nullptr: nothing goes out
    };
    // A step cut short by the limit is still written, because the value moved: 65476 + 60 goes out
    // as 65535. From 65535 upwards or from 0 downwards the value stays the same, and the step must
    // end well without a request.
    const Case cases[] = {{"65500", TrimKind::Offset, 1, "65501"}, {"65500", TrimKind::Offset, 60, "65535"},
                          {"65476", TrimKind::FullScale, 60, "65535"}, {"65535", TrimKind::Offset, 1, nullptr},
                          {"0", TrimKind::FullScale, -1, nullptr}, {"30", TrimKind::Offset, -60, "0"}};
    auto rig = connected(kA);
    ASSERT_TRUE(rig);
    for (const Case& c : cases) {
        const QString name = c.kind == TrimKind::Offset ? "USR_OFFANA" : "USR_FSANA";
        sim_set(*rig, name, c.start);
        // On this build the step sends no read of its own, as the expected journal shows, so it
        // starts from the model's value. This read brings the value just set in the instrument
        // into the model; without it the step would add to a stale one.
        TrimRead read(*rig->engine, profile(Build::A));
        read.start();
        ASSERT_TRUE(read.wait(5000));
        // Taken after the read has finished, so that its requests do not count as the step's.
        const qsizetype from = journal(*rig).size();
        TrimAdjust step(*rig->engine, rig->model, profile(Build::A), c.kind, c.delta);
        step.start();
        ASSERT_TRUE(step.wait(5000)) << c.start;
        EXPECT_TRUE(step.finished_ok()) << c.start;
        EXPECT_EQ(step.wrote(), c.written != nullptr) << c.start;
        // Needed above all by the cases that expect silence: an empty journal proves nothing while
        // a request could still be on its way.
        ASSERT_TRUE(rig->engine->wait_link_quiet(3000));
        const QStringList sent = sent_since(*rig, from);
        if (c.written)
            EXPECT_EQ(sent, QStringList {"write " + name + ' ' + c.written}) << c.start;
        else
            EXPECT_TRUE(sent.isEmpty()) << c.start << ' ' << sent.join('|').toStdString();
        // The journal shows what was asked; this shows that the instrument took it, or kept its
        // start value when nothing was written.
        EXPECT_EQ(sim_value(*rig, name), c.written ? c.written : c.start);
    }
}

TEST(AnalogTrims, TheMultiCellInstrumentStepsFromTheValueItHoldsNow)
{
    auto rig = connected(kC);
    ASSERT_TRUE(rig);
    // Moved behind the configurator's back: only a fresh read knows it.
    sim_set(*rig, "USR_OFFANA", "1000");
    sim_set(*rig, "USR_FSANA", "2000");
    // The changes above are made before this point, so only the step's own requests follow.
    const qsizetype from = journal(*rig).size();
    TrimAdjust step(*rig->engine, rig->model, profile(Build::C), TrimKind::FullScale, 60);
    step.start();
    ASSERT_TRUE(step.wait(5000));
    EXPECT_TRUE(step.finished_ok());
    // 2000 + 60: the sum starts from the value the fresh read brought, not from the one seen at
    // connection. Both trims are read although only one is stepped.
    EXPECT_EQ(step.value(), 2060);
    EXPECT_EQ(settle(*rig, from, 3), (QStringList {"read USR_OFFANA", "read USR_FSANA", "write USR_FSANA 2060"}));
}

TEST(AnalogTrims, TheReReadsAreBoundedWhileTheLinkStaysBusy)
{
    auto rig = connected(kC);
    ASSERT_TRUE(rig);
    // The model's value from the connection, taken before the fault is set, since no read can
    // succeed afterwards.
    const int before = int(rig->model.value(*rig->model.voce_di_codice(profile(Build::C).trim.offset))->as_integer());
    // Every read goes unanswered: the engine keeps repeating them, busy all along.
    rig->fault("drop:read:0");
    TrimAdjust step(*rig->engine, rig->model, profile(Build::C), TrimKind::Offset, 1);
    step.start();
    // Unbounded, it would never end: the slack only absorbs a loaded machine.
    ASSERT_TRUE(step.wait(2 * TrimAdjust::kRereadCapMs + 10000));
    // It went on with the last value it knew.
    EXPECT_EQ(step.value(), before + 1);
    // Only reads are dropped, so the write can still go out after the reads are given up.
    EXPECT_TRUE(step.wrote());
}

TEST(AnalogRegulation, AShiftPressSendsTheLargeStepElevenTimes)
{
    auto rig = connected(kA);
    ASSERT_TRUE(rig);
    const qsizetype from = journal(*rig).size();
    // At 115200 baud the wait between presses is the lower bound, 5 ms, which keeps the test
    // short.
    LargeStepBurst burst(*rig->engine, analog::kOffsetUpLarge, analog::burst_wait_ms(115200, false));
    burst.start();
    ASSERT_TRUE(burst.wait(10000));
    EXPECT_TRUE(burst.finished_ok());
    EXPECT_EQ(burst.sent(), analog::kBurst);
    ASSERT_TRUE(rig->engine->wait_link_quiet(3000));
    // The list holds kBurst copies of the same entry, so both the number of steps and the absence
    // of anything else in between are checked.
    EXPECT_EQ(sent_since(*rig, from), QStringList(analog::kBurst, "cfgcmd 153"));
}

TEST(AnalogRegulation, EnteringStoresFirstThenRegulatesTheVoltageRange)
{
    for (const Instrument& i : {kA, kC}) {
        auto rig = connected(i);
        ASSERT_TRUE(rig) << i.family;
        // The code that stores the configuration differs between builds, so it comes from the
        // profile instead of being written into the expected list.
        const int store = profile(i.build).store_config_command;
        const qsizetype from = journal(*rig).size();
        // The stage does not store the setup itself: it calls this function, and the command sent
        // here has to be the first entry in the journal.
        AnalogStage stage(*rig->engine, rig->model, profile(i.build), [&] { rig->engine->command(0, analog::kStoreSetup); });
        stage.enter_regulation();
        // Checked without waiting: the mode changes with the call, not with the instrument's
        // answer.
        EXPECT_EQ(stage.mode(), AnalogStage::Mode::Regulating);
        stage.select(1, 0);
        for (int code : {analog::kOffsetUp, analog::kOffsetDown, analog::kOffsetUpLarge, analog::kOffsetDownLarge,
                         analog::kFullScaleUp, analog::kFullScaleDown, analog::kFullScaleUpLarge, analog::kFullScaleDownLarge})
            stage.step(code);
        stage.exit();
        EXPECT_EQ(stage.mode(), AnalogStage::Mode::Idle);
        ASSERT_TRUE(rig->engine->wait_link_quiet(5000));
        // The order is the point. The setup store comes first, then 147, 149 and 150 from entering
        // and selecting, then 151 to 158, one for each of the eight steps above in their order.
        // Leaving sends 148 and only then the configuration store.
        const QStringList expected {"command 7 0", "cfgcmd 147", "cfgcmd 149", "cfgcmd 150", "cfgcmd 151", "cfgcmd 152",
                                    "cfgcmd 153", "cfgcmd 154", "cfgcmd 155", "cfgcmd 156", "cfgcmd 157", "cfgcmd 158",
                                    "cfgcmd 148", "cfgcmd " + QString::number(store)};
        EXPECT_EQ(sent_since(*rig, from), expected) << i.family;
    }
}

TEST(AnalogRegulation, ATestRegulatesTheCurrentRangeAndPutsTheTechniciansRangeBack)
{
    struct Case {
        const char* range; // the technician's ANA_RANGE
        int level;
        QStringList at_start, at_exit;
    };
    // A test runs on the even range of a pair: 3 is moved to 2 and 1 to 0, while 0 is already even
    // and needs no write in either direction. On exit the range is written back before the store
    // command 162, so that what gets stored is the technician's range and not the one used for the
    // test.
    const Case cases[] = {
        {"3", 40, {"command 6 40", "write ANA_RANGE 2", "read USR_OFFANA", "read USR_FSANA"}, {"write ANA_RANGE 3", "cfgcmd 148", "cfgcmd 162"}},
        {"0", 50, {"command 6 50", "read USR_OFFANA", "read USR_FSANA"}, {"cfgcmd 148", "cfgcmd 162"}},
        {"1", 10, {"command 6 10", "write ANA_RANGE 0", "read USR_OFFANA", "read USR_FSANA"}, {"write ANA_RANGE 1", "cfgcmd 148", "cfgcmd 162"}},
    };
    auto rig = connected(kA);
    ASSERT_TRUE(rig);
    const int range_code = profile(Build::A).factory.analog_range;
    for (const Case& c : cases) {
        // Written over the link, not set inside the instrument, because the stage works with the
        // configurator's engine and model.
        ASSERT_TRUE(rig->engine->write(range_code, c.range) != 0);
        ASSERT_TRUE(rig->engine->wait_link_quiet(3000));
        // No store function is given, and accordingly no setup store appears in the lists for a
        // test.
        AnalogStage stage(*rig->engine, rig->model, profile(Build::A), nullptr);
        int levels = 0;
        QObject::connect(&stage, &AnalogStage::levelSent, [&](int) { ++levels; });
        qsizetype from = journal(*rig).size();
        stage.start_test(QString(c.range).toInt(), c.level);
        EXPECT_EQ(stage.mode(), AnalogStage::Mode::Testing) << c.range;
        // Ranges 2 and 3 select item 1, ranges 0 and 1 item 0.
        EXPECT_EQ(stage.item(), QString(c.range).toInt() > 1 ? 1 : 0) << c.range;
        // No wait comes before this, so the signal has to be raised by start_test itself, and once
        // only.
        EXPECT_EQ(levels, 1);
        EXPECT_EQ(settle(*rig, from, c.at_start.size()), c.at_start) << c.range;
        EXPECT_EQ(rig->sim->with([](sim::Instrument& in) { return in.analog_test(); }), c.level) << c.range;
        // Moved forward so that the entries of the start are not compared again with those of the
        // exit.
        from = journal(*rig).size();
        stage.exit();
        EXPECT_EQ(settle(*rig, from, c.at_exit.size()), c.at_exit) << c.range;
        EXPECT_EQ(sim_value(*rig, "ANA_RANGE"), c.range);
    }
}

// Runs the calibration once for each answer mode, because the acknowledgement has to be recognised
// in each wording.
class InputCalibrationShapes : public testing::TestWithParam<sim::rtu::AnswerMode> {};

TEST_P(InputCalibrationShapes, ZeroAndFullScaleTakeTheCountsAtTheirSignal)
{
    auto rig = connected(kA, GetParam());
    ASSERT_TRUE(rig);
    // Starts from points that no signal used here would give, so a calibration that took nothing
    // would be noticed.
    rig->sim->with([](sim::Instrument& in) {
        in.set_noise(0);
        in.set_value("CFG_PUNTIZERO", "1000");
        return in.set_value("CFG_PUNTIFS", "2000");
    });
    struct Step {
        double signal;
        InputCalibration::Point point;
        const char* entry;
        const char* counts; // 8388608 at 0 mV/V, 2146304 more at 2 mV/V
        const char* command;
    };
    // At 2 mV/V the counts are 8388608 + 2146304 = 10534912. Both steps use the same rig, zero
    // first, as one would calibrate.
    for (const Step& s : {Step {0.0, InputCalibration::Point::Zero, "CFG_PUNTIZERO", "8388608", "cfgcmd 145"},
                          Step {2.0, InputCalibration::Point::FullScale, "CFG_PUNTIFS", "10534912", "cfgcmd 146"}}) {
        feed_signal(*rig, s.signal);
        const qsizetype from = journal(*rig).size();
        int reads = 0;
        // Called by the procedure once the points are stored. It reads the configuration back,
        // which is what updates the model; the counter shows that it runs once.
        InputCalibration cal(*rig->engine, profile(Build::A), s.point, 0, [&] {
            ++reads;
            rig->engine->read_configuration();
        });
        int marks = 0;
        QObject::connect(&cal, &InputCalibration::commandAcknowledged, [&] { ++marks; });
        cal.start();
        ASSERT_TRUE(cal.wait(10000));
        EXPECT_TRUE(cal.finished_ok());
        EXPECT_EQ(marks, 1);
        ASSERT_TRUE(rig->engine->wait_link_quiet(5000));
        EXPECT_EQ(reads, 1);
        // The point is taken, then stored with 162, and only then is the configuration read, so
        // the read brings the new points.
        EXPECT_EQ(sent_since(*rig, from), (QStringList {s.command, "cfgcmd 162", "config"}));
        EXPECT_EQ(sim_value(*rig, s.entry), s.counts);
        // The configuration read brought the new points to the configurator.
        EXPECT_EQ(rig->model.text(*rig->model.voce_di_codice(rig->model.cerca_codice(s.entry))), s.counts);
    }
}

INSTANTIATE_TEST_SUITE_P(Answers, InputCalibrationShapes, testing::ValuesIn(kAnswerModes),
                         answer_mode_case);

TEST(InputCalibration, TheMarkComesOnlyFromTheCommandsOwnAcknowledgement)
{
    struct Case {
        const char* fault;
        bool marked;
        Procedure::State state;
    };
    // The three outcomes of the calibration command: acknowledged, refused with an exception, and
    // never answered. Only the first may raise the mark and let the procedure succeed.
    for (const Case& c : {Case {nullptr, true, Procedure::State::Succeeded},
                          Case {"exception=4:cfgcmd=145", false, Procedure::State::Failed},
                          Case {"drop:cfgcmd=145:0", false, Procedure::State::Failed}}) {
        auto rig = connected(kB);
        ASSERT_TRUE(rig);
        // Set after connecting, so the fault meets the calibration alone.
        if (c.fault)
            rig->fault(c.fault);
        // Without a read-back function the procedure ends after the store, which is all this test
        // looks at.
        InputCalibration cal(*rig->engine, profile(Build::B), InputCalibration::Point::Zero, 0, nullptr);
        bool marked = false;
        QObject::connect(&cal, &InputCalibration::commandAcknowledged, [&] { marked = true; });
        cal.start();
        ASSERT_TRUE(cal.wait(20000)) << (c.fault ? c.fault : "none");
        EXPECT_EQ(marked, c.marked) << (c.fault ? c.fault : "none");
        EXPECT_EQ(cal.state(), c.state);
        // The store went out and was answered all the same.
        EXPECT_EQ(rig->sim->with([](sim::Instrument& in) { return in.config_stores(); }), 1);
    }
}

TEST(InputCalibration, SupplyAndTouchSendTheirOwnCommands)
{
    struct Case {
        InputCalibration::Point point;
        QStringList sent;
    };
    // Supply is stored and read back like the other points. Touch sends its single command and
    // nothing more, although a read-back function is passed to it as well.
    for (const Case& c : {Case {InputCalibration::Point::Supply, {"cfgcmd 144", "cfgcmd 162", "config"}},
                          Case {InputCalibration::Point::Touch, {"cfgcmd 159"}}}) {
        auto rig = connected(kA);
        ASSERT_TRUE(rig);
        const qsizetype from = journal(*rig).size();
        InputCalibration cal(*rig->engine, profile(Build::A), c.point, 0, [&] { rig->engine->read_configuration(); });
        cal.start();
        ASSERT_TRUE(cal.wait(10000));
        EXPECT_TRUE(cal.finished_ok());
        ASSERT_TRUE(rig->engine->wait_link_quiet(5000));
        EXPECT_EQ(sent_since(*rig, from), c.sent);
    }
}

TEST(InputCalibration, AMultiCellInstrumentCalibratesTheSelectedCellOnly)
{
    auto rig = connected(kC);
    ASSERT_TRUE(rig);
    rig->sim->with([](sim::Instrument& in) {
        in.set_noise(0);
        // Every cell gets the same start values, so a calibration that reaches a neighbouring cell
        // shows as a changed number.
        for (int cell = 1; cell <= 8; ++cell) {
            in.set_value(QStringLiteral("CFG_PUNTIZERO%1").arg(cell), "1000");
            in.set_value(QStringLiteral("CFG_PUNTIFS%1").arg(cell), "2000");
        }
        return 0;
    });
    // The signal stays at zero for the full scale case too, hence the same 8388608 there: the test
    // is about which cell takes the counts, not about their size.
    feed_signal(*rig, 0.0);
    struct Case {
        InputCalibration::Point point;
        int cell;
        const char* command;
        const char* entry;
        const char* counts;
    };
    for (const Case& c : {Case {InputCalibration::Point::Zero, 3, "cfgcmd 166", "CFG_PUNTIZERO", "8388608"},
                          Case {InputCalibration::Point::FullScale, 3, "cfgcmd 174", "CFG_PUNTIFS", "8388608"}}) {
        const qsizetype from = journal(*rig).size();
        InputCalibration cal(*rig->engine, profile(Build::C), c.point, c.cell, [&] { rig->engine->read_configuration(); });
        EXPECT_EQ(QStringLiteral("cfgcmd %1").arg(cal.command()), c.command);
        cal.start();
        ASSERT_TRUE(cal.wait(15000));
        EXPECT_TRUE(cal.finished_ok());
        ASSERT_TRUE(rig->engine->wait_link_quiet(5000));
        const QStringList sent = sent_since(*rig, from);
        // Makes sure that the first three entries exist. The comparison leaves open whether
        // reading this instrument's configuration adds further ones.
        ASSERT_GE(sent.size(), 3);
        EXPECT_EQ(sent.mid(0, 3), (QStringList {c.command, "cfgcmd 161", "config"}));
        // Cell 3 must hold the new counts, while the other seven keep 1000 for the zero or 2000
        // for the full scale.
        for (int cell = 1; cell <= 8; ++cell)
            EXPECT_EQ(sim_value(*rig, QString::fromLatin1(c.entry) + QString::number(cell)),
                      cell == c.cell ? c.counts : (QString(c.entry) == "CFG_PUNTIZERO" ? "1000" : "2000"))
                << c.command << " cell " << cell;
    }
    // The whole input: every cell from its own converter.
    InputCalibration whole(*rig->engine, profile(Build::C), InputCalibration::Point::Zero, 0, nullptr);
    // Cell 0 stands for the whole input and uses 145, the same code as on a single-cell
    // instrument. The other seven cells kept their 1000 when cell 3 was zeroed, so their new
    // values can only come from here.
    EXPECT_EQ(whole.command(), 145);
    whole.start();
    ASSERT_TRUE(whole.wait(10000));
    for (int cell = 1; cell <= 8; ++cell)
        EXPECT_EQ(sim_value(*rig, QStringLiteral("CFG_PUNTIZERO%1").arg(cell)), "8388608") << cell;
}

TEST(InputCalibration, TheCellSelectorStaysWithinTheCellsFitted)
{
    struct Case {
        int selected, cells, next, previous, within;
    };
    // Cell 0 is the whole input and the lower end. With 4 cells, next stays at 4, and previous
    // from 0 stays at 0. A selection of 6 with 4 fitted is not pulled back by next, which leaves
    // it at 6, nor by previous, which gives 5; cell_within is what brings it to 4.
    for (const Case& c : {Case {0, 4, 1, 0, 0}, Case {3, 4, 4, 2, 3}, Case {4, 4, 4, 3, 4}, Case {7, 8, 8, 6, 7},
                          Case {8, 8, 8, 7, 8}, Case {6, 4, 6, 5, 4}, Case {1, 4, 2, 0, 1}}) {
        EXPECT_EQ(factory::next_cell(c.selected, c.cells), c.next) << c.selected << '/' << c.cells;
        EXPECT_EQ(factory::previous_cell(c.selected), c.previous) << c.selected;
        EXPECT_EQ(factory::cell_within(c.selected, c.cells), c.within) << c.selected << '/' << c.cells;
    }
    EXPECT_EQ(factory::cell_caption(0), QString());
    EXPECT_EQ(factory::cell_caption(4), "Cell 4");
}

TEST(InstrumentReset, SucceedsOnlyWhenBothCommandsAreAcknowledged)
{
    struct Case {
        Instrument instrument;
        const char* fault;
        Procedure::State state;
        // Left empty when the journal is not compared, as for the lost answer, where only the
        // final state counts.
        QStringList sent;
    };
    // The codes depend on the build: 161 then 160 on one, 160 then 159 on the multi-cell one. In
    // the exception case the first command is acknowledged and the second refused, which must be
    // enough to fail the whole reset.
    const Case cases[] = {
        {kA, nullptr, Procedure::State::Succeeded, {"cfgcmd 161", "cfgcmd 160"}},
        {kC, nullptr, Procedure::State::Succeeded, {"cfgcmd 160", "cfgcmd 159"}},
        {kA, "exception=4:cfgcmd=160", Procedure::State::Failed, {"cfgcmd 161", "cfgcmd 160"}},
        {kB, "drop:cfgcmd=160:0", Procedure::State::Failed, {}},
    };
    for (const Case& c : cases) {
        auto rig = connected(c.instrument);
        ASSERT_TRUE(rig);
        if (c.fault)
            rig->fault(c.fault);
        const qsizetype from = journal(*rig).size();
        InstrumentReset reset(*rig->engine, profile(c.instrument.build));
        reset.start();
        ASSERT_TRUE(reset.wait(60000)) << c.instrument.family;
        EXPECT_EQ(reset.state(), c.state) << c.instrument.family << ' ' << (c.fault ? c.fault : "");
        // The text is compared to the letter, so its wording must not be changed in one place
        // only.
        if (c.state == Procedure::State::Succeeded)
            EXPECT_EQ(reset.result().message, "Instrument have been Reset successfully!");
        if (!c.sent.isEmpty())
            EXPECT_EQ(sent_since(*rig, from), c.sent);
    }
}
