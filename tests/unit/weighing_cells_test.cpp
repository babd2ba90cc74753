// The multi-cell input: the cells block's texts by tables of cases, and the
// balancing steps against the simulated HZL instrument with no window.

#include "builds/c/codes_c.h"
#include "support/link_rig.h"
#include "support/served.h"
#include "weighing/balancing.h"
#include "weighing/calibration.h"
#include "weighing/cells_block.h"

#include <QTimer>
#include <gtest/gtest.h>

#include <cmath>

using namespace qv;
using namespace qv::test;
using sim::RequestKind;

namespace {

// Cells at 1 000 000 counts empty, 2 000 000 counts to 2 mV/V, calibrated
// empty at their factory zero, 20 counts to a weight digit, one decimal.
CellInputs cells(int n, std::vector<qint64> digits, double factor, int view)
{
    CellInputs in;
    in.cells = n;
    in.decimals = 1;
    in.span_factor = 20;
    in.full_scale = 1000;
    in.division = 1;
    in.unit = "kg";
    in.view = view;
    in.selected_cell = 0;
    qint64 total = 0;
    for (std::size_t i = 0; i < kMaxCells; ++i) {
        in.factory_zero[i] = 1000000;
        in.factory_span[i] = 2000000;
        in.calibrated_zero[i] = 1000000;
        in.factor[i] = factor;
        in.sensitivity[i] = 2.0;
        const qint64 d = i < digits.size() ? digits[i] : 0;
        in.live_count[i] = 1000000 + 20 * d;
        if (int(i) < n)
            total += qint64(std::llround(n == 1 ? double(d) : double(d) * factor));
    }
    in.total = total;
    return in;
}

QStringList shown_texts(const CellsShown& s)
{
    QStringList out;
    for (int i = 0; i < s.visible; ++i)
        out << s.text[std::size_t(i)];
    return out;
}

// Every one of n cells with the same text.
QStringList each(int n, const char* text)
{
    QStringList out;
    for (int i = 1; i <= n; ++i)
        out << QStringLiteral("C%1: %2").arg(i).arg(QLatin1String(text));
    return out;
}

} // namespace

TEST(CellsBlock, ViewsOfOneFourAndEightCells)
{
    struct Case {
        const char* what;
        int n;
        std::vector<qint64> digits;
        double factor;
        int view;
        QStringList texts;
    };
    const std::vector<qint64> four = {100, 200, 300, 400};
    const std::vector<qint64> eight(8, 100);
    const std::vector<Case> cases = {
        {"one cell weighs without its factor", 1, {123}, 2.0, 1, {"C1: 12.3 kg"}},
        {"four weights", 4, four, 1.0, 1, {"C1: 10.0 kg", "C2: 20.0 kg", "C3: 30.0 kg", "C4: 40.0 kg"}},
        {"eight weights with their factor", 8, eight, 0.5, 1, each(8, "5.0 kg")},
        {"four shares", 4, four, 1.0, 2, {"C1: 10.0 %", "C2: 20.0 %", "C3: 30.0 %", "C4: 40.0 %"}},
        {"eight equal shares", 8, eight, 0.5, 2, each(8, "12.5 %")},
        {"one signal", 1, {123}, 2.0, 3, {"C1: 0.0049 mV/V"}},
        {"four signals", 4, four, 1.0, 3, {"C1: 0.0020 mV/V", "C2: 0.0040 mV/V", "C3: 0.0060 mV/V", "C4: 0.0080 mV/V"}},
        {"eight signals", 8, eight, 0.5, 3, each(8, "0.0010 mV/V")},
    };
    for (const Case& c : cases) {
        CellsBlock block;
        const CellsShown s = block.refresh(cells(c.n, c.digits, c.factor, c.view));
        EXPECT_EQ(shown_texts(s), c.texts) << c.what;
        EXPECT_FALSE(s.log_line) << c.what;
    }
}

