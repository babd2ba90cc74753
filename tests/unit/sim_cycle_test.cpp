// The weighing cycle the demo turns on: played into each family's
// instrument, everything a configurator shows live moves, and a caller's
// clock, however it slices the time, gets each line once.

#include "engine/weighing_cycle.h"
#include "support/qt_wait.h"
#include "support/scratch_folder.h"
#include "support/sim_factory.h"

#include <QLocale>
#include <gtest/gtest.h>

#include <set>

using namespace qv;
using namespace qv::sim;
using qv::test::wait_until;

namespace {

// Where each family shows its inputs: a bit field of the status word, or an entry of its own.
struct FamilyCase {
    const char* family;
    int program;
    int release;
    const char* net;
    const char* inputs_entry;
    int inputs_shift;
    int inputs_mask;
};

class CycleOnInstrument : public ::testing::TestWithParam<FamilyCase> {};

TEST_P(CycleOnInstrument, EmptyLoadedSettlingAndInputsAllShowUp)
{
    const FamilyCase& c = GetParam();
    test::ScratchFolder folder;
    auto sim = test::start_simulator(c.family, c.program, c.release);
    ASSERT_TRUE(sim);
    // Long enough for the stable bit, which comes back 0.8 s after the last change, in each phase.
    CyclePlayer player(*sim, 8000);
    player.start();

    auto number = [&](const QString& name) { return QLocale::c().toDouble(sim->control("get " + name)); };
    bool empty_and_stable = false, loaded_unstable = false, overload = false, inputs = false, emptied = false;
    std::set<long> stable_loads;
    const bool all = wait_until(
        [&] {
            const int status = int(number("WGT_STATUS"));
            const double net = number(QString::fromLatin1(c.net));
            const bool stable = status & 0x02;
            overload |= (status & 0x40) != 0;
            if (net == 0 && stable) {
                empty_and_stable = true;
                emptied |= stable_loads.size() >= 2;
            }
            if (net > 0 && !stable)
                loaded_unstable = true;
            if (net > 0 && stable)
                stable_loads.insert(std::lround(net));
            inputs |= ((int(number(QString::fromLatin1(c.inputs_entry))) >> c.inputs_shift) & c.inputs_mask) != 0;
            return empty_and_stable && loaded_unstable && inputs && emptied;
        },
        30000);
    EXPECT_TRUE(all) << "empty and stable " << empty_and_stable << ", loaded while settling " << loaded_unstable
                     << ", stable loads seen " << stable_loads.size() << ", inputs " << inputs
                     << ", empty again after both loads " << emptied;
    EXPECT_GE(stable_loads.size(), 2u) << "a first and a second load, each settled";
    EXPECT_FALSE(overload) << "the cycle stays within the cell's capacity";
    player.stop();
}

INSTANTIATE_TEST_SUITE_P(
    DemoInstruments, CycleOnInstrument,
    ::testing::Values(FamilyCase {"KRV", 1, 12, "WGT_NETTO", "WGT_STATUS", 8, 0x0C},
                      FamilyCase {"RBQ", 3, 10, "WGT_NETTO1", "VAL_INOUT", 0, 0x3F},
                      FamilyCase {"HZL", 1, 6, "WGT_NETTO", "WGT_STATUS", 8, 0x06}),
    [](const auto& info) { return std::string(info.param.family); });

// The player asks for the lines since its last turn; whatever the turns,
// each period's lines come once and in order, and a caller that fell behind
// by several periods gets one period, not every swing it missed.
TEST(WeighingCycleLines, EachLineOnceHoweverTheTimeIsSliced)
{
    const WeighingCycle cycle(10000, 1000);
    const QStringList one = cycle.lines_between(0, 1000);
    ASSERT_GE(one.size(), 10);
    EXPECT_EQ(cycle.lines_between(1000, 2000), one);
    EXPECT_EQ(cycle.lines_between(0, 1), QStringList({"unstable off", "load 0", "load2 0", "inputs 0", "outputs 0"}))
        << "the empty platform comes first";
    for (const QList<qint64>& cuts : {QList<qint64> {0, 1, 2, 3, 997, 1000, 1001, 2000},
                                      QList<qint64> {0, 99, 100, 101, 417, 999, 1500, 2000},
                                      QList<qint64> {0, 250, 500, 750, 1000, 1250, 1500, 1750, 2000}}) {
        QStringList sliced;
        for (qsizetype i = 0; i + 1 < cuts.size(); ++i)
            sliced += cycle.lines_between(cuts[i], cuts[i + 1]);
        EXPECT_EQ(sliced, one + one) << "cuts " << cuts.size();
    }
    EXPECT_EQ(cycle.lines_between(0, 5000).size(), one.size());
    EXPECT_TRUE(cycle.lines_between(700, 700).isEmpty());
    for (const QString& line : one)
        if (line.startsWith("load"))
            EXPECT_LE(QLocale::c().toDouble(line.section(' ', 1)), 10000) << qPrintable(line);
}

} // namespace
