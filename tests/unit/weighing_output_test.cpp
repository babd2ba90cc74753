// The output test against the simulated instruments: the mask that goes out
// for each build's way of reporting its outputs, clicks that come faster
// than the polls, and the release owed once outputs were forced.

#include "support/link_rig.h"
#include "support/served.h"
#include "weighing/output_test.h"

#include <gtest/gtest.h>

using namespace qv;
using namespace qv::test;

namespace {

using Commands = std::vector<std::pair<int, quint32>>;

struct OutputRig : LinkRig {
    OutputRig(const char* family, int program, int release, Build build,
              sim::rtu::AnswerMode answers = sim::rtu::AnswerMode::Echo)
        : LinkRig(family, program, release, build, {}, answers),
          test(*engine, profile(build), [this] { return OutputWords {view.live.inout, view.live.status[0]}; })
    {
    }
    Commands commands()
    {
        return sim->with([](sim::Instrument& in) { return in.commands(); });
    }
    int outputs()
    {
        return sim->with([](sim::Instrument& in) { return in.outputs(); });
    }
    // The instrument's own outputs, seen by a poll of the configurator.
    bool instrument_sets(int mask)
    {
        sim->control(QStringLiteral("outputs %1").arg(mask));
        return wait_until([&] { return test.reported() == mask; }, 15000);
    }
    OutputTest test;
};

} // namespace

class OutputTestShapes : public testing::TestWithParam<sim::rtu::AnswerMode> {};

TEST_P(OutputTestShapes, TogglesOneOutputOfThePresentState)
{
    struct Case {
        Build build;
        const char* family;
        int program, release;
        int present; // outputs on before the click
        int bit;     // the clicked output's bit
        quint32 sent;
    };
    const Case cases[] = {
        {Build::B, "RBQ", 3, 10, 5, 4, 1},  // output 3 of 1 and 3 goes off
        {Build::B, "RBQ", 3, 10, 5, 2, 7},  // output 2 comes on beside them
        {Build::C, "HZL", 1, 6, 5, 1, 4},   // status bits 11 and 13
        {Build::C, "HZL", 1, 6, 5, 8, 13},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.family << " present " << c.present << " bit " << c.bit);
        OutputRig rig(c.family, c.program, c.release, c.build, GetParam());
        ASSERT_TRUE(rig.ok());
        ASSERT_TRUE(rig.connect());
        ASSERT_TRUE(rig.instrument_sets(c.present));
        EXPECT_FALSE(rig.test.active());
        rig.test.toggle(c.bit);
        EXPECT_TRUE(rig.test.active());
        ASSERT_TRUE(wait_until([&] { return rig.outputs() == int(c.sent); }, 10000));
        EXPECT_EQ(rig.commands(), Commands({{8, c.sent}}));
    }
}

INSTANTIATE_TEST_SUITE_P(Answers, OutputTestShapes, testing::ValuesIn(kAnswerModes),
                         answer_mode_case);

TEST(OutputTest, ClicksBeforeAPollBuildOnTheLastMaskThenFollowTheInstrument)
{
    OutputRig rig("HZL", 1, 6, Build::C);
    ASSERT_TRUE(rig.ok());
    ASSERT_TRUE(rig.connect());
    ASSERT_TRUE(rig.instrument_sets(0));
    // Two clicks at once: the second must not undo the first.
    rig.test.toggle(1);
    rig.test.toggle(2);
    ASSERT_TRUE(wait_until([&] { return rig.outputs() == 3; }, 10000));
    EXPECT_EQ(rig.commands(), Commands({{8, 1}, {8, 3}}));

    // Once a poll reported them, the instrument's state counts again.
    ASSERT_TRUE(rig.instrument_sets(6));
    EXPECT_EQ(rig.test.present(), 6);
    rig.test.toggle(1);
    ASSERT_TRUE(wait_until([&] { return rig.outputs() == 7; }, 10000));
}

TEST(OutputTest, SwitchMasksAndTheReleaseOwedOnce)
{
    OutputRig rig("KRV", 1, 12, Build::A);
    ASSERT_TRUE(rig.ok());
    ASSERT_TRUE(rig.connect());
    // Nothing forced: no release is owed, nothing is sent.
    EXPECT_FALSE(rig.test.release());

    rig.test.send_mask(1);
    rig.test.send_mask(3);
    rig.test.send_mask(2);
    ASSERT_TRUE(wait_until([&] { return rig.commands().size() == 3; }, 10000));
    EXPECT_EQ(rig.outputs(), 2);
    EXPECT_TRUE(rig.test.release());
    EXPECT_FALSE(rig.test.release());
    EXPECT_FALSE(rig.test.active());
    ASSERT_TRUE(wait_until([&] { return rig.commands().size() == 4; }, 10000));
    EXPECT_EQ(rig.commands(), Commands({{8, 1}, {8, 3}, {8, 2}, {9, 0}}));
    EXPECT_EQ(rig.outputs(), 0);
}
