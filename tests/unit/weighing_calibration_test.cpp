// Calibration steps against the simulated instrument with no window: the
// dead-weight wizard's writes and what the instrument then holds, the
// refusals that send nothing, the theoretical Send; and the pure parts
// (curve points, cell means, filter presets) by tables of cases.

#include "link/frames.h"
#include "support/link_rig.h"
#include "support/served.h"
#include "weighing/cal_graph.h"
#include "weighing/calibration.h"
#include "weighing/cell_means.h"
#include "weighing/filters.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace qv;
using namespace qv::test;
using sim::RequestKind;

namespace {

// The writes the instrument received since `from` frames ago: (register, value).
std::vector<std::pair<int, qint64>> writes_in(LinkRig& rig, int last)
{
    // Takes the last `last` frames the instrument kept and picks out the register writes, in the
    // order received. Frames of another kind are skipped, so the result can be shorter than
    // `last`; a test that expects five pairs from five frames also shows that nothing else came
    // between them.
    std::vector<std::pair<int, qint64>> out;
    const QStringList frames = rig.sim->with([last](sim::Instrument& in) { return in.last_frames(last); });
    for (const QString& hex : frames) {
        // Layout of a Modbus write of several registers: address, function 0x10, register (2
        // bytes), register count (2), byte count (1), data, CRC (2). Header and CRC alone make 9
        // bytes, so a shorter frame could not be indexed below.
        const QByteArray f = QByteArray::fromHex(hex.toLatin1());
        if (f.size() < 9 || quint8(f[1]) != 0x10)
            continue;
        const int reg = quint8(f[2]) * 256 + quint8(f[3]);
        // The data starts at byte 7 and ends before the two CRC bytes, high byte first: 00 00 27
        // 10 gives 10000. The bytes are joined without a sign, so a negative value would come out
        // as a large positive one.
        qint64 v = 0;
        for (int i = 7; i < f.size() - 2; ++i)
            v = v * 256 + quint8(f[i]);
        out.emplace_back(reg, v);
    }
    return out;
}

// Goes from code to entry to definition, and gives -1 when the model has no entry for the code or
// no definition for the entry.
int register_of(ParameterModel& m, int code)
{
    const auto e = m.voce_di_codice(code);
    const VoceDef* v = e ? m.entry(*e) : nullptr;
    return v ? v->def_registro : -1;
}

// A calibration on a simulated instrument. `cal` holds a callback that captures `this`, so the rig
// must stay where it was built once start() has run. Tests call start() first, then alternate
// load() or fresh_poll() with calibration steps, and quiet() before they count what was sent.
struct CalRig {
    CalRig(const char* family, int program, int release, Build build,
           sim::rtu::AnswerMode answers = sim::rtu::AnswerMode::Echo, const QStringList& settings = {})
        : rig(family, program, release, build, {}, answers), settings(settings)
    {
    }
    bool start()
    {
        if (!rig.ok())
            return false;
        // The instrument's "NAME VALUE" pairs, held before the connection reads them.
        for (const QString& pair : settings)
            rig.sim->control("set " + pair);
        if (!rig.connect())
            return false;
        // load() accepts a deviation of 2 counts, which holds only with the noise switched off.
        rig.sim->control("noise 0");
        // Sets the scale that load() computes with: a weight of 10000 gives 2 mV/V.
        rig.sim->control("cell 1 10000 2");
        rig.model.set_decimali(0, 0);
        cal = std::make_unique<Calibration>(*rig.engine, rig.model, rig.state, 0, [this] { return rig.view.live; });
        // After this call a weight is not taken as stable until a later poll has reported it, so a
        // step needs load() or fresh_poll() before it.
        cal->connection_began();
        return true;
    }
    // The load applied and shown settled by a poll after it.
    bool load(int w)
    {
        rig.sim->control(QStringLiteral("load %1").arg(w));
        // Empty, the input reads 8388608 counts, and 10000 adds 2146304. A load of 5000 is
        // therefore expected at 8388608 + 1073152 = 9461760.
        const qint64 expected = 8388608 + qint64(std::llround(w / 10000.0 * 2146304));
        // Bit value 2 of the status says the weight is stable. Both values are optional and empty
        // until a poll has filled them, so they are tested before they are dereferenced.
        return wait_until([&] {
            const auto& p = rig.view.live.points[0];
            const auto& s = rig.view.live.status[0];
            return p && s && std::llabs(*p - expected) <= 2 && (*s & 2);
        }, 10000);
    }
    // Waits for a poll after the last step, so that the weight counts as stable again.
    bool fresh_poll()
    {
        // Waits until the serial has grown by two, because the first poll to finish may have been
        // under way before the step and would report the older state.
        const quint64 at = rig.engine->poll_serial();
        return wait_until([&] { return rig.engine->poll_serial() > at + 1; }, 15000);
    }
    // An empty queue is not enough: a request that has left it may still wait for its answer.
    // Counts of writes and commands are compared after both have come to rest.
    bool quiet() { return rig.engine->wait_queue_empty(15000) && wait_until([&] { return rig.engine->unanswered() == 0; }, 15000); }
    // A running total since the rig began, so tests take it before a step and compare the
    // difference.
    int writes() { return rig.seen(RequestKind::Write); }