TEST(CellsBlock, OverloadedCellsAndSharesBelowTwentyDivisions)
{
    struct Case {
        const char* what;
        std::vector<qint64> digits;
        double division;
        int view;
        QString first;
    };
    // Full scale 100 over four cells: a cell may show up to 25 + 9.
    const std::vector<Case> cases = {
        {"34.1 is past a cell's share", {341, 0, 0, 0}, 1, 1, "C1: ^^^^^"},
        {"34.0 is still shown", {340, 0, 0, 0}, 1, 1, "C1: 34.0 kg"},
        {"10.0 is twenty divisions of 0.5", {25, 25, 25, 25}, 0.5, 2, "C1: 0 %"},
        {"10.5 is more", {30, 25, 25, 25}, 0.5, 2, "C1: 28.6 %"},
    };
    for (const Case& c : cases) {
        CellInputs in = cells(4, c.digits, 1.0, c.view);
        in.full_scale = 100;
        in.division = c.division;
        CellsBlock block;
        const CellsShown s = block.refresh(in);
        ASSERT_EQ(s.visible, 4) << c.what;
        EXPECT_EQ(s.text[0], c.first) << c.what;
        if (c.first == "C1: 0 %")
            EXPECT_EQ(shown_texts(s), each(4, "0 %"));
    }
}

TEST(CellsBlock, WithoutADivisorNothingIsDividedAndTheFaultIsLoggedOnceItBegins)
{
    // No span factor: every cell hidden, the weights kept from before.
    CellsBlock block;
    block.refresh(cells(4, {100, 200, 300, 400}, 1.0, 1));
    const auto before = block.cell_weight();
    CellInputs none = cells(4, {900, 900, 900, 900}, 1.0, 1);
    none.span_factor = 0;
    const CellsShown hidden = block.refresh(none);
    EXPECT_EQ(hidden.visible, 0);
    EXPECT_EQ(block.cell_weight(), before);
    EXPECT_DOUBLE_EQ(block.cell_weight()[3], 400);

    // A number of cells the instrument cannot have: no cells, no means.
    for (int n : {0, 9, -1}) {
        const CellsShown s = block.refresh(cells(n, {100}, 1.0, 1));
        EXPECT_EQ(s.visible, 0) << n;
        EXPECT_FALSE(s.points) << n;
        EXPECT_FALSE(s.log_line) << n;
    }

    // A cell without a factory span in the signal view: that cell shows no
    // number, the others do; one log line over ten refreshes, and one more
    // when the fault comes back after it had gone.
    CellInputs span = cells(4, {100, 200, 300, 400}, 1.0, 3);
    span.factory_span[1] = 0;
    CellInputs good = cells(4, {100, 200, 300, 400}, 1.0, 3);
    CellsBlock faulty;
    int lines = 0;
    for (int i = 0; i < 10; ++i) {
        const CellsShown s = faulty.refresh(span);
        ASSERT_EQ(s.visible, 4);
        EXPECT_EQ(s.text[1], "C2: -----");
        EXPECT_EQ(s.text[0], "C1: 0.0020 mV/V");
        EXPECT_TRUE(s.points);
        lines += s.log_line ? 1 : 0;
    }
    EXPECT_EQ(lines, 1);
    EXPECT_FALSE(faulty.refresh(good).log_line);
    const auto again = faulty.refresh(span).log_line;
    ASSERT_TRUE(again);
    EXPECT_EQ(*again, "Errore: Aggiornamento Pannello varie (Division by zero)");

    // Shares of a total of no counts: the same.
    CellInputs flat = cells(4, {0, 0, 0, 0}, 1.0, 2);
    flat.total = 1000; // the instrument's total disagrees with its cells
    const CellsShown s = CellsBlock().refresh(flat);
    EXPECT_EQ(shown_texts(s), each(4, "-----"));
    EXPECT_TRUE(s.log_line);
}

