/*
 * Checks the live calculations by feeding them fixed readings and comparing the results. The
 * analog estimate and the signal value work from their arguments alone, while the series and the
 * touch keys carry state from call to call, so their steps must stay in order on one object. Time
 * is passed in as milliseconds, so the blinking is tested without waiting.
 */
#include "builds/profile.h"
#include "model/live_calc.h"

#include <gtest/gtest.h>

using namespace qv;

TEST(LiveAnalog, RangesLimitsAndModes)
{
    struct Case {
        const char* what;
        AnalogInputs in;
        const char* text;
    };
    // Net values are counts of the last decimal: 10000 against a full scale of 100.00 is 100 %. In
    // range 2 that is 4 + 16 = 20 mA, while -5000 is held at -2 %, so 4 - 0.32 = 3.68 mA.
    auto in = [](qint64 net, int range, int mode = 0, const char* fs = "100.00", const char* zero = "0.00") {
        AnalogInputs a;
        a.full_scale_edit = fs;
        a.zero_edit = zero;
        a.net1 = net;
        a.range = range;
        a.output_mode = mode;
        return a;
    };
    AnalogInputs test = in(0, 0);
    test.test_active = true;
    test.test_position = 50;
    AnalogInputs krv9 = in(20000, 2);
    krv9.within_full_scale = profile(Build::A).analog_within_full_scale(QStringLiteral("KRV"), 9);
    AnalogInputs bipos = in(-5000, 0, 3);
    bipos.mirrors_positive_bipolar = profile(Build::B).live.analog_mirrors_positive_bipolar;
    AnalogInputs two = in(1000, 0);
    // 1000 with two decimals is 10.00, and 25 with one is 2.5, or 250 in the total's decimals. The
    // sum, 1250 of 10000, is 12.5 % of 10 V.
    two.sums_channels = profile(Build::B).live.analog_sums_channels;
    two.net2 = 25; // one decimal less than the total channel
    two.decimals1 = 2;
    two.decimals2 = 1;
    two.decimals_total = 2;
    const Case cases[] = {
        {"4-20 mA at zero", in(0, 2), "4.00 mA"},
        {"4-20 mA at full scale", in(10000, 2), "20.00 mA"},
        {"limited to -2 % of full scale", in(-5000, 2), "3.68 mA"},
        {"bipolar goes down to -101 %", in(-20000, 0, 2), "-10.10 V"},
        {"above 110 % is held there", in(20000, 1), "5.50 V"},
        {"0-20 mA below -0.28 is held there", in(-5000, 3), "-0.28 mA"},
        {"zero edit is added", in(2500, 0, 0, "100.00", "25.00"), "5.00 V"},
        {"full scale 0 counts as 1", in(1, 3, 0, "0", "0"), "20.00 mA"},
        {"test level in percent", test, "5.00 V"},
        {"program 9 never above full scale", krv9, "20.00 mA"},
        {"build B positive bipolar mirrors", bipos, "5.00 V"},
        {"build B sums both channels in the total's decimals", two, "1.25 V"},
    };
    for (const Case& c : cases) {
        const auto est = analog_estimate(c.in);
        ASSERT_TRUE(est) << c.what;
        EXPECT_EQ(est->text(), QString(c.text)) << c.what;
    }
    AnalogInputs bad = in(0, 0, 0, "abc");
    EXPECT_FALSE(analog_estimate(bad)); // the block's error path, no division by zero either
}

TEST(LiveDisplay, StatusPrioritiesAndNoCalBlink)
{
    WeightDisplay d;
    struct Case {
        int status;
        const char* text;
    };
    // 0x50 and 0x60 also contain the 0x40 bit, so their own texts must win over O-L.
    const Case cases[] = {{0x50, "______"}, {0x60, "^^^^^^"}, {0x40, " O-L "}, {0x02, "123.45"}, {0x00, "123.45"}};
    for (const Case& c : cases)
        EXPECT_EQ(d.text(c.status, 12345, 2, 0), QString(c.text)) << c.status;

    // "No CAL" for the first 500 ms of every 1000 ms, the weight between.
    WeightDisplay blink;
    struct Step {
        qint64 ms;
        const char* text;
    };
    // The steps fit a cycle that restarts at 1001, with the weight still shown in that call: 1500
    // is then 499 ms into the new cycle and 1501 is 500 ms.
    const Step steps[] = {{0, "No CAL"}, {499, "No CAL"}, {500, "-7"}, {1000, "-7"}, {1001, "-7"}, {1002, "No CAL"},
                          {1500, "No CAL"}, {1501, "-7"}};
    for (const Step& s : steps)
        EXPECT_EQ(blink.text(0x80, -7, 0, s.ms), QString(s.text)) << s.ms;
    EXPECT_EQ(WeightDisplay().text(0, -5, 3, 0), QString("-0.005"));
}

TEST(LiveSignal, TwoMillivoltSpan)
{
    // The span of 2146304 counts is 20000 in the result's unit, so 1073152 counts give 10000.
    EXPECT_EQ(signal_mvv_10000(8388608 + 1073152, 8388608, 8388608 + 2146304), 10000); // half way: 1 mV/V
    EXPECT_EQ(signal_mvv_10000(8388608, 8388608, 8388608 + 2146304), 0);
    EXPECT_EQ(signal_mvv_10000(8388608 - 1073152, 8388608, 8388608 + 2146304), -10000);
    // Equal zero and full-scale counts leave no span to divide by.
    EXPECT_FALSE(signal_mvv_10000(5, 7, 7));
}

TEST(LiveSeries, GrowsTo301ThenSlides)
{
    BoundedSeries<int> s;
    for (int i = 0; i < 301; ++i)
        s.add(i);
    EXPECT_EQ(s.size(), 301u);
    // The 302nd point pushes out the first, so the values now run from 1 to 301.
    s.add(301);
    EXPECT_EQ(s.size(), 301u);
    EXPECT_EQ(s.points().front(), 1);
    EXPECT_EQ(s.points().back(), 301);
    s.drop_oldest();
    EXPECT_EQ(s.size(), 300u);
}

TEST(LiveTouchKeys, BaselineFollowsDownAndCreepsUp)
{
    // The second call gives 1150 - 1000 = 150 and leaves the baseline at 1001, hence 149 next.
    // After 900 the baseline is 900, and 5000 is above 4 x 900 = 3600.
    TouchKeys keys;
    EXPECT_EQ(keys.update({1000, 0, 0, 0})[0], 0);   // first reading sets the baseline
    EXPECT_EQ(keys.update({1150, 0, 0, 0})[0], 150); // a touch shows above it
    EXPECT_EQ(keys.update({1150, 0, 0, 0})[0], 149); // the baseline creeps up by one
    EXPECT_EQ(keys.update({900, 0, 0, 0})[0], 0);    // a lower reading pulls it down at once
    EXPECT_EQ(keys.update({5000, 0, 0, 0})[0], 0);   // four times above: a new baseline
}