    // Declared before `cal`, and so destroyed after it: the calibration works on this rig's
    // engine, model and state.
    LinkRig rig;
    QStringList settings;
    std::unique_ptr<Calibration> cal;
    // The texts of the calibration form, shared by successive steps: zero() fills in the zero and
    // the first signal, a test types a weight, and acquire() reads it and fills in the point's
    // signal.
    CalFields f;
};


} // namespace

// The parameter is the way the simulated instrument answers; the tests of this suite run once for
// each mode in kAnswerModes.
class CalibrationWizardShapes : public testing::TestWithParam<sim::rtu::AnswerMode> {};

TEST_P(CalibrationWizardShapes, DeadWeightPointsWriteTheTableInOrderAndTheInstrumentHoldsCounts)
{
    struct Case {
        const char* family;
        int program, release;
        Build build;
    };
    // The two builds name their registers differently (CAL_SPAN and CAL_SPAN1), so the expected
    // registers are looked up through the profile's codes and not written down here.
    for (const Case& c : {Case {"KRV", 1, 6, Build::A}, Case {"RBQ", 3, 10, Build::B}}) {
        CalRig r(c.family, c.program, c.release, c.build, GetParam());
        ASSERT_TRUE(r.start()) << c.family;
        const CalibrationCodes& codes = r.rig.state.profile().calibration[0];
        ASSERT_TRUE(r.load(0));
        ASSERT_TRUE(r.cal->zero(r.f).done) << c.family;
        // The zero command reaches the instrument before the load moves, as a
        // technician's hands would allow: otherwise it zeroes on the way up.
        ASSERT_TRUE(r.quiet());
        EXPECT_EQ(r.f.zero, "8388608");
        EXPECT_EQ(r.f.signal[0], "0.0000");
        ASSERT_TRUE(r.load(5000));
        ASSERT_TRUE(r.fresh_poll());
        r.f.weight[0] = "5000";
        // Taken after the zero command has gone through, so that the difference below belongs to
        // point 1 alone: it must send exactly one command.
        const int commands = r.rig.seen(RequestKind::Command);
        ASSERT_TRUE(r.cal->acquire(1, r.f).done) << c.family;
        EXPECT_EQ(r.cal->next_point(), 2);
        ASSERT_TRUE(r.quiet());
        EXPECT_EQ(r.rig.seen(RequestKind::Command), commands + 1);
        // The span follows the acquired weight: 1073152 counts for 5000.
        EXPECT_NEAR(r.cal->span_factor(), 1073152.0 / 5000, 1e-9);
        // The instrument's span, read back, agrees with the counts the zero and the point saw.
        const QString span = c.build == Build::A ? "CAL_SPAN" : "CAL_SPAN1";
        // 1073152 / 5000 = 214.6304 counts per unit of weight. It is checked in the calibration,
        // in the instrument and in the model, since a step could update one and leave another
        // behind.
        EXPECT_NEAR(r.rig.sim->control("get " + span).toDouble(), 1073152.0 / 5000, 1e-3) << c.family;
        EXPECT_NEAR(r.rig.model.value(*r.rig.model.voce_di_codice(codes.span))->as_real(), 1073152.0 / 5000, 1e-3)
            << c.family;

        ASSERT_TRUE(r.load(10000));
        ASSERT_TRUE(r.fresh_poll());
        r.f.weight[1] = "10000";
        ASSERT_TRUE(r.cal->acquire(2, r.f).done) << c.family;
        ASSERT_TRUE(r.quiet());
        // 1073152 of 2146304 counts at 2 mV/V is 1.0000 mV/V, and the full 2146304 is 2.0000.
        EXPECT_EQ(r.f.signal[1], "1.0000");
        EXPECT_EQ(r.f.signal[2], "2.0000");
        EXPECT_EQ(r.f.table_weight[1], "10000");
        // Signals travel in 1/10000 mV/V, so 1.0000 is written as 10000 and 2.0000 as 20000. The
        // comparison includes the order: the zero first, then signal before weight for each point.
        const std::vector<std::pair<int, qint64>> expected {
            {register_of(r.rig.model, codes.zero_linear), 0},     {register_of(r.rig.model, codes.x_linear[0]), 10000},
            {register_of(r.rig.model, codes.y_linear[0]), 5000},  {register_of(r.rig.model, codes.x_linear[1]), 20000},
            {register_of(r.rig.model, codes.y_linear[1]), 10000},
        };
        EXPECT_EQ(writes_in(r.rig, 5), expected) << c.family;
        const QString x = c.build == Build::A ? "CAL_X_LINEAR" : "CAL_X_LINEAR1";
        // The register was written as 10000, yet the instrument holds counts: 8388608 + 1073152 =
        // 9461760. Point 2 gives 8388608 + 2146304 = 10534912.
        EXPECT_EQ(r.rig.sim->control("get " + x + "1"), "9461760") << c.family;
        EXPECT_EQ(r.rig.sim->control("get " + x + "2"), "10534912") << c.family;
        EXPECT_EQ(r.cal->next_point(), 3);
        EXPECT_TRUE(r.rig.state.setup_changed);
    }
}