TEST(CellsBlock, PointsSignalsAndSupplyOfTheWholeInputAndOfTheSelectedCell)
{
    struct Case {
        const char* what;
        qint64 above_zero; // the one cell's count above its factory zero
        int selected;
        const char* signal, *selected_signal, *selected_points; // no cell selected: the whole input's
    };
    // Mean span 20000 at 1 mV/V: the signal is half the counts, halves to even.
    const std::vector<Case> cases = {
        {"2.5 rounds down to even", 5, 0, "0.0002", "0.0002", "1000002"},
        {"3.5 rounds up to even", 7, 0, "0.0004", "0.0004", "1000003"},
        {"a selected cell's own signal over its 2 mV/V", 5, 1, "0.0002", "0.0005", "1000005"},
        {"a selected cell without span reads 0", 7, 2, "0.0004", "0.0000", "1000000"},
    };
    for (const Case& c : cases) {
        CellInputs in = cells(1, {}, 1.0, 1);
        in.sensitivity[0] = 1.0;
        in.factory_span[0] = 20000;
        in.factory_span[1] = 0;
        in.live_count[0] = 1000000 + c.above_zero;
        in.selected_cell = c.selected;
        in.supply = 245;
        CellsBlock block;
        const CellsShown s = block.refresh(in);
        ASSERT_TRUE(s.signal && s.selected_signal && s.selected_points && s.points && s.supply) << c.what;
        EXPECT_EQ(*s.signal, c.signal) << c.what;
        EXPECT_EQ(*s.selected_signal, c.selected_signal) << c.what;
        EXPECT_EQ(*s.selected_points, c.selected_points) << c.what;
        EXPECT_EQ(*s.supply, "24.5 V") << c.what;
        // Points: the counts above the calibrated zero at the mean sensitivity, over the mean factory zero.
        EXPECT_EQ(*s.points, QString::number(1000000 + c.above_zero / 2)) << c.what;
        EXPECT_EQ(block.signal(), c.above_zero == 5 ? 2 : 4) << c.what;
    }
    // A mean span of zero keeps the signal as it was.
    CellsBlock block;
    CellInputs in = cells(1, {}, 1.0, 1);
    in.sensitivity[0] = 1.0;
    in.factory_span[0] = 20000;
    in.live_count[0] = 1000007;
    block.refresh(in);
    in.factory_span[0] = 0;
    in.live_count[0] = 1009999;
    const CellsShown s = block.refresh(in);
    ASSERT_TRUE(s.signal);
    EXPECT_EQ(*s.signal, "0.0004");
}

namespace {

// The HZL instrument with one decimal, full scale 100.0 and a platform of
// 1000.0 at 2 mV/V, every cell at its factory points.
struct BalancingRig {
    explicit BalancingRig(int cells, sim::rtu::AnswerMode answers = sim::rtu::AnswerMode::Echo)
        : rig("HZL", 1, 6, Build::C, {}, answers), cells_(cells)
    {
    }
    bool start()
    {
        if (!rig.ok())
            return false;
        for (const QString& s : {QStringLiteral("noise 0"), QStringLiteral("set CAL_CAPAC 10000"),
                                 QStringLiteral("set CAL_SENSIT1 20000"), QStringLiteral("set CAL_DECIMAL 1"),
                                 QStringLiteral("set PAR_FULLSCALE 1000"), QStringLiteral("set CAL_NCELLS %1").arg(cells_)})
            rig.sim->control(s);
        if (!rig.connect())
            return false;
        rig.model.set_decimali(0, 1);
        balancing = std::make_unique<Balancing>(*rig.engine, rig.model, rig.state, [this] { return rig.view.live; },
                                                [this] { return cells_; });
        return settle();
    }
    // Polls after the last change that report the weight stable.
    bool settle()
    {
        const quint64 at = rig.engine->poll_serial();
        return wait_until([&] {
            const auto& s = rig.view.live.status[0];
            return rig.engine->poll_serial() > at + 1 && s && (*s & 2);
        }, 10000);
    }
    // The sample alone on `cell` (0: on none), settled.
    bool sample_on(int cell, int digits = 1000)
    {
        for (int c = 1; c <= 8; ++c)
            rig.sim->control(QStringLiteral("cellload %1 %2").arg(c).arg(c == cell ? digits : 0));
        return settle();
    }
    // Instrument commands received with this number, oldest first: their arguments.
    std::vector<quint32> commands(int number)
    {
        std::vector<quint32> out;
        for (const auto& [cmd, arg] : rig.sim->with([](sim::Instrument& in) { return in.commands(); }))
            if (cmd == number)
                out.push_back(arg);
        return out;
    }
    QString value(const char* name) { return rig.sim->control(QStringLiteral("get ") + name); }
    qint64 total() { return rig.view.live.net[0].value_or(-1); }

