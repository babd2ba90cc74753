// The calibration and filters pages against the simulated instrument, driven
// by their controls: the dead-weight wizard from zero to the second point,
// the steps it refuses, the theoretical Send (build C's zero under a
// pre-tare), the calibration log, and choosing filters.

#include "gui/pages_window.h"

#include "shell/main_window.h"
#include "shell/pages_c.h"

#include <QComboBox>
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
const QStringList kScaleB = {"CAL_DECIMAL1 0", "CAL_VALDIV1 1", "CAL_CAPAC1 10000", "CAL_SENSIT1 20000"};

struct Window : test::PagesWindow {
    Window(Build b, const char* family, int program, int release, const QStringList& settings)
        : PagesWindow(b, family, program, release, settings)
    {
    }
    bool begin()
    {
        if (!start())
            return false;
        sim->control("noise 0");
        sim->control("cell 1 10000 2");
        return true;
    }
    const LiveData& live() { return configurator->form->live_data(); }
    // The load put on and a stable poll showing it, answered after the last step.
    bool load(int weight)
    {
        sim->control(QStringLiteral("load %1").arg(weight));
        const qint64 expected = 8388608 + qint64(std::llround(weight / 10000.0 * 2146304));
        const quint64 at = configurator->data->link().poll_serial();
        return wait_until(
            [&] {
                const auto& p = live().points[0];
                const auto& s = live().status[0];
                return p && s && std::llabs(*p - expected) <= 2 && (*s & 2) &&
                       configurator->data->link().poll_serial() > at + 1;
            },
            10000);
    }
    // Everything queued before this has been answered.
    void drain() { reread(configurator->state.profile().filter.factor); }
    void click(const char* name) { get<QPushButton>(name)->click(); }
    int commands() { return sim->with([](sim::Instrument& in) { return in.requests_seen(RequestKind::Command); }); }
    QString label(const char* name) { return get<QLabel>(name)->text(); }
};

TEST(CalibrationPage, DeadWeightWizardCalibratesAndFillsTheTable)
{
    struct Case {
        Build build;
        const char* family;
        int program, release;
        QStringList settings;
        const char* x1;
        const char* x2;
    };
    const Case cases[] = {
        {Build::A, "KRV", 1, 6, kScale, "CAL_X_LINEAR1", "CAL_X_LINEAR2"},
        {Build::B, "RBQ", 3, 10, kScaleB, "CAL_X_LINEAR11", "CAL_X_LINEAR12"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.family);
        Window w(c.build, c.family, c.program, c.release, c.settings);
        ASSERT_TRUE(w.begin());
        BoxAnswerer boxes;
        EXPECT_EQ(w.configurator->form->widgets().duplicates(), QStringList {});
        // The wizard starts at point 1 alone.
        EXPECT_TRUE(w.shown("bt_acquire1"));
        EXPECT_FALSE(w.shown("bt_acquire2"));
        EXPECT_FALSE(w.shown("BtReset_cal"));
        EXPECT_TRUE(w.get("Ezero")->isHidden());

        ASSERT_TRUE(w.load(0));
        w.click("bt_zero");
        EXPECT_EQ(w.text("Ezero"), "8388608");
        EXPECT_EQ(w.text("e_sig0"), "0.0000");

        ASSERT_TRUE(w.load(5000));
        w.get<QLineEdit>("Epeso1")->setText("5000");
        w.click("bt_acquire1");
        // The instrument spans on the known weight: the display shows it.
        EXPECT_TRUE(wait_until([&] { return w.label("LbPeso") == "5000"; }, 10000)) << w.label("LbPeso").toStdString();
        EXPECT_FALSE(w.get("bt_acquire1")->isEnabled());
        EXPECT_TRUE(w.shown("bt_acquire2"));
        EXPECT_TRUE(w.shown("BtReset_cal"));
        // The first acquisition counts one calibration from the form's "12".
        EXPECT_EQ(w.label("lbnumcalib"), "13");
        QFile log(w.folder.file("Cal_log.txt"));
        ASSERT_TRUE(log.open(QIODevice::ReadOnly));
        EXPECT_TRUE(log.readAll().startsWith("13\r\n"));

        ASSERT_TRUE(w.load(10000));
        w.get<QLineEdit>("Epeso2")->setText("10000");
        w.click("bt_acquire2");
        EXPECT_EQ(w.text("e_sig1"), "1.0000");
        EXPECT_EQ(w.text("e_sig2"), "2.0000");
        EXPECT_EQ(w.text("Epeso2a"), "10000");
        // The instrument holds the points as converter counts.
        EXPECT_TRUE(wait_until([&] { return w.value(c.x2) == "10534912"; }, 10000)) << w.value(c.x2).toStdString();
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
        pager->setCurrentIndex(2);
        EXPECT_EQ(pager->currentWidget()->objectName(), "Page3");
    }
}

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
        std::function<void()> before;
        const char* weight;
        const char* box;
    };
    const Case cases[] = {
        {"first weight 0", [] {}, "0", "The value is not correct!"},
        {"weight not a number", [] {}, "abc", "The value is not correct!"},
        {"unstable", [&] { w.sim->control("unstable on"); wait_until([&] { return !(*w.live().status[0] & 2); }, 5000); },
         "5000", "Weight is not stable!"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        BoxAnswerer boxes;
        c.before();
        const int commands = w.commands();
        const int writes = w.writes();
        w.get<QLineEdit>("Epeso1")->setText(c.weight);
        w.click("bt_acquire1");
        ASSERT_TRUE(wait_until([&] { return !boxes.texts.isEmpty(); }, 5000));
        EXPECT_EQ(boxes.texts.first(), c.box);
        w.drain();
        EXPECT_EQ(w.commands(), commands);
        EXPECT_EQ(w.writes(), writes);
        EXPECT_TRUE(w.get("bt_acquire1")->isEnabled());
        EXPECT_FALSE(w.shown("bt_acquire2"));
    }
    // Zero refused the same way while the weight moves.
    BoxAnswerer boxes;
    const int commands = w.commands();
    w.click("bt_zero");
    ASSERT_TRUE(wait_until([&] { return !boxes.texts.isEmpty(); }, 5000));
    EXPECT_EQ(boxes.texts.first(), "Weight is not stable!");
    w.drain();
    EXPECT_EQ(w.commands(), commands);
}