// Applies to the whole suite, including the test defined after it.
INSTANTIATE_TEST_SUITE_P(Answers, CalibrationWizardShapes, testing::ValuesIn(kAnswerModes), answer_mode_case);

// A point read on its own arrives in 1/10000 mV/V; the image must keep the
// counts the instrument holds, as after a block read, or a settings backup
// taken from it and the table's write-if-changed comparison go wrong.
TEST_P(CalibrationWizardShapes, ASingleReadOfATablePointKeepsTheCountsTheInstrumentHolds)
{
    // The last four fields are the instrument's own names for the factory zero, the factory full
    // scale and the first two table signals, which differ between the builds.
    struct Case {
        const char* family;
        int program, release;
        Build build;
        const char *zero, *fs, *x1, *x2;
    };
    for (const Case& c : {Case {"KRV", 1, 6, Build::A, "CFG_PUNTIZERO", "CFG_PUNTIFS", "CAL_X_LINEAR1", "CAL_X_LINEAR2"},
                          Case {"RBQ", 3, 10, Build::B, "CFG_PUNTIZERO1", "CFG_PUNTIFS1", "CAL_X_LINEAR11", "CAL_X_LINEAR12"}}) {
        SCOPED_TRACE(c.family);
        // 2000000 counts per 2 mV/V: 100 counts in 1/10000 mV/V.
        CalRig r(c.family, c.program, c.release, c.build, GetParam(),
                 {QString(c.zero) + " 8000000", QString(c.fs) + " 10000000", QString(c.x1) + " 9000000",
                  QString(c.x2) + " 9000123"});
        ASSERT_TRUE(r.start());
        ASSERT_TRUE(r.fresh_poll());
        const CalibrationCodes& codes = r.rig.state.profile().calibration[0];
        // Dereferences both the entry and its value without a test, so it may be used only for
        // codes the model has and has already read.
        const auto held = [&](int code) { return r.rig.model.value(*r.rig.model.voce_di_codice(code))->as_integer(); };
        // Fixes the starting value in counts; without it, the check after the single read could
        // pass on a value that was wrong from the beginning.
        ASSERT_EQ(held(codes.x_linear[0]), 9000000) << "the block read";

        const int writes = r.writes();
        // The answer is (9000000 - 8000000) / 100 = 10000, which must be turned back into 9000000.
        // The second point lies 10001.23 steps above the zero, so its fraction is lost on the way
        // and its check needs a tolerance.
        r.rig.engine->read(codes.x_linear[0]);
        r.rig.engine->read(codes.x_linear[1]);
        ASSERT_TRUE(r.quiet());
        EXPECT_EQ(held(codes.x_linear[0]), 9000000);
        // Off the 1/10000 mV/V grid the counts come back to within half a step.
        EXPECT_NEAR(double(held(codes.x_linear[1])), 9000123.0, 50.0);

        // The table sees the value it shows as unchanged: nothing is written.
        r.f.signal[0] = "0.0000";
        // 1.0000 mV/V is 10000 steps of 100 counts, the 9000000 already held. Had the image kept
        // 10000 instead, the comparison would find a difference and write.
        r.f.signal[1] = "1.0000";
        EXPECT_TRUE(r.cal->table_signal(1, r.f).done);
        ASSERT_TRUE(r.quiet());
        EXPECT_EQ(r.writes(), writes);
    }
}