    LinkRig rig;
    int cells_;
    std::unique_ptr<Balancing> balancing;
};

using O = Balancing::LoadOutcome;

} // namespace

class BalancingShapes : public testing::TestWithParam<sim::rtu::AnswerMode> {};

TEST_P(BalancingShapes, EachCellInTurnWithTheSampleOnItOrOnAnother)
{
    for (int cells : {4, 8}) {
        BalancingRig r(cells, GetParam());
        ASSERT_TRUE(r.start()) << cells;
        Balancing& b = *r.balancing;

        // Nothing can be loaded before "Set"; a sample above the full scale is held to it.
        EXPECT_EQ(b.load().outcome, O::NoAnswer);
        EXPECT_TRUE(r.commands(15).empty());
        EXPECT_EQ(b.sample_text("7"), QString("7.0"));
        for (const char* bad : {"abc", "0", "-5", ""})
            EXPECT_FALSE(b.set(bad, 100.0)) << bad;
        EXPECT_TRUE(r.commands(14).empty());
        EXPECT_EQ(b.set("150", 100.0), QString("100.0"));
        ASSERT_TRUE(wait_until([&] { return !r.commands(14).empty(); }, 10000));
        EXPECT_EQ(r.commands(14), std::vector<quint32> {1000});
        EXPECT_EQ(b.phase(), Balancing::Phase::Loading);

        struct Step {
            const char* what;
            int loaded; // the cell the sample lies on (0: none)
            O outcome;
            std::optional<qint64> result;
            int next; // the cell asked for afterwards
        };
        const std::vector<Step> steps = {
            {"cell 1 as asked", 1, O::Loaded, 1, 2},
            {"cell 3 instead of 2: 3 is taken, 4 comes next", 3, O::NotLoaded, 3, 4},
            {"no cell loaded: the instrument refuses", 0, O::Failed, 65535, 4},
            // With eight cells the last one has no cell after it to ask for.
            {"the last cell while 4 is asked for", cells, cells == 4 ? O::Loaded : O::Failed, cells, 4},
        };
        for (const Step& s : steps) {
            ASSERT_TRUE(r.sample_on(s.loaded)) << s.what;
            const Balancing::Load load = b.load();
            EXPECT_EQ(load.outcome, s.outcome) << cells << ' ' << s.what;
            EXPECT_EQ(load.result, s.result) << cells << ' ' << s.what;
            EXPECT_EQ(b.cell(), s.next) << cells << ' ' << s.what;
        }
        // The rest in turn, to the last, which ends the procedure.
        for (int c = b.cell(); b.phase() == Balancing::Phase::Loading; c = b.cell()) {
            ASSERT_TRUE(r.sample_on(c));
            ASSERT_EQ(b.load().outcome, O::Loaded) << cells << " cell " << c;
        }
        EXPECT_EQ(b.phase(), Balancing::Phase::Finished);
        EXPECT_EQ(b.cell(), cells);
        // Each "Load" sent its command once on a quiet line.
        EXPECT_EQ(r.commands(15).size(), std::size_t(cells == 4 ? 4 : 9));
    }
}

INSTANTIATE_TEST_SUITE_P(Answers, BalancingShapes, testing::ValuesIn(kAnswerModes),
                         answer_mode_case);

