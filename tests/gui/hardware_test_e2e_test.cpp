// The hardware test page of each build against the simulated instrument:
// the masks its output controls send, the release owed when the page is
// left or the program ends, the analog level, the test buttons that vouch
// for nothing, and the keyboard group of each model.

#include "gui/answer_modes.h"
#include "gui/pages_window.h"

#include "shell/window/main_window.h"
#include "weighing/output_test.h"

#include <QBarSeries>
#include <QBarSet>
#include <QSet>
#include <algorithm>
#include <QChartView>
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QSlider>
#include <QValueAxis>
#include <gtest/gtest.h>

namespace qv {
namespace {

using test::BoxAnswerer;
using test::wait_until;
using Commands = std::vector<std::pair<int, quint32>>;

// A window on the hardware test page, with access to what the instrument received. A command is a
// pair of code and value: 8 carries the mask of the forced outputs, and 9 with 0 releases them.
class TestPage : public test::PagesWindow {
public:
    TestPage(Build build, const char* family, int program, int release,
             sim::rtu::AnswerMode answers = sim::rtu::AnswerMode::Echo)
        : PagesWindow(build, family, program, release, {}, {}, answers)
    {
    }
    // Returns false when start-up fails, so the caller's assertion ends the test before a page is
    // used.
    bool open()
    {
        if (!start())
            return false;
        configurator->form->AbilPannel(11);
        return true;
    }
    Commands commands()
    {
        return sim->with([](sim::Instrument& in) { return in.commands(); });
    }
    int outputs()
    {
        return sim->with([](sim::Instrument& in) { return in.outputs(); });
    }
    // The commands sent from here on.
    Commands since(std::size_t from)
    {
        // A start beyond the end is cut back to the end and gives an empty list.
        Commands all = commands();
        return Commands(all.begin() + std::ptrdiff_t(std::min(from, all.size())), all.end());
    }
    // A control that does not exist counts as dark, so a test that expects a dark lamp has to
    // check first that the lamp is there.
    bool lit(const QString& name) const { return get(name) && get(name)->property("lit").toBool(); }
    // Two polls answered since now: what was sent before has been reported.
    bool two_polls()
    {
        // One poll may already be under way when the serial is read, and its answer can be older
        // than the last command. From serial 41 the wait therefore goes on to 43.
        Link& link = configurator->data->link();
        const quint64 at = link.poll_serial();
        return wait_until([&] { return link.poll_serial() >= at + 2; }, 15000);
    }
    // Sends the release without a press, straight to the control, and returns once it is handled.
    // A missing control ends this helper alone, not the test that called it.
    void release_mouse_on(const char* name)
    {
        QWidget* target = get(name);
        ASSERT_TRUE(target) << name;
        QMouseEvent up(QEvent::MouseButtonRelease, QPointF(3, 3), target->mapToGlobal(QPointF(3, 3)), Qt::LeftButton,
                       Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(target, &up);
    }
};

class HardwareTestAnswers : public testing::TestWithParam<sim::rtu::AnswerMode> {};

TEST_P(HardwareTestAnswers, SwitchesSendTheirMaskTwicePerClick)
{
    TestPage w(Build::A, "KRV", 1, 12, GetParam());
    ASSERT_TRUE(w.open());
    auto* s1 = w.get<QCheckBox>("SLOut1");
    auto* s2 = w.get<QCheckBox>("SLOut2");
    ASSERT_TRUE(s1 && s2);
    const std::size_t from = w.commands().size();
    s1->click();
    ASSERT_TRUE(wait_until([&] { return w.outputs() == 1; }, 10000));
    ASSERT_TRUE(w.two_polls());
    EXPECT_TRUE(s1->isChecked()); // the instrument's report keeps it on
    s2->click();
    // Output n is bit n - 1 of the mask, so outputs 1 and 2 together give 1 + 2 = 3.
    ASSERT_TRUE(wait_until([&] { return w.outputs() == 3; }, 10000));
    s1->click(); // at once, before any poll: output 2 stays on
    ASSERT_TRUE(wait_until([&] { return w.since(from).size() == 6; }, 10000));
    // Each mask describes all outputs, not just the one clicked: 1, then 1 + 2 = 3, then 3 - 1 =
    // 2. Three clicks sent twice make the six commands awaited above.
    EXPECT_EQ(w.since(from), Commands({{8, 1}, {8, 1}, {8, 3}, {8, 3}, {8, 2}, {8, 2}}));
    ASSERT_TRUE(w.two_polls());
    EXPECT_FALSE(s1->isChecked());
    EXPECT_TRUE(s2->isChecked());
}

INSTANTIATE_TEST_SUITE_P(HardwareTestPage, HardwareTestAnswers, testing::ValuesIn(test::kAnswerModes),
                         test::answer_mode_case);

TEST(HardwareTestPage, LampsAndLabelsToggleTheirOutputAndFollowTheInstrument)
{
    TestPage w(Build::B, "RBQ", 3, 10);
    ASSERT_TRUE(w.open());
    // Checked first because a missing lamp would pass for a dark one below.
    for (int i = 1; i <= 6; ++i) {
        ASSERT_TRUE(w.get(QStringLiteral("LEDO%1").arg(i))) << i;
        ASSERT_TRUE(w.get(QStringLiteral("lb_o%1").arg(i))) << i;
        ASSERT_TRUE(w.get(QStringLiteral("LED%1").arg(i))) << i;
    }
    // The instrument's own outputs light the lamps and send nothing.
    const std::size_t from = w.commands().size();
    // 5 is 1 + 4, which stands for outputs 1 and 3.
    w.sim->control("outputs 5");
    ASSERT_TRUE(wait_until([&] { return w.lit("LEDO1") && w.lit("LEDO3"); }, 10000));
    EXPECT_FALSE(w.lit("LEDO2"));
    EXPECT_TRUE(w.since(from).empty());

    w.release_mouse_on("LEDO3");
    ASSERT_TRUE(wait_until([&] { return !w.lit("LEDO3"); }, 10000));
    w.release_mouse_on("lb_o2");
    ASSERT_TRUE(wait_until([&] { return w.lit("LEDO2"); }, 10000));
    // The masks start from the 5 the instrument reported, not from zero: 5 without output 3 is 1,
    // and 1 with output 2 is 3. Here a click sends its mask once, unlike the switches of build A.
    EXPECT_EQ(w.since(from), Commands({{8, 1}, {8, 3}}));
    EXPECT_EQ(w.outputs(), 3);
}

TEST(HardwareTestPage, LeavingThePageReleasesForcedOutputsOnce)
{
    TestPage w(Build::C, "HZL", 1, 6);
    ASSERT_TRUE(w.open());
    TForm1& form = *w.configurator->form;
    const std::size_t from = w.commands().size();
    // Nothing forced: leaving sends nothing.
    form.AbilPannel(0);
    form.AbilPannel(11);
    w.release_mouse_on("LEDO4");
    ASSERT_TRUE(wait_until([&] { return w.outputs() == 8; }, 10000));
    // Left, opened and left again: the first leaving pays the release, so the second has nothing
    // to send.
    form.AbilPannel(0);
    form.AbilPannel(11);
    form.AbilPannel(0);
    ASSERT_TRUE(wait_until([&] { return w.outputs() == 0; }, 10000));
    // Gives a surplus release time to arrive before the commands are compared.
    w.settle();
    EXPECT_EQ(w.since(from), Commands({{8, 8}, {9, 0}}));
}

TEST(HardwareTestPage, AnalogLevelIsSentAndEndedWithThePage)
{
    TestPage w(Build::A, "KRV", 1, 12);
    ASSERT_TRUE(w.open());
    auto* track = w.get<QSlider>("TBAnalogtest");
    ASSERT_TRUE(track);
    const std::size_t from = w.commands().size();
    track->setValue(38); // between ticks: snaps to 40
    EXPECT_EQ(track->value(), 40);
    w.configurator->form->AbilPannel(0);
    ASSERT_TRUE(wait_until([&] { return w.since(from).size() == 2; }, 10000));
    // The 38 never goes out, just the 40 it snapped to. Leaving the page then ends the level with
    // command 0.
    EXPECT_EQ(w.since(from), Commands({{6, 40}, {0, 0}}));
}

TEST(HardwareTestPage, ForcedOutputsAreReleasedWhenTheProgramEnds)
{
    struct Case {
        const char* name;
        bool user_close;    // "Exit" answered YES, else the unattended end (SIGTERM)
        const char* faults; // the forcing command's answer lost: it is repeated as the end begins
    };
    for (const Case& c : {Case {"exit", true, ""}, Case {"terminated", false, ""},
                          Case {"exit while the force is repeated", true, "drop:command=8:1"}}) {
        SCOPED_TRACE(c.name);
        TestPage w(Build::C, "HZL", 1, 6);
        ASSERT_TRUE(w.open());
        if (*c.faults)
            w.sim->add_faults(*sim::parse_faults(c.faults, nullptr));
        w.release_mouse_on("LEDO2");
        // In the third case the instrument has obeyed although its answer is lost, so the program
        // ends while the command is still being repeated. A repeat that came after the release
        // would force the output again.
        ASSERT_TRUE(wait_until([&] { return w.outputs() == 2; }, 10000));
        if (c.user_close) {
            // Has to exist before close(), which asks its question and waits for the answer.
            BoxAnswerer boxes({"btSI"});
            w.configurator->form->close();
            EXPECT_EQ(boxes.texts, QStringList {"Are you sure?"});
        } else {
            w.configurator->finish();
        }
        EXPECT_TRUE(w.configurator->form->shutdown_done());
        // Read without a wait: both ways of ending must have delivered the release by the time
        // they return.
        EXPECT_EQ(w.outputs(), 0);
        ASSERT_FALSE(w.commands().empty());
        // The last command is compared and not the whole list, since the number of repeats before
        // it differs between the cases.
        EXPECT_EQ(w.commands().back(), std::make_pair(9, 0u));
    }
}

TEST(HardwareTestPage, TestButtonsSendNothingAndVouchForNothing)
{
    TestPage w(Build::B, "RBQ", 3, 10);
    ASSERT_TRUE(w.open());
    const int writes = w.writes();
    BoxAnswerer boxes({"btOK", "btOK", "btOK"});
    for (const char* name : {"BtRS232", "BTRS485", "btmemory"})
        w.get<QPushButton>(name)->click();
    // One text for each button, in the order of the clicks, and none of them claims a result.
    EXPECT_EQ(boxes.texts, QStringList({"RS232: not verified", "RS485: not verified", "Memory: not verified"}));
    EXPECT_EQ(w.writes(), writes);
    EXPECT_EQ(w.get<QGroupBox>("GBautotest")->title(), "Hardware Test");
}

TEST(HardwareTestPage, KeyboardGroupByModel)
{
    struct Case {
        Build build;
        const char* family;
        int program, release;
        bool key_group;  // page 11's keyboard group shown
        bool lock_box;   // page 7's first key-lock box shown
        bool bars;       // a key chart of bars
    };
    const Case cases[] = {
        {Build::A, "KRV", 1, 12, true, true, true},
        {Build::A, "410", 5, 10, false, true, true},
        {Build::C, "HZL", 1, 6, false, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.family);
        TestPage w(c.build, c.family, c.program, c.release);
        ASSERT_TRUE(w.sim);
        w.sim->control("keys 10 200 30 400");
        ASSERT_TRUE(w.open());
        QWidget* functions = w.configurator->form->page(7);
        QWidget* test_page = w.configurator->form->page(11);
        QWidget* key = w.get("GBkey");
        EXPECT_EQ(key && key->isVisibleTo(test_page), c.key_group);
        // For the 410 the group sits on the page but is hidden, while for the HZL it is not a
        // child of the page at all.
        EXPECT_EQ(key && key->parentWidget() == test_page, c.bars);
        auto* lock = w.get("Cblockt1");
        ASSERT_TRUE(lock);
        // Page 11 is the open one, so plain visibility would be false for a control of page 7.
        // This asks whether it would show if its page did.
        EXPECT_EQ(lock->isVisibleTo(functions), c.lock_box);
        auto* chart = w.get<QChartView>("Chart4");
        EXPECT_EQ(chart != nullptr, c.bars);
        if (!c.bars || !c.key_group)
            continue;
        QList<QBarSet*> sets;
        for (auto* s : chart->chart()->series())
            if (auto* b = qobject_cast<QBarSeries*>(s); b && s->objectName() == "Series1")
                sets = b->barSets();
        // A bar per key, each in its own colour.
        ASSERT_EQ(sets.size(), 4);
        // The bars have no value until key readings have arrived, so their count is awaited.
        ASSERT_TRUE(wait_until([&] { return std::all_of(sets.begin(), sets.end(), [](QBarSet* b) { return b->count() == 1; }); }, 10000));
        QSet<QRgb> colours;
        for (QBarSet* b : sets)
            colours.insert(b->color().rgb());
        // The set drops equal colours, so four entries mean four different ones.
        EXPECT_EQ(colours.size(), 4);
        auto* axis = qobject_cast<QValueAxis*>(chart->chart()->axes(Qt::Vertical).value(0));
        ASSERT_TRUE(axis);
        // The scale stays at 250 although one key was set to 400.
        EXPECT_EQ(axis->max(), 250);
    }
}

} // namespace
} // namespace qv

namespace qv {
namespace {

TEST(NetworkSend, AddressesGoWhenLeftAndSendOnlyCommandsTheRestart)
{
    struct Case {
        Build build;
        const char* family;
        int program, release;
        int send_code;
    };
    // The two builds use different codes for the restart, 163 and 162.
    for (const Case& c : {Case {Build::A, "626", 1, 6, 163}, Case {Build::C, "HZL", 1, 6, 162}}) {
        SCOPED_TRACE(c.family);
        TestPage w(c.build, c.family, c.program, c.release);
        ASSERT_TRUE(w.start());
        TForm1& form = *w.configurator->form;
        form.AbilPannel(5);
        const int before = w.writes();
        w.leave("MEIP", "10.1.2.3");
        ASSERT_TRUE(wait_until([&] { return w.writes() > before; }, 10000));
        // Lets the writes of the address finish, so the count taken next is a firm base for the
        // click.
        w.settle();
        const int after_ip = w.writes();
        w.get<QPushButton>("btsend04")->click();
        // Checked right after the click, before any answer is awaited: sending must not leave the
        // window or the button disabled.
        EXPECT_TRUE(form.isEnabled());
        EXPECT_TRUE(w.get<QPushButton>("btsend04")->isEnabled());
        ASSERT_TRUE(wait_until([&] {
            return w.sim->with([](sim::Instrument& in) { return in.last_config_command(); }) == c.send_code;
        }, 10000));
        w.settle();
        EXPECT_EQ(w.writes(), after_ip); // the click sent no address again

        // With the instrument silent the window still comes back.
        w.sim->control("fault silence=3000");
        w.get<QPushButton>("btsend04")->click();
        EXPECT_TRUE(form.isEnabled());
        EXPECT_TRUE(w.get<QPushButton>("btsend04")->isEnabled());
    }
}

} // namespace
} // namespace qv