TEST(CalibrationPage, SendWritesTheBaseSettingsAndColoursTheButton)
{
    Window w(Build::A, "KRV", 1, 6, kScale);
    ASSERT_TRUE(w.begin());
    BoxAnswerer boxes;
    // A changed field paints Send red; sending makes it orange again.
    w.get<QLineEdit>("Eportata_max")->setText("20000");
    EXPECT_TRUE(w.get("btsend")->styleSheet().contains("255,0,0"));
    w.get<QLineEdit>("efs")->setText("0");
    w.click("btsend");
    EXPECT_TRUE(w.get("btsend")->styleSheet().contains("255,128,0"));
    // A full scale of 0 becomes the capacity.
    EXPECT_EQ(w.text("efs"), "20000");
    EXPECT_TRUE(wait_until([&] { return w.value("ANA_FULLSCALE") == "20000"; }, 10000)) << w.value("ANA_FULLSCALE").toStdString();
    EXPECT_EQ(w.value("CAL_CAPAC"), "20000");
    EXPECT_EQ(w.value("PAR_FULLSCALE"), "20000");
    EXPECT_EQ(w.text("EanaFS"), "20000");

    // Over six digits: the box, nothing sent.
    w.drain();
    const int writes = w.writes();
    w.get<QLineEdit>("Eportata_max")->setText("1000000");
    w.click("btsend");
    ASSERT_TRUE(wait_until([&] { return !boxes.texts.isEmpty(); }, 5000));
    EXPECT_EQ(boxes.texts.first(), "Invalid number! :1000000");
    w.drain();
    EXPECT_EQ(w.writes(), writes);
}