TEST(Balancing, LoadRefusesAnUnstableWeightAndGoesOutAtMostTwice)
{
    BalancingRig r(4);
    ASSERT_TRUE(r.start());
    Balancing& b = *r.balancing;
    ASSERT_TRUE(b.set("100", 100.0));
    ASSERT_TRUE(r.sample_on(1));

    r.rig.sim->control("unstable on");
    ASSERT_TRUE(wait_until([&] { return r.rig.view.live.status[0] && !(*r.rig.view.live.status[0] & 2); }, 10000));
    EXPECT_EQ(b.load().outcome, O::NotStable);
    EXPECT_FALSE(b.zero());
    r.rig.engine->wait_queue_empty(15000);
    EXPECT_TRUE(r.commands(15).empty());
    EXPECT_TRUE(r.commands(4).empty());
    r.rig.sim->control("unstable off");
    ASSERT_TRUE(r.settle());

    struct Case {
        const char* faults;
        O outcome;
        std::size_t sent;
        int next;
    };
    // One lost answer: the repeat is answered. Two: no answer, nothing moves.
    for (const Case& c : {Case {"drop:command=15:2", O::NoAnswer, 2, 1}, Case {"drop:command=15:1", O::Loaded, 2, 2}}) {
        const std::size_t before = r.commands(15).size();
        r.rig.fault(c.faults);
        const Balancing::Load load = b.load();
        EXPECT_EQ(load.outcome, c.outcome) << c.faults;
        EXPECT_EQ(r.commands(15).size() - before, c.sent) << c.faults;
        EXPECT_EQ(b.cell(), c.next) << c.faults;
        EXPECT_FALSE(b.busy());
        r.rig.sim->control("clear-faults");
        ASSERT_TRUE(r.settle());
    }
    // A result read that goes unanswered is no result either.
    r.rig.fault("drop:read:0");
    ASSERT_TRUE(r.sample_on(2));
    EXPECT_EQ(b.load().outcome, O::NoAnswer);
    EXPECT_EQ(b.cell(), 2);
    r.rig.sim->control("clear-faults");
}

TEST(Balancing, TheProgramEndingWhileACellAwaitsItsAnswerEndsTheLoadQuietly)
{
    BalancingRig r(4);
    ASSERT_TRUE(r.start());
    Balancing& b = *r.balancing;
    ASSERT_TRUE(b.set("100", 100.0));
    ASSERT_TRUE(r.sample_on(1));
    // The instrument never answers; the end begins while "Load" waits for it.
    r.rig.fault("drop:command=15:0");
    QTimer end;
    end.setInterval(5);
    QObject::connect(&end, &QTimer::timeout, [&] {
        if (!r.commands(15).empty())
            r.rig.engine->request_shutdown();
    });
    end.start();
    const Balancing::Load load = b.load();
    end.stop();
    EXPECT_EQ(load.outcome, O::Ended) << "not a failure to show: nobody is left to see it";
    EXPECT_EQ(b.cell(), 1);
    EXPECT_FALSE(b.busy());
    ASSERT_TRUE(r.rig.engine->wait_worker_stopped(10000));
    EXPECT_EQ(r.commands(15).size(), 1u) << "the second try never goes out";
}