TEST(CalibrationWizard, RefusalsSendNothingAndLeaveTheWizard)
{
    CalRig r("KRV", 1, 6, Build::A);
    ASSERT_TRUE(r.start());
    ASSERT_TRUE(r.load(0));
    ASSERT_TRUE(r.cal->zero(r.f).done);
    ASSERT_TRUE(r.load(5000));
    ASSERT_TRUE(r.fresh_poll());
    ASSERT_TRUE(r.quiet());

    // `before` brings about the condition of a case and may be empty; `box` is the message the
    // refused step must return.
    struct Case {
        const char* name;
        std::function<void()> before;
        int point;
        QString w1, w2;
        const char* box;
    };
    // Waits until a poll shows the stable bit cleared; acquiring earlier would still see the
    // previous, stable status.
    auto unstable = [&] {
        r.rig.sim->control("unstable on");
        wait_until([&] { return r.rig.view.live.status[0] && !(*r.rig.view.live.status[0] & 2); }, 15000);
    };
    const Case cases[] = {
        {"first weight 0", nullptr, 1, "0", "", kNotCorrect},
        {"weight not a number", nullptr, 1, "five", "", kNotCorrect},
        {"unstable", unstable, 1, "5000", "", kNotStable},
        {"no poll since reconnecting", [&] { r.cal->connection_began(); }, 1, "5000", "", kNotStable},
    };
    for (const Case& c : cases) {
        if (c.before)
            c.before();
        // Counted after `before` has run, so that only what acquire() sends can change the totals.
        const int writes = r.writes(), commands = r.rig.seen(RequestKind::Command);
        r.f.weight[0] = c.w1;
        const CalStep s = r.cal->acquire(c.point, r.f);
        EXPECT_FALSE(s.done) << c.name;
        EXPECT_EQ(s.box, c.box) << c.name;
        // A refused step must not advance the wizard. The cases share one rig, so this also leaves
        // the next case starting at point 1.
        EXPECT_EQ(r.cal->next_point(), 1) << c.name;
        ASSERT_TRUE(r.quiet());
        EXPECT_EQ(r.writes(), writes) << c.name;
        EXPECT_EQ(r.rig.seen(RequestKind::Command), commands) << c.name;
        r.rig.sim->control("unstable off");
    }

    // Point 2: a smaller weight or signal is refused, equal ones pass.
    ASSERT_TRUE(r.load(5000));
    ASSERT_TRUE(r.fresh_poll());
    r.f.weight[0] = "5000";
    ASSERT_TRUE(r.cal->acquire(1, r.f).done);
    // Point 1 has just been acquired, and the next step needs a later poll before the weight
    // counts as stable.
    ASSERT_TRUE(r.fresh_poll());
    ASSERT_TRUE(r.quiet());
    const int writes = r.writes();
    // The load is unchanged, so the signal equals that of point 1 and only the weight, 4999
    // against 5000, can be the reason for the refusal.
    r.f.weight[1] = "4999";
    EXPECT_EQ(r.cal->acquire(2, r.f).box, kNotCorrect);
    // The reverse: 6000 is above 5000, but a load of 4000 gives 0.8 mV/V against the 1.0 of point
    // 1.
    ASSERT_TRUE(r.load(4000));
    ASSERT_TRUE(r.fresh_poll());
    r.f.weight[1] = "6000";
    EXPECT_EQ(r.cal->acquire(2, r.f).box, kNotCorrect);
    EXPECT_EQ(r.writes(), writes);
    EXPECT_EQ(r.cal->next_point(), 2);
    ASSERT_TRUE(r.load(5000));
    ASSERT_TRUE(r.fresh_poll());
    r.f.weight[1] = "5000";
    EXPECT_TRUE(r.cal->acquire(2, r.f).done);
    EXPECT_EQ(r.cal->next_point(), 3);
}

