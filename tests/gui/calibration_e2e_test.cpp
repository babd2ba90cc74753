// The calibration and filters pages against the simulated instrument, driven
// by their controls: the dead-weight wizard from zero to the second point,
// the steps it refuses, the theoretical Send (build C's zero under a
// pre-tare), the calibration log, and choosing filters.

#include "gui/answer_modes.h"
#include "gui/pages_window.h"

#include "shell/window/main_window.h"
#include "shell/app/data_form.h"
#include "shell/pages/a/pages_a.h"
#include "shell/pages/b/pages_b.h"
#include "shell/pages/c/pages_c.h"

#include <QAction>
#include <QChartView>
#include <QComboBox>
#include <QDateTimeAxis>
#include <QLineSeries>
#include <QMouseEvent>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <gtest/gtest.h>

#include <cmath>

namespace qv {
namespace {

using sim::RequestKind;
using test::BoxAnswerer;
using test::wait_until;

// A 10000 cell at 2 mV/V with no decimals and no noise.
const QStringList kScale = {"CAL_DECIMAL 0", "CAL_VALDIV 1", "CAL_CAPAC 10000", "CAL_SENSIT 20000"};
// The same cell as kScale, under the setting names with a channel number that the build B windows
// take.
const QStringList kScaleB = {"CAL_DECIMAL1 0", "CAL_VALDIV1 1", "CAL_CAPAC1 10000", "CAL_SENSIT1 20000"};

// Adds the calibration steps to the shared pages window: load() puts a weight on and waits for the
// program to see it, click() drives a control, and the counters tell what reached the simulated
// instrument. Tests call begin() first, or start() where no load is needed.
struct Window : test::PagesWindow {
    Window(Build b, const char* family, int program, int release, const QStringList& settings,
           sim::rtu::AnswerMode answers = sim::rtu::AnswerMode::Echo)
        : PagesWindow(b, family, program, release, settings, {}, answers)
    {
    }
    // Load counts are predictable only after this: it switches the noise off and makes cell 1 a
    // 10000 cell at 2 mV/V, the scale that load() computes with. It leaves cell 2 alone, so a
    // two-channel test must set that one itself before loading channel 1 of the zero-based index.
    bool begin()
    {
        if (!start())
            return false;
        sim->control("noise 0");
        sim->control("cell 1 10000 2");
        return true;
    }
    // Each field in here is tested or waited for before it is dereferenced, since a point,
    // converted count or status can be absent.
    const LiveData& live() { return configurator->form->live_data(); }
    // The load put on and a stable poll showing it, answered after the last step.
    bool load(int weight, int channel = 0)
    {
        sim->control(QStringLiteral("%1 %2").arg(channel == 0 ? "load" : "load2").arg(weight));
        // Zero signal is 8388608 counts and the full 2 mV/V adds 2146304. A weight of 5000 is half
        // of that: 8388608 + 1073152 = 9461760.
        const qint64 expected = 8388608 + qint64(std::llround(weight / 10000.0 * 2146304));
        // Taken after the load has changed. The wait below asks for a serial above this plus one,
        // so a poll already under way at the change cannot satisfy it alone.
        const quint64 at = configurator->data->link().poll_serial();
        return wait_until(
            [&] {
                // The converted counts too: the instrument zeroes and spans on them.
                const auto& p = live().points[std::size_t(channel)];
                const auto& f = live().converted[std::size_t(channel)];
                const auto& s = live().status[std::size_t(channel)];
                // The null tests come first because the rest of the line dereferences all three.
                // Counts may be off by 2 for rounding, and bit value 2 of the status is the stable
                // flag, without which the wizard refuses its steps.
                return p && f && s && std::llabs(*p - expected) <= 2 && std::llabs(*f - expected) <= 2 && (*s & 2) &&
                       configurator->data->link().poll_serial() > at + 1;
            },
            10000);
    }
    // The command byte of the last instrument command on the wire.
    int last_command_byte()
    {
        // Walks the last 50 frames from the newest back, so the first match is the latest command.
        // Commands older than those 50 frames are not found.
        const QStringList frames = sim->with([](sim::Instrument& in) { return in.last_frames(50); });
        for (auto it = frames.crbegin(); it != frames.crend(); ++it) {
            const QByteArray f = QByteArray::fromHex(it->toLatin1());
            // A command is a Modbus write of several registers (function 0x10) starting at 0x01F4,
            // which is 500. Seven header bytes, three registers and the two CRC bytes make 15, so
            // byte 12 is the low byte of the third register. The size test also drops the 8-byte
            // answers to such writes.
            if (f.size() >= 15 && quint8(f[1]) == 0x10 && quint8(f[2]) == 0x01 && quint8(f[3]) == 0xF4)
                return quint8(f[12]);
        }
        // Byte values are 0 to 255, so -1 cannot be mistaken for a command.
        return -1;
    }
    // The commands as the instrument understood them, code first and argument second, in order of
    // arrival. The code can differ from the byte on the wire: on the two-channel model code 18
    // travels as byte 12.
    std::vector<std::pair<int, quint32>> logical_commands()
    {
        return sim->with([](sim::Instrument& in) { return in.commands(); });
    }
    // Works through the menu action, as a user would. Unchecking it starts a new connection, so
    // wait for online() before relying on what was read.
    void go_offline(bool on) { configurator->form->findChild<QAction*>("Offline1")->setChecked(on); }
    // Being connected is not enough: until the settings have been read, the fields may not show
    // the instrument's values yet.
    bool online() { return configurator->state.connected.load() && configurator->state.read_complete.load(); }
    // Everything queued before this has been answered.
    void drain() { reread(configurator->state.profile().filter.factor); }
    void click(const char* name) { get<QPushButton>(name)->click(); }
    // A running total since the start, so tests compare it before and after a step, with a drain()
    // in between.
    int commands() { return sim->with([](sim::Instrument& in) { return in.requests_seen(RequestKind::Command); }); }
    QString label(const char* name) { return get<QLabel>(name)->text(); }
};

// One model for the wizard tests. x1 and x2 name the settings that hold the converter counts of
// the first two points, because the names differ between the builds.
struct WizardCase {
    const char* name;
    Build build;
    const char* family;
    int program, release;
    QStringList settings;
    const char* x1;
    const char* x2;
};
const WizardCase kWizardCases[] = {
    {"A_KRV", Build::A, "KRV", 1, 6, kScale, "CAL_X_LINEAR1", "CAL_X_LINEAR2"},
    {"B_RBQ", Build::B, "RBQ", 3, 10, kScaleB, "CAL_X_LINEAR11", "CAL_X_LINEAR12"},
};
// GoogleTest finds this by argument lookup and prints the case name in failure messages instead of
// the raw bytes of the struct.
void PrintTo(const WizardCase& c, std::ostream* os)
{
    *os << c.name;
}

// Runs every test of the suite for each model with each way the simulated instrument can answer,
// since the result on the pages must not depend on it.
class CalibrationAnswers : public testing::TestWithParam<std::tuple<WizardCase, sim::rtu::AnswerMode>> {};

TEST_P(CalibrationAnswers, DeadWeightWizardCalibratesAndFillsTheTable)
{
    // The second part of the parameter is handed to the window, which passes it on to the
    // simulated instrument.
    const auto& [c, answers] = GetParam();
    Window w(c.build, c.family, c.program, c.release, c.settings, answers);
    ASSERT_TRUE(w.begin());
    // Records the text of each message box; the check near the end that it is still empty shows
    // that no step of the run was refused.
    BoxAnswerer boxes;
    // Controls are looked up by name throughout these tests, so a name used twice could make a
    // lookup find the wrong one.
    EXPECT_EQ(w.configurator->form->widgets().duplicates(), QStringList {});
    // The wizard starts at point 1 alone.
    EXPECT_TRUE(w.shown("bt_acquire1"));
    EXPECT_FALSE(w.shown("bt_acquire2"));
    EXPECT_FALSE(w.shown("BtReset_cal"));
    EXPECT_TRUE(w.get("Ezero")->isHidden());

    // The zero step needs a stable weight; clicking before the load has settled would bring up the
    // refusal box instead.
    ASSERT_TRUE(w.load(0));
    w.click("bt_zero");
    EXPECT_EQ(w.text("Ezero"), "8388608");
    EXPECT_EQ(w.text("e_sig0"), "0.0000");

    // Half the cell's capacity at 2 mV/V is a signal of 1 mV/V, which becomes the first point.
    ASSERT_TRUE(w.load(5000));
    w.get<QLineEdit>("Epeso1")->setText("5000");
    w.click("bt_acquire1");
    // The instrument spans on the known weight: the display shows it.
    EXPECT_TRUE(wait_until([&] { return w.label("LbPeso") == "5000"; }, 10000)) << w.label("LbPeso").toStdString();
    // Stops here when nothing was sent, because back() on an empty vector is undefined.
    ASSERT_FALSE(w.logical_commands().empty());
    // Acquiring point 1 is command 5 with the typed weight as its argument.
    EXPECT_EQ(w.logical_commands().back(), (std::pair<int, quint32> {5, 5000}));
    // Point 1 is locked once taken, and the wizard moves on by showing the button for point 2.
    // Only the restart further down unlocks it.
    EXPECT_FALSE(w.get("bt_acquire1")->isEnabled());
    EXPECT_TRUE(w.shown("bt_acquire2"));
    EXPECT_TRUE(w.shown("BtReset_cal"));
    // The first acquisition counts one calibration from the form's "12".
    EXPECT_EQ(w.label("lbnumcalib"), "13");
    // The log keeps the count alone on its first line, ended by CR LF, so checking the start of
    // the file leaves the date after it open.
    QFile log(w.folder.file("Cal_log.txt"));
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    EXPECT_TRUE(log.readAll().startsWith("13\r\n"));

    ASSERT_TRUE(w.load(10000));
    w.get<QLineEdit>("Epeso2")->setText("10000");
    w.click("bt_acquire2");
    // The signals follow from the loads: 5000 of 10000 at 2 mV/V is 1 mV/V, and 10000 is the full
    // 2 mV/V.
    EXPECT_EQ(w.text("e_sig1"), "1.0000");
    EXPECT_EQ(w.text("e_sig2"), "2.0000");
    // The weight typed in the wizard has been copied to the table's own field for point 2.
    EXPECT_EQ(w.text("Epeso2a"), "10000");
    // The instrument holds the points as converter counts.
    EXPECT_TRUE(wait_until([&] { return w.value(c.x2) == "10534912"; }, 10000)) << w.value(c.x2).toStdString();
    // Point 1 at 1 mV/V: 8388608 + 2146304 / 2. Point 2 above is the whole span, 8388608 + 2146304
    // = 10534912.
    EXPECT_EQ(w.value(c.x1), "9461760");
    EXPECT_TRUE(w.shown("bt_acquire3"));
    EXPECT_TRUE(boxes.texts.isEmpty()) << boxes.texts.join('|').toStdString();

    // Restart: point 1 again, the typed weights kept.
    w.click("BtReset_cal");
    EXPECT_TRUE(w.get("bt_acquire1")->isEnabled());
    EXPECT_FALSE(w.shown("bt_acquire2"));
    EXPECT_EQ(w.text("Epeso2"), "10000");

    // The curve runs through zero and both points to the nominal signal.
    auto* pager = w.get<QTabWidget>("Tab_Cal");
    // The pages count from 0, so index 2 is the third one, named Page3.
    pager->setCurrentIndex(2);
    EXPECT_EQ(pager->currentWidget()->objectName(), "Page3");
}

// The table's zero moves the points, which are then read back one by one, in
// 1/10000 mV/V: their fields show the moved signals, and refilling the pages
// from what the program holds shows the same, nothing written.
TEST_P(CalibrationAnswers, TheTableZeroMovesThePointsAndTheyShowTheSameAfterARefill)
{
    const auto& [c, answers] = GetParam();
    // Starts with two points already in the instrument. 9998336 is 8388608 + 1609728, three
    // quarters of the 2 mV/V span and so 1.5 mV/V; 10534912 is the full 2 mV/V.
    Window w(c.build, c.family, c.program, c.release,
             c.settings + QStringList {QString(c.x1) + " 9998336", QString(c.x2) + " 10534912"}, answers);
    ASSERT_TRUE(w.begin());
    BoxAnswerer boxes;
    EXPECT_EQ(w.text("e_sig1"), "1.5000");
    EXPECT_EQ(w.text("e_sig2"), "2.0000");
    // A quarter of the 2 mV/V span under the table's zero moves both points by 0.5 mV/V.
    ASSERT_TRUE(w.load(2500));
    w.click("Bt_zero_table");
    w.drain();
    EXPECT_TRUE(wait_until([&] { return w.text("e_sig1") == "2.0000"; }, 10000)) << w.text("e_sig1").toStdString();
    // Both points move by the same 0.5 mV/V, so the distance between them stays as it was.
    EXPECT_EQ(w.text("e_sig2"), "2.5000");
    // Counted after the drain and the read-back, so that only the refill and the field left below
    // could raise it.
    const int writes = w.writes();
    // Where pages() gives null, the refill has to go through the build B pages instead.
    if (auto* a = w.configurator->data->pages())
        a->aggiorna_pagine();
    else
        w.configurator->data->pages_b()->aggiorna_pagine();
    EXPECT_EQ(w.text("e_sig1"), "2.0000");
    EXPECT_EQ(w.text("e_sig2"), "2.5000");
    // Leaving a field with the signal it shows writes nothing.
    w.leave("e_sig1", "2.0000");
    w.drain();
    // Covers two things at once: refilling the pages must not write, and neither must leaving a
    // field whose signal is unchanged.
    EXPECT_EQ(w.writes(), writes);
    EXPECT_EQ(boxes.texts, QStringList {});
}

// Two models times the answer modes; the last argument builds a readable test name from both.
INSTANTIATE_TEST_SUITE_P(CalibrationPage, CalibrationAnswers,
                         testing::Combine(testing::ValuesIn(kWizardCases), testing::ValuesIn(test::kAnswerModes)),
                         test::case_and_answer_mode<WizardCase>);

// Zero is set and a stable 5000 is on the cell before the loop, so the typed weight or the lost
// stability is the one reason for each refusal.
TEST(CalibrationPage, RefusedStepsShowTheirBoxAndSendNothing)
{
    Window w(Build::A, "KRV", 1, 6, kScale);
    ASSERT_TRUE(w.begin());
    ASSERT_TRUE(w.load(0));
    w.click("bt_zero");
    ASSERT_TRUE(w.load(5000));
    w.drain();

    struct Case {
        const char* what;
        // Runs before the counters are read, so that what it changes on the simulator is not part
        // of the comparison.
        std::function<void()> before;
        const char* weight;
        const char* box;
    };
    // The order matters: the last case makes the weight unstable and nothing turns that off again.
    // The cases before it need a stable weight, and the zero refused after the loop needs the
    // unstable one.
    const Case cases[] = {
        {"first weight 0", [] {}, "0", "The value is not correct!"},
        {"weight not a number", [] {}, "abc", "The value is not correct!"},
        {"unstable", [&] { w.sim->control("unstable on"); wait_until([&] { return !(*w.live().status[0] & 2); }, 15000); },
         "5000", "Weight is not stable!"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new answerer for each case, so that its first text belongs to this case and not to an
        // earlier one.
        BoxAnswerer boxes;
        c.before();
        const int commands = w.commands();
        const int writes = w.writes();
        w.get<QLineEdit>("Epeso1")->setText(c.weight);
        w.click("bt_acquire1");
        ASSERT_TRUE(wait_until([&] { return !boxes.texts.isEmpty(); }, 10000));
        EXPECT_EQ(boxes.texts.first(), c.box);
        // A command queued by mistake would go out during this drain, and so be seen by the two
        // counts below.
        w.drain();
        EXPECT_EQ(w.commands(), commands);
        EXPECT_EQ(w.writes(), writes);
        // A refused step leaves the wizard where it was: point 1 can be tried again and point 2
        // stays hidden.
        EXPECT_TRUE(w.get("bt_acquire1")->isEnabled());
        EXPECT_FALSE(w.shown("bt_acquire2"));
    }
    // Zero refused the same way while the weight moves.
    BoxAnswerer boxes;
    const int commands = w.commands();
    w.click("bt_zero");
    ASSERT_TRUE(wait_until([&] { return !boxes.texts.isEmpty(); }, 10000));
    EXPECT_EQ(boxes.texts.first(), "Weight is not stable!");
    w.drain();
    EXPECT_EQ(w.commands(), commands);
}

TEST(CalibrationPage, SendWritesTheBaseSettingsAndColoursTheButton)
{
    // Pre-tare and full scale are given known values here, so that the changed texts used below
    // certainly differ from them.
    Window w(Build::A, "KRV", 1, 6, kScale + QStringList {"CAL_PRELOAD 0", "PAR_FULLSCALE 10000"});
    ASSERT_TRUE(w.begin());
    BoxAnswerer boxes;
    // Each base field that differs from the instrument paints Send red.
    const std::pair<const char*, const char*> fields[] = {
        {"Eportata_max", "20000"}, {"ESensibility", "2.5000"}, {"epretare", "10"}, {"efs", "9000"}};
    // One field at a time is changed and then put back, so the red can only come from that field.
    // The orange after it shows that the button compares with the instrument's value and does not
    // just remember an edit.
    for (const auto& [name, changed] : fields) {
        SCOPED_TRACE(name);
        auto* e = w.get<QLineEdit>(name);
        const QString was = e->text();
        e->setText(changed);
        EXPECT_TRUE(w.get("btsend")->styleSheet().contains("255,0,0"));
        e->setText(was);
        EXPECT_TRUE(w.get("btsend")->styleSheet().contains("255,128,0")) << was.toStdString();
    }
    // Half the cell's capacity on it: after Send the display reads the new scale.
    ASSERT_TRUE(w.load(5000));
    w.drain();
    w.get<QLineEdit>("Eportata_max")->setText("20000");
    w.get<QLineEdit>("ESensibility")->setText("2.0000");
    w.get<QLineEdit>("efs")->setText("0");
    // With 20000 at 2 mV/V the span becomes 2146304 / 20000 = 107.3152 counts a unit. The load on
    // the cell still gives 1073152 counts, so the display must go from 5000 to 1073152 / 107.3152
    // = 10000.
    w.click("btsend");
    EXPECT_TRUE(w.get("btsend")->styleSheet().contains("255,128,0"));
    // The instrument's span follows the capacity: 2 mV/V over 20000.
    EXPECT_TRUE(wait_until([&] { return w.value("CAL_SPAN").startsWith("107.315"); }, 10000)) << w.value("CAL_SPAN").toStdString();
    // A full scale of 0 becomes the capacity.
    EXPECT_EQ(w.text("efs"), "20000");
    // The capacity put in place of the zero full scale also reaches the analog output's full
    // scale, in the instrument and in its field.
    EXPECT_TRUE(wait_until([&] { return w.value("ANA_FULLSCALE") == "20000"; }, 10000)) << w.value("ANA_FULLSCALE").toStdString();
    EXPECT_EQ(w.value("CAL_CAPAC"), "20000");
    EXPECT_EQ(w.value("PAR_FULLSCALE"), "20000");
    EXPECT_EQ(w.text("EanaFS"), "20000");
    EXPECT_TRUE(wait_until([&] { return w.get<QLabel>("LbPeso")->text() == "10000"; }, 10000))
        << w.get<QLabel>("LbPeso")->text().toStdString();

    // Over six digits: the box, nothing sent.
    w.drain();
    const int writes = w.writes();
    // Seven digits, the smallest number that is over the limit of six.
    w.get<QLineEdit>("Eportata_max")->setText("1000000");
    w.click("btsend");
    ASSERT_TRUE(wait_until([&] { return !boxes.texts.isEmpty(); }, 10000));
    EXPECT_EQ(boxes.texts.first(), "Invalid number! :1000000");
    w.drain();
    EXPECT_EQ(w.writes(), writes);
}

TEST(CalibrationPage, MultiCellSendSetsTheZeroFromThePreTare)
{
    // Four cells, which the expected zero below multiplies by. The test puts no load on, so
    // start() is enough here.
    Window w(Build::C, "HZL", 1, 6, {"CAL_DECIMAL 0", "CAL_VALDIV 1", "CAL_NCELLS 4"});
    ASSERT_TRUE(w.start());
    BoxAnswerer boxes;
    w.get<QLineEdit>("Eportata_max")->setText("10000");
    w.get<QLineEdit>("epretare")->setText("100");
    w.click("btsend");
    // Zero and span are taken from the page object itself, so the expected text follows whatever
    // factory counts the simulator has.
    const qint64 zero = w.configurator->data->pages_c()->mean_adc_zero();
    const qint64 span = w.configurator->data->pages_c()->mean_adc_span();
    // The pre-tare of 100 is spread over a capacity of 10000 with 4 cells: 100 * 4 / 10000 is 4
    // per cent of the span on top of the zero. Multiplying first matters in integers, because 400
    // / 10000 alone would give 0.
    EXPECT_EQ(w.text("Ezero"), QString::number(zero + 100 * 4 * span / 10000));
    EXPECT_TRUE(wait_until([&] { return w.value("CAL_PRELOAD") == "100"; }, 10000));
    EXPECT_EQ(w.value("CAL_CAPAC"), "10000");

    // Capacity 0: the zero cannot be derived; what was there stays.
    const QString before = w.text("Ezero");
    // The capacity is the divisor in that formula, so 0 is the input for which no zero can be
    // computed.
    w.get<QLineEdit>("Eportata_max")->setText("0");
    w.click("btsend");
    EXPECT_EQ(w.text("Ezero"), before);
    EXPECT_TRUE(wait_until([&] { return w.log().contains("portata o celle a zero"); }, 10000)) << w.log().toStdString();
    // No calibration log in this build.
    EXPECT_FALSE(QFile::exists(w.folder.file("Cal_log.txt")));
}

TEST(FiltersPage, PresetsAreWrittenOnceAndShownGreyed)
{
    // The values are in the order average, motion time, oscillation time and oscillation range. A
    // null rate means that the rate is not checked for that case.
    struct Case {
        Build build;
        const char* family;
        int program, release;
        int index;
        const char* rate;
        std::array<const char*, 4> values;
    };
    // The same index can mean other values on another model: index 1 gives an average of 5 on KRV
    // and 11 on HZL.
    const Case cases[] = {
        {Build::A, "KRV", 1, 6, 1, "250", {"5", "20", "4000", "10"}},
        {Build::A, "KRV", 3, 6, 4, nullptr, {"12", "300", "1500", "84"}},
        {Build::A, "KRV", 3, 6, 7, nullptr, {"31", "800", "1200", "140"}},
        {Build::B, "RBQ", 6, 8, 9, nullptr, {"29", "1280", "1920", "210"}},
        {Build::C, "HZL", 1, 6, 1, "250", {"11", "200", "4000", "16"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(QStringLiteral("%1 %2 index %3").arg(c.family).arg(c.program).arg(c.index).toStdString());
        Window w(c.build, c.family, c.program, c.release, {});
        ASSERT_TRUE(w.begin());
        BoxAnswerer boxes;
        // A fresh connection writes nothing.
        w.drain();
        EXPECT_EQ(w.writes(), 0);
        // Choosing a filter is refused while the weight is unstable, so a stable load has to be
        // seen first.
        ASSERT_TRUE(w.load(0));
        const int writes = w.writes();
        const auto reads = [&] { return w.sim->with([](sim::Instrument& in) { return in.requests_seen(sim::RequestKind::Read); }); };
        const int reads_before = reads();
        w.get<QComboBox>("CbFilter")->setCurrentIndex(c.index);
        EXPECT_TRUE(wait_until([&] { return w.value("FLT_FACTOR") == QString::number(c.index); }, 10000));
        w.drain();
        // One write only, the factor. The four values shown in the fields are not sent one by one.
        EXPECT_EQ(w.writes(), writes + 1);
        EXPECT_GE(reads(), reads_before + 1) << "the factor is read back";
        if (c.rate)
            EXPECT_EQ(w.combo("CBRate"), c.rate);
        // Must stay in the order of Case::values, because the loop below pairs them by index.
        const char* fields[] = {"Eaverage", "EtMotion", "EtOscill", "ErOscill"};
        for (std::size_t i = 0; i < 4; ++i) {
            EXPECT_EQ(w.text(fields[i]), c.values[i]) << fields[i];
            EXPECT_FALSE(w.get(fields[i])->isEnabled());
        }
        // With a preset chosen the rate is locked like the four fields; the manual filter is what
        // unlocks them.
        EXPECT_FALSE(w.get("CBRate")->isEnabled());
        EXPECT_TRUE(boxes.texts.isEmpty());
    }
}

TEST(FiltersPage, ManualWritesOnlyChangesAndUnstableIsRefused)
{
    // Factor 0 is the manual filter. The values equal those of preset 1 (5, 20, 4000, 10) except
    // for the oscillation time, 100 against 4000, so exactly one of them has to be written later.
    Window w(Build::A, "KRV", 1, 6, {"FLT_FACTOR 0", "FLT_NUMOLSDATA 5", "FLT_TIMEESCMONOT 20", "FLT_TIMEOSCILL 100",
                                    "FLT_RANGEOSCILL 10", "FLT_OUTRATE 3"});
    ASSERT_TRUE(w.begin());
    BoxAnswerer boxes;
    ASSERT_TRUE(w.load(0));
    EXPECT_TRUE(w.get("Eaverage")->isEnabled());
    EXPECT_EQ(w.text("EtOscill"), "100");
    // "50 Hz" shows its values; back to "Manual", those values stay and only
    // the one that differs from the instrument (4000 against 100) goes out.
    w.get<QComboBox>("CbFilter")->setCurrentIndex(1);
    EXPECT_TRUE(wait_until([&] { return w.value("FLT_FACTOR") == "1"; }, 10000));
    EXPECT_EQ(w.text("EtOscill"), "4000");
    w.drain();
    const int writes = w.writes();
    w.get<QComboBox>("CbFilter")->setCurrentIndex(0);
    EXPECT_TRUE(wait_until([&] { return w.value("FLT_FACTOR") == "0"; }, 10000));
    w.drain();
    // Two writes: the factor back to 0, and the oscillation time of 4000 that the preset left in
    // the field.
    EXPECT_EQ(w.writes(), writes + 2);
    // Average and rate were equal already, so the instrument still holds what it started with.
    EXPECT_EQ(w.value("FLT_NUMOLSDATA"), "5");
    EXPECT_EQ(w.value("FLT_OUTRATE"), "3");
    EXPECT_TRUE(w.get("Eaverage")->isEnabled());
    EXPECT_TRUE(w.get("CBRate")->isEnabled());
    // A changed manual field is written as it is left.
    w.leave("Eaverage", "7");
    EXPECT_TRUE(wait_until([&] { return w.value("FLT_NUMOLSDATA") == "7"; }, 10000));

    // Unstable: the box, nothing written, the box shows the instrument's filter again.
    w.sim->control("unstable on");
    // Waits until the program itself has polled the unstable status; until then it would still
    // hold the stable one and could accept the filter.
    ASSERT_TRUE(wait_until([&] { return !(*w.live().status[0] & 2); }, 10000));
    w.drain();
    const int before = w.writes();
    w.get<QComboBox>("CbFilter")->setCurrentIndex(3);
    ASSERT_TRUE(wait_until([&] { return !boxes.texts.isEmpty(); }, 10000));
    EXPECT_EQ(boxes.texts.first(), "Weight is not stable!");
    // The refusal has to undo the choice in the box too, otherwise it would show a filter that the
    // instrument does not have.
    EXPECT_TRUE(wait_until([&] { return w.get<QComboBox>("CbFilter")->currentIndex() == 0; }, 10000));
    w.drain();
    EXPECT_EQ(w.writes(), before);
    EXPECT_EQ(w.value("FLT_FACTOR"), "0");
}

// Series of a chart by name.
QLineSeries* series_of(QWidget* view, const char* name)
{
    // The cast gives null for a null widget as well as for one that is not a chart view, so both
    // end in a null series.
    auto* chart = qobject_cast<QChartView*>(view);
    if (!chart)
        return nullptr;
    // Series are matched by their object name, not by the name shown in a legend.
    for (QAbstractSeries* s : chart->chart()->series())
        if (s->objectName() == QLatin1String(name))
            return qobject_cast<QLineSeries*>(s);
    return nullptr;
}

// A missing view or series gives an empty list, the same as a series without points, so callers
// need no null check.
QList<QPointF> points_of(QWidget* view, const char* name)
{
    QLineSeries* s = series_of(view, name);
    return s ? s->points() : QList<QPointF> {};
}

// The two channels take their steps in turn with different first loads, so a first point shared
// between them would show up in the signals.
TEST(CalibrationTwoChannel, ChannelTwoStepsGoAsTheirOwnBytesAndEachChannelKeepsItsFirstPoint)
{
    Window w(Build::A, "KRV", 8, 10,
             kScale + QStringList {"CAL_DECIMAL2 0", "CAL_VALDIV2 1", "CAL_CAPAC2 10000", "CAL_SENSIT2 20000"});
    ASSERT_TRUE(w.begin());
    // The common start sets up cell 1 only, and load() for the second channel computes with this
    // same scale.
    w.sim->control("cell 2 10000 2");
    BoxAnswerer boxes;
    // The single-channel pager is GB_1's alone; the cells have their own.
    EXPECT_TRUE(w.get("Page_cella"));
    EXPECT_TRUE(w.get("Tab_CalA"));
    EXPECT_TRUE(w.get("Tab_CalB"));
    // CELL 1's pre-tare colours its Send too.
    w.get<QLineEdit>("epretareA")->setText("55");
    EXPECT_TRUE(w.get("btsendA")->styleSheet().contains("255,0,0"));
    // The other channel's Send must stay as it is; a shared check would turn both red.
    EXPECT_FALSE(w.get("btsendB")->styleSheet().contains("255,0,0"));
    w.get<QLineEdit>("epretareA")->setText("0");

    ASSERT_TRUE(w.load(0, 0));
    ASSERT_TRUE(w.load(0, 1));
    w.click("bt_zeroB");
    w.drain();
    // Channel 2's zero is code 18 for the instrument and byte 12 on the wire, so both are checked
    // to cover the translation.
    EXPECT_EQ(w.last_command_byte(), 12);
    ASSERT_FALSE(w.logical_commands().empty());
    EXPECT_EQ(w.logical_commands().back().first, 18);
    w.click("bt_zeroA");
    w.drain();
    EXPECT_EQ(w.last_command_byte(), 9); // channel 1's zero, 4, translated

    // Interleaved: channel 1 at 1 mV/V, channel 2 at 0.5 mV/V for their first points.
    ASSERT_TRUE(w.load(5000, 0));
    ASSERT_TRUE(w.load(2500, 1));
    w.get<QLineEdit>("Epeso1_A")->setText("5000");
    w.click("bt_acquire1A");
    w.get<QLineEdit>("Epeso1_B")->setText("2500");
    w.click("bt_acquire1B");
    w.drain();
    // Channel 2 acquired last, so the latest command is its own: byte 13, code 19, with its weight
    // of 2500 and not channel 1's 5000.
    EXPECT_EQ(w.last_command_byte(), 13);
    ASSERT_FALSE(w.logical_commands().empty());
    EXPECT_EQ(w.logical_commands().back(), (std::pair<int, quint32> {19, 2500}));
    ASSERT_TRUE(w.load(10000, 0));
    ASSERT_TRUE(w.load(10000, 1));
    w.get<QLineEdit>("Epeso2_A")->setText("10000");
    w.click("bt_acquire2A");
    w.get<QLineEdit>("Epeso2_B")->setText("10000");
    w.click("bt_acquire2B");
    EXPECT_TRUE(boxes.texts.isEmpty()) << boxes.texts.join('|').toStdString();
    EXPECT_EQ(w.text("e_sig1A"), "1.0000");
    EXPECT_EQ(w.text("e_sig2A"), "2.0000");
    // Channel 2 had 2500 of 10000 on it, so 0.5 mV/V. If channel 1's first point had overwritten
    // it, 1.0000 would be here.
    EXPECT_EQ(w.text("e_sig1B"), "0.5000");
    EXPECT_EQ(w.text("e_sig2B"), "2.0000");
    EXPECT_EQ(w.text("Epeso1a_B"), "2500");
    // Counts of 0.5 mV/V: 8388608 + 2146304 / 4.
    EXPECT_TRUE(wait_until([&] { return w.value("CAL_X_LINEAR21") == "8925184"; }, 10000)) << w.value("CAL_X_LINEAR21").toStdString();
    EXPECT_EQ(w.value("CAL_X_LINEAR1"), "9461760");

    // A poll after the last point: the weight counts as stable again.
    ASSERT_TRUE(w.load(10000, 1));
    w.click("Bt_zero_tableB");
    w.drain();
    // The table zero of channel 2 completes its set: bytes 12, 13 and 14 for the codes 18, 19 and
    // 20.
    EXPECT_EQ(w.last_command_byte(), 14);
    ASSERT_FALSE(w.logical_commands().empty());
    EXPECT_EQ(w.logical_commands().back().first, 20);
    EXPECT_TRUE(boxes.texts.isEmpty()) << boxes.texts.join('|').toStdString();
}

TEST(CalibrationTwoChannel, TareOfTheTwoChannelModelTaresBothChannels)
{
    // The logical codes are compared as a whole list, whereas of the bytes only the last one is
    // looked at.
    struct Case {
        Build build;
        const char* family;
        int program, release;
        std::vector<int> logical, bytes;
    };
    // Only the first model answers one click with two commands, 2 and then 15, the second going
    // out as byte 5. The others send the single command 2, even the KRV model that has two
    // channels.
    const Case cases[] = {
        {Build::B, "RBQ", 6, 8, {2, 15}, {2, 5}},
        {Build::B, "RBQ", 3, 10, {2}, {2}},
        {Build::A, "KRV", 8, 10, {2}, {2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(QStringLiteral("%1 %2").arg(c.family).arg(c.program).toStdString());
        Window w(c.build, c.family, c.program, c.release, {});
        ASSERT_TRUE(w.begin());
        // Commands sent before the click are skipped by starting from this index.
        const std::size_t before = w.logical_commands().size();
        auto* tare = w.get<QPushButton>("btTara");
        ASSERT_TRUE(tare);
        EXPECT_TRUE(tare->isEnabled());
        tare->click();
        w.drain();
        const auto all = w.logical_commands();
        std::vector<int> sent;
        for (std::size_t i = before; i < all.size(); ++i)
            sent.push_back(all[i].first);
        EXPECT_EQ(sent, c.logical);
        EXPECT_EQ(w.last_command_byte(), c.bytes.back());
    }
}

TEST(CalibrationTable, EntriesSurviveAReconnectionAndClearingTheDisplaySendsNothing)
{
    Window w(Build::A, "KRV", 1, 6, kScale);
    ASSERT_TRUE(w.begin());
    BoxAnswerer boxes;
    // The table's zero under a small load: its signal is not 0.
    ASSERT_TRUE(w.load(2500));
    w.click("Bt_zero_table");
    EXPECT_EQ(w.text("e_sig0"), "0.5000");
    w.drain();

    int writes = w.writes();
    w.leave("e_sig1", "1.5");
    EXPECT_EQ(w.text("e_sig1"), "1.5000");
    w.leave("Epeso1a", "7500");
    w.drain();
    // One write for the signal and one for the weight, each made as its field was left.
    EXPECT_EQ(w.writes(), writes + 2);
    // Written as 1/10000 mV/V, held as counts.
    EXPECT_EQ(w.value("CAL_X_LINEAR1"), "9998336");
    EXPECT_EQ(w.value("CAL_Y_LINEAR1"), "7500");
    // A smaller signal than the one before is refused, nothing sent.
    w.leave("e_sig2", "1.2");
    ASSERT_TRUE(wait_until([&] { return !boxes.texts.isEmpty(); }, 10000));
    EXPECT_EQ(boxes.texts.first(), "The value is not correct!");
    w.drain();
    EXPECT_EQ(w.writes(), writes + 2);

    // A new connection reads the table back as it was typed.
    w.go_offline(true);
    // Switching back online makes a new connection, which reads every setting anew.
    w.go_offline(false);
    ASSERT_TRUE(wait_until([&] { return w.online(); }, 10000));
    w.drain();
    EXPECT_EQ(w.text("e_sig0"), "0.5000");
    EXPECT_EQ(w.text("e_sig1"), "1.5000");
    EXPECT_EQ(w.text("Epeso1a"), "7500");
    // Counted again after the reconnection. The three fields left below hold the values they
    // already had, once typed as 1.5 instead of 1.5000, so the comparison must go by value and not
    // by text.
    writes = w.writes();
    w.leave("e_sig1", "1.5000");
    w.leave("e_sig1", "1.5");
    w.leave("Epeso1a", "7500");
    w.drain();
    EXPECT_EQ(w.writes(), writes);

    // Acquisition 1 clears the table display: the zero signal stays, and the
    // instrument's table is replaced only by the writes of later points.
    ASSERT_TRUE(w.load(5000));
    w.get<QLineEdit>("Epeso1")->setText("4000");
    const int commands = w.commands();
    w.click("bt_acquire1");
    w.drain();
    // The acquisition is one command. Clearing the fields must not go out as writes, or the
    // instrument would lose its table.
    EXPECT_EQ(w.commands(), commands + 1);
    EXPECT_EQ(w.writes(), writes);
    EXPECT_EQ(w.text("e_sig0"), "0.5000");
    // Begins at e_sig1 because the zero signal is the one that stays.
    for (const char* n : {"e_sig1", "e_sig2", "e_sig3", "e_sig4", "e_sig5"})
        EXPECT_EQ(w.text(n), "0.0000") << n;
    for (const char* n : {"Epeso1a", "Epeso2a", "Epeso3a", "Epeso4a", "Epeso5a"})
        EXPECT_EQ(w.text(n), "0") << n;
    // The fields show zeros while the instrument still holds the point typed earlier, 1.5 mV/V at
    // 7500.
    EXPECT_EQ(w.value("CAL_X_LINEAR1"), "9998336");
    EXPECT_EQ(w.value("CAL_Y_LINEAR1"), "7500");
    // The one box is that of the refused 1.2 above; the acquisition added none.
    EXPECT_EQ(boxes.texts.size(), 1);
}

TEST(CalibrationGraph, TheTableGraphTabDrawsTheCurveOfTheFields)
{
    // Factory counts 2000000 apart and a span of 200 counts a unit: 2 mV/V is 10000.
    Window w(Build::A, "KRV", 1, 6,
             kScale + QStringList {"CFG_PUNTIZERO 8388608", "CFG_PUNTIFS 10388608", "CAL_ZERO 8388608", "CAL_SPAN 200"});
    ASSERT_TRUE(w.begin());
    struct Case {
        const char* name;
        QStringList sig; // e_sig0..5
        QStringList weights; // Epeso1a..5a
        const char* sensitivity;
        std::vector<QPointF> expected;
    };
    const QStringList none = {"0", "0", "0", "0", "0"};
    // The curve is extended to the sensitivity with the slope of its last segment. In the second
    // case that is (16000 - 15000) / (3.5 - 3) = 2000 a mV/V, so 4 mV/V gives 16000 + 1000 =
    // 17000. Equal last signals have no slope, hence no extension. Without points the line ends at
    // 2000000 / 200 = 10000.
    const Case cases[] = {
        {"two points and the extension", {"0", "1", "2", "0", "0", "0"}, {"5000", "10000", "0", "0", "0"}, "3",
         {{0, 0}, {1, 5000}, {2, 10000}, {3, 15000}}},
        {"a zero weight skips its point only", {"0", "1", "2", "0", "3", "3.5"}, {"5000", "10000", "0", "15000", "16000"},
         "4", {{0, 0}, {1, 5000}, {2, 10000}, {3, 15000}, {3.5, 16000}, {4, 17000}}},
        {"point 1 alone", {"0", "1", "0", "0", "0", "0"}, {"5000", "0", "0", "0", "0"}, "2",
         {{0, 0}, {1, 5000}, {2, 10000}}},
        {"equal last signals: no extension", {"0", "1", "1", "0", "0", "0"}, {"5000", "10000", "0", "0", "0"}, "3",
         {{0, 0}, {1, 5000}, {1, 10000}}},
        {"no table, span known", {"0", "0", "0", "0", "0", "0"}, none, "2", {{0, 0}, {2, 10000}}},
    };
    auto* pager = w.get<QTabWidget>("Tab_Cal");
    ASSERT_TRUE(pager);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Typed without leaving the fields: nothing is written, the curve shows them.
        pager->setCurrentIndex(0);
        for (int i = 0; i < 6; ++i)
            w.get<QLineEdit>(QStringLiteral("e_sig%1").arg(i))->setText(c.sig[i]);
        for (int i = 0; i < 5; ++i)
            w.get<QLineEdit>(QStringLiteral("Epeso%1a").arg(i + 1))->setText(c.weights[i]);
        w.get<QLineEdit>("ESensibility")->setText(c.sensitivity);
        // The curve is drawn on coming to this tab, so the fields are filled first. The pager was
        // sent to page 0 before that because setting the index it already has signals no change.
        pager->setCurrentIndex(2);
        const QList<QPointF> got = points_of(w.get("Chart2"), "Serie_cal");
        // Has to stop the test on a difference, since the loop below indexes both lists by the
        // expected size.
        ASSERT_EQ(std::size_t(got.size()), c.expected.size());
        for (std::size_t i = 0; i < c.expected.size(); ++i) {
            EXPECT_NEAR(got[qsizetype(i)].x(), c.expected[i].x(), 1e-9) << i;
            EXPECT_NEAR(got[qsizetype(i)].y(), c.expected[i].y(), 1e-6) << i;
        }
    }
    // Without a span the straight line cannot be drawn.
    w.reread("CAL_SPAN", w.configurator->state.profile().calibration[0].span, "0");
    // Leaving the tab and coming back makes the chart draw again with the span that was just read.
    pager->setCurrentIndex(0);
    pager->setCurrentIndex(2);
    EXPECT_TRUE(points_of(w.get("Chart2"), "Serie_cal").isEmpty());
    // Holds for all the cases together: text set without leaving a field is drawn but not sent.
    EXPECT_EQ(w.writes(), 0);
}

TEST(CalibrationPage, OfflineThePagerIsGreyOnlyWithoutBothFactoryCounts)
{
    struct Case {
        const char* name;
        QStringList settings;
        bool usable;
    };
    // The empty list keeps the simulator's own factory counts. One of the two is enough for the
    // pager to stay usable, and only the case with both at 0 greys it.
    const Case cases[] = {
        {"both counts", {}, true},
        {"only the full-scale count", {"CFG_PUNTIZERO 0"}, true},
        {"only the zero count", {"CFG_PUNTIFS 0"}, true},
        {"neither", {"CFG_PUNTIZERO 0", "CFG_PUNTIFS 0"}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Window w(Build::A, "KRV", 1, 6, c.settings);
        ASSERT_TRUE(w.begin());
        w.go_offline(true);
        auto* pager = w.get<QTabWidget>("Tab_Cal");
        EXPECT_EQ(pager->isEnabled(), c.usable);
        // 15780518 is blue-grey A6CAF0 in RGB.
        EXPECT_EQ(pager->styleSheet().contains("#a6caf0"), c.usable) << pager->styleSheet().toStdString();
        // Exactly one of the two colours may be in the style sheet, so both are checked in each
        // case.
        EXPECT_EQ(pager->styleSheet().contains("#808080"), !c.usable) << pager->styleSheet().toStdString();
    }
}

TEST(CalibrationLog, ReadAtStartAndAgainAfterALanguageChange)
{
    // Built before the log is written, because the file goes into this window's own folder, and
    // started after it, because the log is read at the start.
    Window w(Build::A, "KRV", 1, 6, kScale);
    {
        // The file closes at the end of this block, so its content is on disk before the program
        // reads it.
        QFile f(w.folder.file("Cal_log.txt"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("41\r\nTuesday 24/12/2024 13:05\r\n");
    }
    ASSERT_TRUE(w.begin());
    EXPECT_EQ(w.label("lbnumcalib"), "41");
    EXPECT_EQ(w.label("lbdatecalib"), "Tuesday 24/12/2024 13:05");
    // The Italian file has a caption of its own for the date: the file wins.
    QAction* italian = nullptr;
    for (QAction* a : w.configurator->form->language_actions())
        if (a->text() == "Italiano")
            italian = a;
    ASSERT_TRUE(italian);
    // A language change sets the captions anew, which would replace the count and the date if the
    // log were not read again afterwards.
    w.configurator->form->langClick(italian);
    EXPECT_EQ(w.label("lbnumcalib"), "41");
    EXPECT_EQ(w.label("lbdatecalib"), "Tuesday 24/12/2024 13:05");

    // The next calibration counts on from the file.
    ASSERT_TRUE(w.load(0));
    w.click("bt_zero");
    ASSERT_TRUE(w.load(5000));
    w.get<QLineEdit>("Epeso1")->setText("5000");
    w.click("bt_acquire1");
    // 41 from the file plus this calibration. Without a log the count starts from the form's 12,
    // as in the wizard test.
    EXPECT_EQ(w.label("lbnumcalib"), "42");
    QFile f(w.folder.file("Cal_log.txt"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_TRUE(f.readAll().startsWith("42\r\n"));
}

TEST(FiltersPage, ChartPlotsAgainstTheTimeOfDayAndAClickEmptiesIt)
{
    Window w(Build::A, "KRV", 1, 6, kScale);
    ASSERT_TRUE(w.begin());
    ASSERT_TRUE(w.load(2000));
    auto* chart = qobject_cast<QChartView*>(w.get("Chart3"));
    ASSERT_TRUE(chart);
    // value(0) gives null when there is no horizontal axis, and the cast gives null for another
    // kind of axis, so the check below covers both.
    auto* axis = qobject_cast<QDateTimeAxis*>(chart->chart()->axes(Qt::Horizontal).value(0));
    ASSERT_TRUE(axis);
    EXPECT_EQ(axis->format(), "hh:mm:ss");
    // The graph starts once the first point gives its factor (typed, not written).
    w.get<QLineEdit>("e_sig1")->setText("1.0000");
    w.get<QLineEdit>("Epeso1a")->setText("5000");
    // More than three points shows that polls keep adding to the series.
    ASSERT_TRUE(wait_until([&] { return points_of(chart, "Serie2B").size() > 3; }, 10000));
    const double now = double(QDateTime::currentMSecsSinceEpoch());
    const QPointF last = points_of(chart, "Serie2B").last();
    // The time axis counts milliseconds since the epoch, so the newest point may be up to 5
    // seconds from now.
    EXPECT_NEAR(last.x(), now, 5000);
    EXPECT_GT(points_of(chart, "Serie2A").size(), 0);

    // The technician clicks into the chart on the shown page.
    w.configurator->form->AbilPannel(2);
    w.configurator->form->show();
    // The plot area is empty until the chart has been laid out, and the click position is its
    // centre, so the wait has to come first.
    ASSERT_TRUE(wait_until([&] { return chart->isVisible() && !chart->chart()->plotArea().isEmpty(); }, 10000));
    const QPointF at = chart->chart()->plotArea().center();
    QMouseEvent press(QEvent::MouseButtonPress, at, chart->viewport()->mapToGlobal(at), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    // A chart view is a scroll area, which gets its mouse events through the viewport, so the
    // press is sent there.
    QCoreApplication::sendEvent(chart->viewport(), &press);
    for (const char* s : {"Serie2A", "Serie2B", "Serie3A", "Serie3B"})
        EXPECT_TRUE(points_of(chart, s).isEmpty()) << s;
    // And fills again from the next polls.
    EXPECT_TRUE(wait_until([&] { return points_of(chart, "Serie2B").size() > 3; }, 10000));
    EXPECT_EQ(w.writes(), 0);
}

TEST(FiltersPage, TwoChannelModelOfBuildBPlotsTheSumOfBothChannels)
{
    Window w(Build::B, "RBQ", 6, 8,
             kScaleB + QStringList {"CAL_DECIMAL2 0", "CAL_VALDIV2 1", "CAL_CAPAC2 10000", "CAL_SENSIT2 20000"});
    ASSERT_TRUE(w.begin());
    // Only cell 1 is set up by the common start; the sum needs a known signal from both.
    w.sim->control("cell 2 10000 2");
    ASSERT_TRUE(w.load(1000, 0));
    ASSERT_TRUE(w.load(2000, 1));
    auto* chart = w.get("Chart3");
    for (const char* n : {"e_sig1A", "e_sig1B"})
        w.get<QLineEdit>(n)->setText("1.0000");
    // A first point of 5000 at 1 mV/V on each channel gives both the factor without which nothing
    // is plotted.
    for (const char* n : {"Epeso1a_A", "Epeso1a_B"})
        w.get<QLineEdit>(n)->setText("5000");
    ASSERT_TRUE(wait_until([&] { return points_of(chart, "Serie2B").size() > 3; }, 10000));
    const QLocale c = QLocale::c();
    // The sum is built from what each channel shows: its counts above its zero, divided by 5000.
    // If both zeros are 8388608, loads of 1000 and 2000 give about 42.93 + 85.85 = 128.78.
    double expected = 0;
    for (int ch = 0; ch < 2; ++ch) {
        // Read with the C locale, so the result does not depend on the decimal sign of the machine
        // running the test.
        const double zero = c.toDouble(w.text(ch == 0 ? "EzeroA" : "EzeroB"));
        expected += (double(*w.live().points[std::size_t(ch)]) - zero) / 5000.0;
    }
    // Noise is off, so the filtered and the unfiltered sum must agree with the same value; 0.01 is
    // 50 counts here.
    EXPECT_NEAR(points_of(chart, "Serie2B").last().y(), expected, 0.01);
    EXPECT_NEAR(points_of(chart, "Serie2A").last().y(), expected, 0.01);
    EXPECT_NEAR(points_of(chart, "Serie2B").last().x(), double(QDateTime::currentMSecsSinceEpoch()), 5000);
    // One pair for the sum: channel 2's own pair stays empty.
    EXPECT_TRUE(points_of(chart, "Serie3A").isEmpty());
    EXPECT_TRUE(points_of(chart, "Serie3B").isEmpty());
    // A second point on either channel makes the sum's point-2 signal not 0:
    // the filtered series runs dry while the unfiltered one goes on.
    w.get<QLineEdit>("e_sig2B")->setText("0.5000");
    EXPECT_TRUE(wait_until([&] { return points_of(chart, "Serie2A").isEmpty(); }, 10000));
    // The unfiltered series has to go on, which shows that the filtered one emptied by itself and
    // the chart was not cleared as a whole.
    EXPECT_GT(points_of(chart, "Serie2B").size(), 3);
    EXPECT_EQ(w.writes(), 0);
}

TEST(FiltersPage, AFactorNoTableKnowsSelectsNothingAndKeepsTheFields)
{
    // The average and the oscillation time get values of their own, so it would show if the
    // unknown factor replaced them.
    Window w(Build::A, "KRV", 1, 6, {"FLT_FACTOR 12", "FLT_NUMOLSDATA 7", "FLT_TIMEOSCILL 100"});
    ASSERT_TRUE(w.begin());
    w.drain();
    // -1 is what a combo box reports when nothing is selected.
    EXPECT_EQ(w.get<QComboBox>("CbFilter")->currentIndex(), -1);
    EXPECT_EQ(w.text("Eaverage"), "7");
    EXPECT_EQ(w.text("EtOscill"), "100");
    EXPECT_TRUE(w.log().contains("Errore: Parametro FLT_FACTOR (")) << w.log().toStdString();
    EXPECT_EQ(w.writes(), 0);
}

TEST(FiltersPage, OfflineBuildsBAndCRefuseAFilterAndPutTheBoxBack)
{
    struct Case {
        Build build;
        const char* family;
        int program, release;
    };
    // These two refuse a filter offline with the same text as for an unstable weight, although the
    // load was stable before the connection was cut.
    for (const Case& c : {Case {Build::B, "RBQ", 3, 10}, Case {Build::C, "HZL", 1, 6}}) {
        SCOPED_TRACE(c.family);
        Window w(c.build, c.family, c.program, c.release, {"FLT_FACTOR 2"});
        ASSERT_TRUE(w.begin());
        ASSERT_TRUE(w.load(0));
        w.drain();
        // The starting point must be certain, because the end of the test expects the box to
        // return to this index after 5 was chosen.
        ASSERT_EQ(w.get<QComboBox>("CbFilter")->currentIndex(), 2);
        const int writes = w.writes();
        w.go_offline(true);
        BoxAnswerer boxes;
        w.get<QComboBox>("CbFilter")->setCurrentIndex(5);
        ASSERT_TRUE(wait_until([&] { return !boxes.texts.isEmpty(); }, 10000));
        EXPECT_EQ(boxes.texts.first(), "Weight is not stable!");
        // No read can go out: the stored filter is put back at once.
        EXPECT_TRUE(wait_until([&] { return w.get<QComboBox>("CbFilter")->currentIndex() == 2; }, 10000));
        // Neither the choice nor putting the box back may write, and the instrument keeps its
        // factor of 2.
        EXPECT_EQ(w.writes(), writes);
        EXPECT_EQ(w.value("FLT_FACTOR"), "2");
    }
}

} // namespace
} // namespace qv
