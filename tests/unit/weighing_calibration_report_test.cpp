// The calibration report's content against the simulated instrument of each
// build, no window: what the instrument holds after a three-point
// calibration becomes the report's settings, points (weight, counts, mV/V)
// and table, beside the identity, the fixed clock's time, the calibration
// log and, for the multi-cell input, the balancing factors.

#include "support/link_rig.h"
#include "weighing/calibration_report.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace qv;
using namespace qv::test;

namespace {

struct ReportCase {
    const char* name;
    const char* family;
    int program, release;
    Build build;
    QStringList settings; // held by the instrument before it is connected
    int decimals;
    QStringList capacity_division_fullscale_pretare;
    QString sensitivity;
    // The calibration as the instrument holds it: the zero, then three points.
    std::vector<std::tuple<QString, qint64, QString>> points; // weight, counts, mV/V
    QStringList factors;
    const char* bandwidth; // FLT_FACTOR 3 as the build's box names it
};
void PrintTo(const ReportCase& c, std::ostream* os)
{
    *os << c.name;
}

// A 10000 cell at 2 mV/V, one decimal; points at a quarter, half and three
// quarters of it. Builds A and B keep the points in counts (8388608 at 0,
// 10534912 at 2 mV/V); build C keeps them in 1/10000 mV/V, over four cells
// with the same factory points.
const QStringList kCellsC = [] {
    QStringList s;
    for (int i = 1; i <= 4; ++i)
        s << QStringLiteral("CFG_PUNTIZERO%1 8388608").arg(i) << QStringLiteral("CFG_PUNTIFS%1 10534912").arg(i)
          << QStringLiteral("CAL_SENSIT%1 20000").arg(i);
    return s;
}();
const std::vector<std::tuple<QString, qint64, QString>> kPoints = {{"0.0", 8388608, "0.0000"},
                                                                   {"250.0", 8925184, "0.5000"},
                                                                   {"500.0", 9461760, "1.0000"},
                                                                   {"750.0", 9998336, "1.5000"}};

const ReportCase kCases[] = {
    {"A_KRV", "KRV", 1, 6, Build::A,
     {"CAL_DECIMAL 1", "CAL_VALDIV 2", "CAL_CAPAC 10000", "CAL_SENSIT 20000", "CAL_PRELOAD 150",
      "PAR_FULLSCALE 9000", "CAL_ZERO_LINEAR 8388608", "CAL_X_LINEAR1 8925184", "CAL_Y_LINEAR1 2500",
      "CAL_X_LINEAR2 9461760", "CAL_Y_LINEAR2 5000", "CAL_X_LINEAR3 9998336", "CAL_Y_LINEAR3 7500", "FLT_FACTOR 3"},
     1, {"1000.0", "0.2", "900.0", "15.0"}, "2.0000", kPoints, {}, "10 Hz"},
    {"B_RBQ", "RBQ", 3, 10, Build::B,
     {"CAL_DECIMAL1 1", "CAL_VALDIV1 2", "CAL_CAPAC1 10000", "CAL_SENSIT1 20000", "CAL_PRELOAD1 150",
      "PAR_FULLSCALE1 9000", "CAL_ZERO_LINEAR1 8388608", "CAL_X_LINEAR11 8925184", "CAL_Y_LINEAR11 2500",
      "CAL_X_LINEAR12 9461760", "CAL_Y_LINEAR12 5000", "CAL_X_LINEAR13 9998336", "CAL_Y_LINEAR13 7500",
      "FLT_FACTOR 3"},
     1, {"1000.0", "0.2", "900.0", "15.0"}, "2.0000", kPoints, {}, "10 Hz"},
    {"C_HZL", "HZL", 1, 6, Build::C,
     QStringList {"CAL_DECIMAL 1", "CAL_VALDIV 2", "CAL_CAPAC 10000", "CAL_PRELOAD 150", "PAR_FULLSCALE 9000",
                  "CAL_NCELLS 4", "CAL_ZERO_LINEAR 0", "CAL_X_LINEAR1 5000", "CAL_Y_LINEAR1 2500",
                  "CAL_X_LINEAR2 10000", "CAL_Y_LINEAR2 5000", "CAL_X_LINEAR3 15000", "CAL_Y_LINEAR3 7500",
                  "FLT_FACTOR 3", "CELL_FACTOR1 1.0125", "CELL_FACTOR2 0.9875", "CELL_FACTOR3 1", "CELL_FACTOR4 1.25"} +
         kCellsC,
     1, {"1000.0", "0.2", "900.0", "15.0"}, "2.0000  2.0000  2.0000  2.0000", kPoints,
     {"1.0125", "0.9875", "1.0000", "1.2500"}, "5 Hz"},
};

class CalibrationReportContent : public testing::TestWithParam<ReportCase> {};

QString value_of(const std::vector<CalibrationReport::Setting>& rows, const char* caption)
{
    for (const auto& r : rows)
        if (r.caption == QLatin1String(caption))
            return r.value;
    return QStringLiteral("<none>");
}

} // namespace