TEST(CalibrationSend, TheoreticalSendClampsTheFullScaleAndWritesOnlyWhatItMust)
{
    CalRig r("KRV", 1, 6, Build::A);
    ASSERT_TRUE(r.start());
    const CalibrationCodes& codes = r.rig.state.profile().calibration[0];
    struct Case {
        const char* name;
        QString capacity, sensitivity, full_scale;
        bool done;
        QString full_scale_after; // empty: not looked at
        bool sensitivity_written;
    };
    const Case cases[] = {
        {"full scale 0", "20000", "2.0000", "0", true, "20000", false},
        {"full scale above", "20000", "2.0000", "30000", true, "20000", false},
        {"full scale equal", "20000", "2.0000", "20000", true, "20000", false},
        {"sensitivity changed", "20000", "3", "15000", true, "15000", true},
        {"capacity over six digits", "1000000", "2.0000", "0", false, "", false},
        {"capacity not a number", "lots", "2.0000", "0", false, "", false},
    };
    // Puts 2.0000 mV/V into the instrument and reads it into the model, so that sending "2.0000"
    // is no change and costs no write.
    r.rig.sim->control("set CAL_SENSIT 20000");
    r.rig.engine->read(codes.sensitivity);
    ASSERT_TRUE(r.quiet());
    // The cases run in order on one instrument. The one that changes the sensitivity to 3 comes
    // after those that rely on 2.0000 being held.
    for (const Case& c : cases) {
        r.f.capacity = c.capacity;
        r.f.sensitivity = c.sensitivity;
        r.f.preload = "0";
        r.f.full_scale = c.full_scale;
        const int before = r.writes();
        const CalStep s = r.cal->send_base(r.f);
        ASSERT_TRUE(r.quiet());
        EXPECT_EQ(s.done, c.done) << c.name;
        // A refusal covers the whole step: with a bad capacity, the valid sensitivity is not sent
        // either.
        if (!c.done) {
            EXPECT_EQ(r.writes(), before) << c.name;
            continue;
        }
        // The step corrects the form's own text: 0 and 30000 both become the capacity, 20000,
        // while 15000 lies within it and stays.
        EXPECT_EQ(r.f.full_scale, c.full_scale_after) << c.name;
        // Capacity, pre-tare, full scale and analogue full scale always go.
        EXPECT_EQ(r.writes() - before, 4 + (c.sensitivity_written ? 1 : 0)) << c.name;
        EXPECT_EQ(r.rig.sim->control("get PAR_FULLSCALE"), c.full_scale_after) << c.name;
    }
}