TEST(Balancing, AfterBalancingTheSampleReadsTheSameOnEveryCell)
{
    BalancingRig r(4);
    ASSERT_TRUE(r.start());
    r.rig.sim->control("imbalance 2 0.1");
    r.rig.sim->control("imbalance 3 -0.07");
    r.rig.sim->control("imbalance 4 0.25");
    Balancing& b = *r.balancing;

    // "Zero" with a little left on cell 2: the cells' zeros are read back as the instrument took them.
    ASSERT_TRUE(r.sample_on(2, 3));
    r.rig.state.setup_changed = false;
    ASSERT_TRUE(b.zero());
    EXPECT_TRUE(r.rig.state.setup_changed);
    ASSERT_TRUE(r.rig.engine->wait_queue_empty(15000));
    ASSERT_TRUE(wait_until([&] { return r.rig.engine->unanswered() == 0; }, 10000));
    EXPECT_EQ(r.commands(4).size(), 1u);
    for (int c = 0; c < 8; ++c) {
        const auto e = r.rig.model.voce_di_codice(codes_c::CELL_ZERO1 + c);
        ASSERT_TRUE(e);
        EXPECT_EQ(r.rig.model.text(*e), r.value(QStringLiteral("CELL_ZERO%1").arg(c + 1).toLatin1())) << c;
    }
    EXPECT_NE(r.value("CELL_ZERO2"), r.value("CELL_ZERO1"));
    // The zero the balancing stands on is the empty platform's.
    ASSERT_TRUE(r.sample_on(0));
    ASSERT_TRUE(b.zero());
    ASSERT_TRUE(r.settle());

    // Unbalanced, the sample reads differently on each cell.
    std::vector<qint64> before;
    for (int c = 1; c <= 4; ++c) {
        ASSERT_TRUE(r.sample_on(c));
        before.push_back(r.total());
    }
    EXPECT_GT(*std::max_element(before.begin(), before.end()) - *std::min_element(before.begin(), before.end()), 100);

    ASSERT_TRUE(b.set("100", 100.0));
    for (int c = 1; c <= 4; ++c) {
        ASSERT_TRUE(r.sample_on(c));
        ASSERT_EQ(b.load().outcome, O::Loaded) << c;
    }
    ASSERT_EQ(b.phase(), Balancing::Phase::Finished);
    for (int c = 1; c <= 4; ++c) {
        ASSERT_TRUE(r.sample_on(c));
        EXPECT_NEAR(double(r.total()), 1000.0, 1.0) << c;
    }

    // "Manual" reads every fitted cell's factor as the instrument holds it.
    const auto factors = b.read_factors();
    for (int c = 0; c < 8; ++c) {
        if (c >= 4) {
            EXPECT_FALSE(factors[std::size_t(c)]) << c;
            continue;
        }
        ASSERT_TRUE(factors[std::size_t(c)]) << c;
        EXPECT_NEAR(*factors[std::size_t(c)], r.value(QStringLiteral("#%1").arg(130 + c).toLatin1()).toDouble(), 1e-9) << c;
    }
    EXPECT_NEAR(*factors[3], 1.0 / 1.25, 0.001);

    // Closing reads the span factor again and starts over.
    const int reads = r.rig.seen(RequestKind::Read);
    b.close();
    EXPECT_EQ(b.phase(), Balancing::Phase::Ready);
    EXPECT_EQ(b.cell(), 1);
    EXPECT_TRUE(wait_until([&] { return r.rig.seen(RequestKind::Read) > reads; }, 10000));
}

TEST(Balancing, ATypedFactorIsHeldToWhatOneRegisterCarries)
{
    struct Case {
        const char* typed;
        const char* shown;   // empty: refused
        double factor;
    };
    const Case cases[] = {
        {"1", "1.0000", 1.0},        {"1.23456", "1.2346", 1.2346}, {"0.05", "0.1000", 0.1},
        {"0", "0.1000", 0.1},        {"6.5535", "6.5535", 6.5535},  {"12", "", 0},
        {"6.55355", "", 0},          {"abc", "", 0},                {"", "", 0},
    };
    for (const Case& c : cases) {
        const FactorEntry e = Balancing::factor_entry(c.typed);
        if (!*c.shown) {
            EXPECT_FALSE(e.factor) << c.typed;
            EXPECT_EQ(e.refused, c.typed);
            continue;
        }
        ASSERT_TRUE(e.factor) << c.typed;
        EXPECT_EQ(e.shown, c.shown) << c.typed;
        EXPECT_DOUBLE_EQ(*e.factor, c.factor) << c.typed;
    }
}

TEST(Balancing, TheCalibrationZeroTakesTheSignalTheCellsGive)
{
    BalancingRig r(4);
    ASSERT_TRUE(r.start());
    Calibration cal(*r.rig.engine, r.rig.model, r.rig.state, 0, [&] { return r.rig.view.live; });
    cal.connection_began();
    ASSERT_TRUE(r.settle());
    // The poll carries no factory points of the input: without the cells there is no signal.
    CalFields f;
    EXPECT_EQ(cal.zero(f).box, kNotCorrect);
    EXPECT_TRUE(r.commands(4).empty());

    CellsBlock block;
    CellInputs in = cells(4, {50, 50, 50, 50}, 1.0, 1);
    block.refresh(in);
    ASSERT_TRUE(block.signal());
    cal.set_signal_source([&] { return block.signal(); });
    ASSERT_TRUE(cal.zero(f).done);
    EXPECT_EQ(f.signal[0], QString::number(double(*block.signal()) / 10000.0, 'f', 4));
    EXPECT_EQ(f.signal[0], "0.0010");
    ASSERT_TRUE(wait_until([&] { return !r.commands(4).empty(); }, 10000));
}