TEST_P(CalibrationReportContent, StatesWhatTheInstrumentHoldsAfterAThreePointCalibration)
{
    const ReportCase& c = GetParam();
    LinkRig rig(c.family, c.program, c.release, c.build);
    ASSERT_TRUE(rig.ok());
    for (const QString& pair : c.settings)
        rig.sim->control("set " + pair);
    rig.state.set_device_address(1);
    ASSERT_TRUE(rig.connect());
    // The setup records become values, as the connection has them become.
    rig.model.converti_voci(0, rig.model.fine_voci(SETUP) - 1);
    // The pages keep the channel's decimals from its Decimals entry.
    rig.model.set_decimali(0, c.decimals);

    QTemporaryDir dir;
    QFile log(dir.filePath("Cal_log.txt"));
    ASSERT_TRUE(log.open(QIODevice::WriteOnly));
    log.write("13\r\nMonday 01/02/2021 10:00\r\n");
    log.close();
    const QDateTime at(QDate(2024, 5, 17), QTime(9, 41));
    const CalibrationReport r = CalibrationReportBuilder(rig.model, rig.state, CalLog(dir.path()), [&] { return at; }).build();

    EXPECT_EQ(r.instrument.family, c.family);
    EXPECT_EQ(r.instrument.program, c.program);
    EXPECT_EQ(r.instrument.release, c.release);
    EXPECT_EQ(r.instrument.address, 1);
    EXPECT_EQ(r.instrument.firmware, rig.sim->control("get CFG_FIRMWARE"));
    EXPECT_FALSE(r.instrument.firmware.isEmpty());
    EXPECT_EQ(r.made, at);
    EXPECT_EQ(r.log_lines, (QStringList {"13", "Monday 01/02/2021 10:00"}));

    ASSERT_EQ(r.channels.size(), 1u);
    const auto& ch = r.channels[0];
    QStringList base;
    for (const char* caption : {"Maximum weight", "Scale division", "Full Scale", "Pre-Tare"})
        base << value_of(ch.base, caption);
    EXPECT_EQ(base, c.capacity_division_fullscale_pretare);
    EXPECT_EQ(value_of(ch.base, "Sensitivity mV/V"), c.sensitivity);

    ASSERT_EQ(ch.points.size(), c.points.size());
    for (std::size_t i = 0; i < c.points.size(); ++i) {
        const auto& [weight, counts, mvv] = c.points[i];
        EXPECT_EQ(ch.points[i].weight, weight) << i;
        EXPECT_EQ(ch.points[i].counts, std::optional<qint64>(counts)) << i;
        EXPECT_EQ(ch.points[i].mvv, mvv) << i;
    }
    // The table keeps its five rows; the two unused ones at no weight and no signal.
    ASSERT_EQ(ch.table.size(), 5u);
    EXPECT_EQ(ch.table[2].weight, "750.0");
    EXPECT_EQ(ch.table[4].weight, "0.0");
    EXPECT_EQ(ch.table[4].mvv, "0.0000");

    // The bandwidth by the name the box shows, the rest as held.
    EXPECT_EQ(value_of(r.filter, "Bandwidth:"), c.bandwidth);
    EXPECT_NE(value_of(r.filter, "Average:"), "<none>");
    EXPECT_NE(value_of(ch.weight_parameters, "Motion:"), "<none>");
    EXPECT_EQ(r.balancing_factors, c.factors);
}

INSTANTIATE_TEST_SUITE_P(Builds, CalibrationReportContent, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<ReportCase>& i) { return std::string(i.param.name); });

// What a page shows wins over the held value; a control the page lacks falls
// back to it; the two-channel model reports both channels.
TEST(CalibrationReportContent, ShownTextsWinAndTheTwoChannelModelReportsBothChannels)
{
    LinkRig rig("RBQ", 6, 8, Build::B);
    ASSERT_TRUE(rig.ok());
    rig.sim->control("set CAL_CAPAC2 5000");
    ASSERT_TRUE(rig.connect());
    rig.model.converti_voci(0, rig.model.fine_voci(SETUP) - 1);
    ASSERT_TRUE(rig.state.profile().two_channel(rig.state.model_prefix, rig.state.version.program_number));
    QTemporaryDir dir;
    CalibrationReportBuilder b(rig.model, rig.state, CalLog(dir.path()));
    b.set_shown_text([](const QString& control) -> std::optional<QString> {
        if (control == QLatin1String("cb_trackB"))
            return QStringLiteral("2/Sec.");
        return std::nullopt;
    });
    const CalibrationReport r = b.build();
    ASSERT_EQ(r.channels.size(), 2u);
    EXPECT_EQ(r.channels[1].number, 2);
    EXPECT_EQ(value_of(r.channels[1].base, "Maximum weight"), "5000");
    EXPECT_EQ(value_of(r.channels[1].weight_parameters, "0 track:"), "2/Sec.");
    EXPECT_NE(value_of(r.channels[0].weight_parameters, "0 track:"), "2/Sec.");
    // No log file: no log lines, and nothing invented.
    EXPECT_TRUE(r.log_lines.isEmpty());
    EXPECT_TRUE(r.balancing_factors.isEmpty());
}