TEST(CalibrationGraph, PointsFromTheTableOrTheSpan)
{
    struct Case {
        const char* name;
        CalGraphInput in;
        std::vector<QPointF> expected;
    };
    // The last segment rises 5000 per mV/V, so its extension to the nominal 3 mV/V ends at 15000.
    CalGraphInput two;
    two.signal = {1, 2, 0, 0, 0};
    two.weight = {5000, 10000, 0, 0, 0};
    two.nominal_signal = 3;
    // Point 3 has no weight and is left out, but the points after it still count. The extension
    // follows the last segment: 1000 over 0.5 mV/V, so 16000 at 3.5 becomes 17000 at 4.
    CalGraphInput gap = two;
    gap.signal = {1, 2, 0, 3, 3.5};
    gap.weight = {5000, 10000, 0, 15000, 16000};
    gap.nominal_signal = 4;
    // With a single point the slope comes from the origin: 5000 per mV/V, hence 10000 at 2.
    CalGraphInput one;
    one.signal = {1, 0, 0, 0, 0};
    one.weight = {5000, 0, 0, 0, 0};
    one.nominal_signal = 2;
    // Both signals are 1, so the last segment has no finite slope and the curve must end at its
    // last point.
    CalGraphInput flat = two;
    flat.signal = {1, 1, 0, 0, 0};
    // Without a table the end point comes from the factory counts: 2146304 counts at 214.6304 per
    // unit of weight give 10000.
    CalGraphInput span;
    span.zero_counts = 8388608;
    span.factory_zero = 8388608;
    span.factory_fs = 8388608 + 2146304;
    span.span_factor = 2146304.0 / 10000;
    CalGraphInput no_span = span;
    no_span.span_factor = 0;
    CalGraphInput no_factory = span;
    no_factory.factory_fs = no_factory.factory_zero;
    // With cells given and no span factor, the line ends at the capacity, 10000. The variant below
    // clears the cells' span counts, the divisor, and expects no points.
    CalGraphInput cells = span;
    cells.nominal_signal = 2;
    cells.cells = CalGraphInput::Cells {4, 8388608, 2146304, 10000};
    cells.span_factor = 0;
    CalGraphInput no_cells = cells;
    no_cells.cells->adc_span = 0;
    const Case cases[] = {
        {"two points and the extension", two, {{0, 0}, {1, 5000}, {2, 10000}, {3, 15000}}},
        {"a zero weight skips its point only", gap, {{0, 0}, {1, 5000}, {2, 10000}, {3, 15000}, {3.5, 16000}, {4, 17000}}},
        {"point 1 alone", one, {{0, 0}, {1, 5000}, {2, 10000}}},
        {"equal last signals: no extension", flat, {{0, 0}, {1, 5000}, {1, 10000}}},
        {"no table, span known", span, {{0, 0}, {2, 10000}}},
        {"no table, no span", no_span, {}},
        {"equal factory counts", no_factory, {}},
        {"cells without span factor: to the capacity", cells, {{0, 0}, {2, 10000}}},
        {"cells without span counts", no_cells, {}},
    };
    for (const Case& c : cases) {
        const std::vector<QPointF> got = cal_graph_points(c.in);
        // Must stop the test on a mismatch, since the loop indexes both lists by the size of one.
        ASSERT_EQ(got.size(), c.expected.size()) << c.name;
        for (std::size_t i = 0; i < got.size(); ++i) {
            EXPECT_TRUE(std::isfinite(got[i].x()) && std::isfinite(got[i].y())) << c.name;
            EXPECT_NEAR(got[i].x(), c.expected[i].x(), 1e-9) << c.name << " point " << i;
            EXPECT_NEAR(got[i].y(), c.expected[i].y(), 1e-6) << c.name << " point " << i;
        }
    }
}