TEST(CalibrationPage, MultiCellSendSetsTheZeroFromThePreTare)
{
    Window w(Build::C, "HZL", 1, 6, {"CAL_DECIMAL 0", "CAL_VALDIV 1", "CAL_NCELLS 4"});
    ASSERT_TRUE(w.start());
    BoxAnswerer boxes;
    w.get<QLineEdit>("Eportata_max")->setText("10000");
    w.get<QLineEdit>("epretare")->setText("100");
    w.click("btsend");
    const qint64 zero = w.configurator->data->pages_c()->mean_adc_zero();
    const qint64 span = w.configurator->data->pages_c()->mean_adc_span();
    EXPECT_EQ(w.text("Ezero"), QString::number(zero + 100 * 4 * span / 10000));
    EXPECT_TRUE(wait_until([&] { return w.value("CAL_PRELOAD") == "100"; }, 10000));
    EXPECT_EQ(w.value("CAL_CAPAC"), "10000");

    // Capacity 0: the zero cannot be derived; what was there stays.
    const QString before = w.text("Ezero");
    w.get<QLineEdit>("Eportata_max")->setText("0");
    w.click("btsend");
    EXPECT_EQ(w.text("Ezero"), before);
    EXPECT_TRUE(wait_until([&] { return w.log().contains("portata o celle a zero"); }, 5000)) << w.log().toStdString();
    // No calibration log in this build.
    EXPECT_FALSE(QFile::exists(w.folder.file("Cal_log.txt")));
}

TEST(FiltersPage, PresetsAreWrittenOnceAndShownGreyed)
{
    struct Case {
        Build build;
        const char* family;
        int program, release;
        int index;
        const char* rate;
        std::array<const char*, 4> values;
    };
    const Case cases[] = {
        {Build::A, "KRV", 1, 6, 1, "250", {"5", "20", "4000", "10"}},
        {Build::A, "KRV", 3, 6, 4, nullptr, {"12", "300", "1500", "84"}},
        {Build::A, "KRV", 3, 6, 7, nullptr, {"31", "800", "1200", "140"}},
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
        ASSERT_TRUE(w.load(0));
        const int writes = w.writes();
        w.get<QComboBox>("CbFilter")->setCurrentIndex(c.index);
        EXPECT_TRUE(wait_until([&] { return w.value("FLT_FACTOR") == QString::number(c.index); }, 10000));
        w.drain();
        EXPECT_EQ(w.writes(), writes + 1);
        if (c.rate)
            EXPECT_EQ(w.combo("CBRate"), c.rate);
        const char* fields[] = {"Eaverage", "EtMotion", "EtOscill", "ErOscill"};
        for (std::size_t i = 0; i < 4; ++i) {
            EXPECT_EQ(w.text(fields[i]), c.values[i]) << fields[i];
            EXPECT_FALSE(w.get(fields[i])->isEnabled());
        }
        EXPECT_FALSE(w.get("CBRate")->isEnabled());
        EXPECT_TRUE(boxes.texts.isEmpty());
    }
}

TEST(FiltersPage, ManualWritesOnlyChangesAndUnstableIsRefused)
{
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
    EXPECT_EQ(w.writes(), writes + 2);
    EXPECT_EQ(w.value("FLT_NUMOLSDATA"), "5");
    EXPECT_EQ(w.value("FLT_OUTRATE"), "3");
    EXPECT_TRUE(w.get("Eaverage")->isEnabled());
    EXPECT_TRUE(w.get("CBRate")->isEnabled());
    // A changed manual field is written as it is left.
    w.leave("Eaverage", "7");
    EXPECT_TRUE(wait_until([&] { return w.value("FLT_NUMOLSDATA") == "7"; }, 10000));

    // Unstable: the box, nothing written, the box shows the instrument's filter again.
    w.sim->control("unstable on");
    ASSERT_TRUE(wait_until([&] { return !(*w.live().status[0] & 2); }, 5000));
    w.drain();
    const int before = w.writes();
    w.get<QComboBox>("CbFilter")->setCurrentIndex(3);
    ASSERT_TRUE(wait_until([&] { return !boxes.texts.isEmpty(); }, 5000));
    EXPECT_EQ(boxes.texts.first(), "Weight is not stable!");
    EXPECT_TRUE(wait_until([&] { return w.get<QComboBox>("CbFilter")->currentIndex() == 0; }, 10000));
    w.drain();
    EXPECT_EQ(w.writes(), before);
    EXPECT_EQ(w.value("FLT_FACTOR"), "0");
}

} // namespace
} // namespace qv