// "Create Graph" stores the setup; the unsaved mark goes only when the
// instrument acknowledged the store, and nothing is sent with nothing unsaved.
class CalibrationGraphShapes : public testing::TestWithParam<sim::rtu::AnswerMode> {};

TEST_P(CalibrationGraphShapes, CreateGraphClearsTheUnsavedMarkOnlyOnTheStoresAcknowledgement)
{
    // In `stores`, -1 means the number is not looked at. An empty `faults` means the link runs
    // undisturbed.
    const struct Case {
        const char* name;
        bool unsaved;
        const char* faults;
        int stores;          // stores the instrument carried out
        bool unsaved_after;
    } cases[] = {
        {"nothing unsaved: nothing sent", false, "", 0, false},
        {"acknowledged", true, "", 1, false},
        {"never acknowledged", true, "drop:command=7:0", -1, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new instrument for each case, so the number of stores can be compared as a total and
        // not as a difference.
        CalRig r("KRV", 1, 6, Build::A, GetParam());
        ASSERT_TRUE(r.start());
        ASSERT_TRUE(r.quiet());
        if (*c.faults)
            r.rig.fault(c.faults);
        const int commands = r.rig.seen(RequestKind::Command);
        r.rig.state.setup_changed = c.unsaved;
        r.cal->create_graph();
        if (c.unsaved && !c.unsaved_after) {
            ASSERT_TRUE(wait_until([&] { return !r.rig.state.setup_changed; }, 10000));
        } else if (c.unsaved) {
            // Every repeat of the store went unanswered and the link gave up.
            ASSERT_TRUE(wait_until([&] { return r.rig.seen(RequestKind::Command) >= commands + 2; }, 10000));
            // The mark is set from the outset, so finding it set proves something only after the
            // link has finished its attempts.
            ASSERT_TRUE(r.quiet());
            ASSERT_TRUE(wait_until([&] { return r.rig.engine->link_idle(); }, 15000));
        } else {
            ASSERT_TRUE(r.quiet());
        }
        EXPECT_EQ(r.rig.state.setup_changed.load(), c.unsaved_after);
        const int stores = r.rig.sim->with([](sim::Instrument& in) { return in.setup_stores(); });
        if (c.stores >= 0)
            EXPECT_EQ(stores, c.stores);
        // The mark was clear, so no command at all may have gone out, not merely no store.
        if (!c.unsaved)
            EXPECT_EQ(r.rig.seen(RequestKind::Command), commands);
    }
}

INSTANTIATE_TEST_SUITE_P(Answers, CalibrationGraphShapes, testing::ValuesIn(kAnswerModes), answer_mode_case);

TEST(CellMeans, PreTareZeroCountsAndDivisors)
{
    const qint64 zero[] = {8388608, 8388608, 8388608, 8388608};
    const qint64 fs[] = {10534912, 10534912, 10534912, 10534912};
    const double sens[] = {2, 2, 2, 2};
    const auto m = cell_means(4, zero, fs, sens);
    ASSERT_TRUE(m.has_value());
    // 10534912 - 8388608, the same for the four cells and so also their mean.
    EXPECT_EQ(m->adc_span, 2146304);
    // 2146304 * 4 * 100 / 10000 = 85852.16 counts for the pre-tare, rounded and added to the zero:
    // 8388608 + 85852 = 8474460.
    EXPECT_EQ(preload_zero_counts(*m, 4, 100, 10000), 8474460);
    // A capacity of 0, a cell count of 0 or 5, and a span of 0 each yield an empty result instead
    // of a number.
    EXPECT_FALSE(preload_zero_counts(*m, 4, 100, 0).has_value());
    EXPECT_FALSE(cell_means(0, zero, fs, sens).has_value());
    EXPECT_FALSE(cell_means(5, zero, fs, sens).has_value());
    EXPECT_FALSE(input_signal(CellMeans {8388608, 0, 2}, 9000000).has_value());
    // Half the span at 2 mV/V is 1 mV/V, returned as 10000 in steps of 1/10000.
    EXPECT_EQ(input_signal(*m, 8388608 + 1073152), 10000);
}

TEST(FilterPresets, EachModelsTableGivesItsValues)
{
    struct Case {
        const char* name;
        Build build;
        const char* prefix;
        int program, index;
        const char* preset_name; // nullptr: no name looked at
        FilterPreset values;
    };
    // The index selects the preset, not its name: KRV program 3 has "1 Hz" at both 4 and 7, with
    // different values. The name inside `values` stays null because it is not compared.
    const Case cases[] = {
        {"A 50 Hz", Build::A, "KRV", 1, 1, "50 Hz", {nullptr, 3, 5, 20, 4000, 10}},
        {"KRV 3 first 1 Hz", Build::A, "KRV", 3, 4, "1 Hz", {nullptr, 0, 12, 300, 1500, 84}},
        {"KRV 3 second 1 Hz", Build::A, "KRV", 3, 7, "1 Hz", {nullptr, 0, 31, 800, 1200, 140}},
        {"PLM 626 program 3 keeps the standard table", Build::A, "626", 3, 1, "50 Hz", {nullptr, 3, 5, 20, 4000, 10}},
        {"B 6 index 9", Build::B, "RBQ", 6, 9, nullptr, {nullptr, 0, 29, 1280, 1920, 210}},
        {"B 3 index 9", Build::B, "RBQ", 3, 9, nullptr, {nullptr, 0, 25, 600, 1000, 30}},
        {"C 25 Hz", Build::C, "HZL", 1, 1, "25 Hz", {nullptr, 5, 11, 200, 4000, 16}},
    };
    for (const Case& c : cases) {
        const auto show = filter_show(profile(c.build).filter_presets(c.prefix, c.program), c.index);
        ASSERT_TRUE(show.has_value()) << c.name;
        EXPECT_FALSE(show->manual) << c.name;
        if (c.preset_name) {
            EXPECT_STREQ(show->preset.name, c.preset_name) << c.name;
        }
        const FilterPreset& p = show->preset;
        // Compared as one array, so that a wrong row fails with its five values together.
        EXPECT_EQ((std::array {p.rate, p.average, p.time_monot, p.time_oscill, p.range_oscill}),
                  (std::array {c.values.rate, c.values.average, c.values.time_monot, c.values.time_oscill,
                               c.values.range_oscill}))
            << c.name;
    }
    const auto table = profile(Build::A).filter_presets("KRV", 1);
    // Index 0 stands for manual setting and is a valid answer; an index outside the table, 12 or
    // -1, gives none.
    EXPECT_TRUE(filter_show(table, 0)->manual);
    EXPECT_FALSE(filter_show(table, 12).has_value());
    EXPECT_FALSE(filter_show(table, -1).has_value());
    // The lock depends on the program as well as the model: RBQ has it in program 6 and not in 3.
    EXPECT_TRUE(profile(Build::B).filter_rate_locked("RBQ", 6));
    EXPECT_FALSE(profile(Build::B).filter_rate_locked("RBQ", 3));
    EXPECT_FALSE(profile(Build::A).filter_rate_locked("KRV", 8));
}
