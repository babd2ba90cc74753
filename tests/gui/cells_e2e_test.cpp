// Build C's cells on the window against the simulated HZL instrument: each
// cell's reading in the three views, the number of cells typed and as the
// instrument holds it, and the balancing window over the live instrument.

#include "gui/answer_modes.h"
#include "gui/pages_window.h"

#include "shell/dialogs/balancing_window.h"
#include "shell/window/main_window.h"
#include "shell/pages/c/pages_c.h"

#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <algorithm>
#include <gtest/gtest.h>

namespace qv {
namespace {

using test::BoxAnswerer;
using test::wait_until;

// Four cells of a 1000.0 platform at 2 mV/V, one decimal, full scale 100.0.
const QStringList kCells = {"CAL_CAPAC 10000", "CAL_SENSIT1 20000", "CAL_SENSIT2 20000", "CAL_SENSIT3 20000",
                            "CAL_SENSIT4 20000", "CAL_DECIMAL 1",     "CAL_VALDIV 1",      "CAL_NCELLS 4",
                            "PAR_FULLSCALE 1000", "PAR_UNIT 0",       "CFG_NCELLS 0"};

// Window on a four-cell instrument, one per test. The `extra` settings are appended after kCells,
// so a test can name a parameter a second time, as the eight-cell test does with CAL_NCELLS. A
// test must assert start() before it uses the configurator.
class CellsWindow : public test::PagesWindow {
public:
    explicit CellsWindow(const QStringList& extra = {}, sim::rtu::AnswerMode answers = sim::rtu::AnswerMode::Echo)
        : PagesWindow(Build::C, "HZL", 1, 6, kCells + extra, {}, answers)
    {
        // The tests compare displayed weights as exact text, so the noise goes off before start().
        // With no simulator there is nothing to command and the constructor only skips this step.
        if (sim)
            sim->control("noise 0");
    }
    // The pointer is followed without a check, so call this only after start() has succeeded, as
    // the tests here do.
    ParameterPagesC& pages() { return *configurator->data->pages_c(); }
    QString label(const QString& name) const { return get<QLabel>(name)->text(); }
    // Polls after the last change that report the weight stable.
    bool stable()
    {
        Link& link = configurator->data->link();
        // The serial is noted after the load has been changed. One further poll may already have
        // been under way with the old weight, so it does not count: from 40, poll 41 is passed
        // over and 42 is the first accepted. The status must also be present and have its
        // stability bit (mask 2) set.
        const quint64 at = link.poll_serial();
        return wait_until([&] {
            const auto& s = configurator->form->live_data().status[0];
            return link.poll_serial() > at + 1 && s && (*s & 2);
        }, 10000);
    }
    // Puts the sample on one cell and zero on the other seven, so nothing is left over from an
    // earlier turn. Cell 0 matches no cell and therefore unloads the whole platform. The result is
    // that of stable(), so assert it before acting on the weight.
    bool sample_on(int cell, int digits = 1000)
    {
        for (int c = 1; c <= 8; ++c)
            sim->control(QStringLiteral("cellload %1 %2").arg(c).arg(c == cell ? digits : 0));
        return stable();
    }
    // Arguments of every command with this number that the simulator has recorded, oldest first.
    // Commands whose answer was dropped are counted too, which is how the balancing test sees a
    // retry.
    std::vector<quint32> commands(int number)
    {
        std::vector<quint32> out;
        for (const auto& [cmd, arg] : sim->with([](sim::Instrument& in) { return in.commands(); }))
            if (cmd == number)
                out.push_back(arg);
        return out;
    }
    // A running total: take it before an action and compare afterwards to see whether the action
    // caused a read.
    int reads() { return sim->with([](sim::Instrument& in) { return in.requests_seen(sim::RequestKind::Read); }); }
    // Waits for "Start" to become enabled, then clicks it. The result is null if the button stays
    // disabled for 15 seconds. The window is destroyed once closed, so a caller that outlives the
    // closing must watch it through a QPointer.
    TForm_balancing* open_balancing()
    {
        auto* start = get<QPushButton>("BtStart");
        if (!wait_until([&] { return start->isEnabled(); }, 15000))
            return nullptr;
        start->click();
        return pages().balancing_window();
    }
};

TEST(CellsView, EachCellInEveryViewOnTheHomePageAndTheInformationPanel)
{
    CellsWindow w;
    ASSERT_TRUE(w.start());
    // 400 at one decimal is 40.0, shared equally by four cells: 10.0 each, or 25.0 %. Against a
    // capacity of 1000.0 at 2 mV/V, 10.0 gives 0.0200 mV/V.
    w.sim->control("load 400");
    ASSERT_TRUE(wait_until([&] { return w.label("LbCell1") == "C1: 10.0 kg"; }, 10000)) << w.label("LbCell1").toStdString();
    // Labels exist for eight cells, but only the four that CAL_NCELLS names may show, in both
    // places.
    for (int c = 1; c <= 8; ++c) {
        EXPECT_EQ(w.shown(QStringLiteral("LbCell%1").arg(c).toLatin1()), c <= 4) << c;
        EXPECT_EQ(w.shown(QStringLiteral("Lb_Hcell%1").arg(c).toLatin1()), c <= 4) << c;
    }
    EXPECT_EQ(w.get("LbCell1")->parentWidget(), w.get("Pan_infoB"));

    struct Case {
        const char* what;
        std::function<void()> act;
        const char* first;
    };
    // Each click moves on to the next view, so the cases below depend on their order: weights to
    // shares, to signals, and back to weights. The unit can be checked only in that last view.
    auto view = [&] { w.get<QPushButton>("Bt_ViewCells")->click(); };
    const std::vector<Case> cases = {
        {"shares", view, "C1: 25.0 %"},
        {"signals", view, "C1: 0.0200 mV/V"},
        {"weights again", view, "C1: 10.0 kg"},
        {"pounds", [&] { w.get<QComboBox>("cb_Unit")->setCurrentIndex(3); }, "C1: 10.0 lb"},
    };
    for (const Case& c : cases) {
        c.act();
        ASSERT_TRUE(wait_until([&] { return w.label("LbCell1") == c.first; }, 10000))
            << c.what << ": " << w.label("LbCell1").toStdString();
        for (int i = 1; i <= 4; ++i)
            EXPECT_EQ(w.label(QStringLiteral("Lb_Hcell%1").arg(i)), w.label(QStringLiteral("LbCell%1").arg(i))) << c.what;
    }
    // The unit chosen reaches the instrument as the index in the list. Only the unit's name
    // changed on the labels; the figure stayed 10.0.
    EXPECT_EQ(w.value("PAR_UNIT"), "3");

    // The whole input from the cells; the selected cell's own count.
    EXPECT_EQ(w.label("lbsignal1"), "0.0200");
    EXPECT_EQ(w.label("esignal"), "0.0200");
    EXPECT_EQ(w.label("lbSupply"), "2.4 V");
    EXPECT_EQ(w.label("esupply"), "2.4 V");
    // Counts are compared with the simulator or with another label, not with a figure written
    // here.
    EXPECT_EQ(w.label("lbpunti"), w.value("WGT_PUNTI1"));
    EXPECT_EQ(w.label("lbsegnale"), "0.0200");
    EXPECT_EQ(w.label("Epunti"), w.label("lbpoints"));
}

TEST(CellsView, EightCellsInTheSetupPanelLieBesideItsTextsAndLeds)
{
    // kCells gives a sensitivity for cells 1 to 4 only, so the other four come with the higher
    // cell count.
    CellsWindow w({"CAL_NCELLS 8", "CAL_SENSIT5 20000", "CAL_SENSIT6 20000", "CAL_SENSIT7 20000", "CAL_SENSIT8 20000"});
    ASSERT_TRUE(w.start());
    TForm1& form = *w.configurator->form;
    form.form_style(1);
    form.AbilPannel(1);
    ASSERT_TRUE(wait_until([&] { return w.shown("LbCell8") && w.label("LbCell8").startsWith("C8: "); }, 10000));
    QWidget* panel = w.get("Pan_infoB");
    ASSERT_TRUE(panel->isVisible());
    // Every text and lamp the panel shows, where it is drawn.
    std::vector<std::pair<QString, QRect>> shown;
    // Empty labels draw nothing and are left out, except lamps, which count without text.
    // geometry() is in the parent's coordinates, so these rectangles compare with each other and
    // with the panel's own only for labels placed directly in the panel.
    for (QLabel* l : panel->findChildren<QLabel*>())
        if (l->isVisible() && (!l->text().isEmpty() || l->objectName().startsWith("Led_")))
            shown.emplace_back(l->objectName().isEmpty() ? l->text() : l->objectName(), l->geometry());
    // Without these two loops a cell or lamp that was not shown would drop out of the list and the
    // overlap check would pass without it.
    for (int c = 1; c <= 8; ++c)
        EXPECT_TRUE(std::any_of(shown.begin(), shown.end(), [c](const auto& s) { return s.first == QStringLiteral("LbCell%1").arg(c); })) << c;
    for (const char* led : {"Led_in1B", "Led_out4B"})
        EXPECT_TRUE(std::any_of(shown.begin(), shown.end(), [led](const auto& s) { return s.first == led; })) << led;
    for (std::size_t i = 0; i < shown.size(); ++i) {
        EXPECT_TRUE(panel->rect().contains(shown[i].second)) << shown[i].first.toStdString();
        for (std::size_t j = i + 1; j < shown.size(); ++j)
            EXPECT_FALSE(shown[i].second.intersects(shown[j].second))
                << shown[i].first.toStdString() << " over " << shown[j].first.toStdString();
    }
}

TEST(CellsView, NumberOfCellsTypedOrHeld)
{
    CellsWindow w;
    ASSERT_TRUE(w.start());
    w.settle();
    // Counted only after settling, so that writes still pending from the start are not blamed on
    // the edit.
    const int before = w.writes();
    // No cells cannot be typed: the number held comes back, nothing goes out.
    {
        BoxAnswerer boxes;
        w.get<QLineEdit>("Lb_NCells")->setText("0");
        EXPECT_EQ(boxes.texts, QStringList {"Invalid number! :0"});
    }
    EXPECT_EQ(w.text("Lb_NCells"), "4");
    EXPECT_EQ(w.pages().numero_celle(), 4);
    w.settle();
    EXPECT_EQ(w.writes(), before);

    // As the instrument holds it: 0 shows, is logged once and leaves no cell to show.
    ASSERT_TRUE(wait_until([&] { return w.shown("LbCell1"); }, 10000));
    const QString error = QStringLiteral("Errore: Parametro CAL_NCELLS (Number of cells out of range)");
    w.reread("CAL_NCELLS", 121, "0");
    EXPECT_EQ(w.text("Lb_NCells"), "0");
    EXPECT_FALSE(w.shown("GBequilib"));
    EXPECT_FALSE(w.get("Bt_ViewCells")->isEnabled());
    w.settle();
    for (int c = 1; c <= 8; ++c)
        EXPECT_FALSE(w.shown(QStringLiteral("LbCell%1").arg(c).toLatin1())) << c;
    // The settling above leaves time for a repeated message, so a count of one shows that later
    // updates do not log it again.
    EXPECT_EQ(int(w.log().count(error)), 1);
    EXPECT_FALSE(w.log().contains("Aggiornamento Pannello varie"));

    // One cell: one reading, no balancing.
    w.reread("CAL_NCELLS", 121, "1");
    EXPECT_FALSE(w.shown("GBequilib"));
    ASSERT_TRUE(wait_until([&] { return w.shown("LbCell1") && !w.shown("LbCell2"); }, 10000));
}

class BalancingAnswers : public testing::TestWithParam<sim::rtu::AnswerMode> {};

// One scenario whose steps build on each other: a start refused, an automatic run through the
// cells, then the factors edited by hand. The manual part expects the 0.8000 that the automatic
// part left for cell 1.
TEST_P(BalancingAnswers, AutomaticTurnsAndManualFactors)
{
    CellsWindow w({}, GetParam());
    ASSERT_TRUE(w.start());
    // Cell 1 reads a quarter too much, and 1 / 1.25 = 0.8.
    w.sim->control("imbalance 1 0.25"); // cell 1 needs a factor of 0.8

    // "NO" to the question closes the window; the span factor is read again.
    TForm_balancing* win = w.open_balancing();
    ASSERT_TRUE(win);
    EXPECT_EQ(win->windowTitle(), "Balancing");
    EXPECT_EQ(win->EpesoCamp->text(), "0.0");
    EXPECT_FALSE(win->bt_send->isEnabled());
    EXPECT_EQ(win->GB_celle_eq->title(), "Cell 1");
    // Becomes null when the window is destroyed; the plain pointer would be left dangling.
    QPointer<TForm_balancing> first = win;
    int reads = w.reads();
    {
        BoxAnswerer boxes({"BtNO"});
        win->Bt_Set->click();
        EXPECT_EQ(boxes.texts, QStringList {"This will eliminate the previous balancing.\nAre you sure to continue?"});
    }
    ASSERT_TRUE(wait_until([&] { return first.isNull(); }, 10000));
    EXPECT_TRUE(wait_until([&] { return w.reads() > reads; }, 10000));
    EXPECT_TRUE(w.commands(14).empty());

    // Made afresh: a sample above the full scale is held to it.
    win = w.open_balancing();
    ASSERT_TRUE(win);
    win->EpesoCamp->setText("150");
    {
        BoxAnswerer boxes({"btSI"});
        win->Bt_Set->click();
    }
    EXPECT_EQ(win->EpesoCamp->text(), "100.0");
    EXPECT_FALSE(win->EpesoCamp->isEnabled());
    EXPECT_FALSE(win->bt_zero->isEnabled());
    EXPECT_TRUE(win->bt_send->isEnabled());
    ASSERT_TRUE(wait_until([&] { return !w.commands(14).empty(); }, 10000));
    // The limited sample, 100.0, goes out without its decimal point as 1000, which is also the
    // default load of sample_on().
    EXPECT_EQ(w.commands(14), std::vector<quint32> {1000});

    // The command lost twice: nothing moves, and the box says why.
    ASSERT_TRUE(w.sample_on(1));
    // Both attempts of a single click are dropped, as the count of two below confirms. That uses
    // up the fault, so the next click gets its answer.
    w.sim->add_faults(*sim::parse_faults("drop:command=15:2", nullptr));
    {
        BoxAnswerer boxes;
        win->bt_send->click();
        EXPECT_EQ(boxes.texts, QStringList {"Cell 1 Not loaded!\nNo answer from the instrument!"});
    }
    EXPECT_EQ(win->GB_celle_eq->title(), "Cell 1");
    EXPECT_TRUE(win->bt_send->isEnabled());
    EXPECT_EQ(w.commands(15).size(), 2u);

    struct Step {
        int loaded;
        const char* box;
        const char* caption;
    };
    // The turns follow on from one another. With the sample on cell 3 during cell 2's turn, cell 2
    // is reported as not loaded and the caption goes on to cell 4. With nothing loaded the turn
    // stays at cell 4, so it can be repeated below.
    for (const Step& s : {Step {1, "Cell 1 loaded!", "Cell 2"}, Step {3, "Cell 2 Not loaded!", "Cell 4"},
                          Step {0, "Balancing error! Restart the procedure!", "Cell 4"}}) {
        ASSERT_TRUE(w.sample_on(s.loaded)) << s.box;
        BoxAnswerer boxes;
        win->bt_send->click();
        EXPECT_EQ(boxes.texts, QStringList {s.box});
        EXPECT_EQ(win->GB_celle_eq->title(), s.caption);
    }
    ASSERT_TRUE(w.sample_on(4));
    {
        BoxAnswerer boxes;
        win->bt_send->click();
        EXPECT_EQ(boxes.texts, QStringList {"Cell 4 loaded!"});
    }
    EXPECT_TRUE(win->bt_send->isHidden());

    // "Manual": the instrument's factors of the four cells.
    win->Tab_Cal->setCurrentIndex(1);
    // Brought to the field's four decimals, so that the texts can be compared.
    const QString factor1 = QString::number(w.value("CELL_FACTOR1").toDouble(), 'f', 4);
    ASSERT_TRUE(wait_until([&] { return win->e_fact[0]->text() == factor1; }, 10000)) << win->e_fact[0]->text().toStdString();
    EXPECT_EQ(factor1, "0.8000");
    // The fields count from zero: e_fact[3] is cell 4, the last one present, and e_fact[4] would
    // be cell 5.
    EXPECT_FALSE(win->e_fact[4]->isVisibleTo(win));
    EXPECT_TRUE(win->e_fact[3]->isVisibleTo(win));
    EXPECT_TRUE(win->Tab_Cal->isEnabled());

    struct Typed {
        const char* typed;
        const char* box;   // empty: none
        const char* shown;
        const char* held;  // the instrument's factor afterwards
    };
    const QString held2 = w.value("CELL_FACTOR2");
    // The refused entry must come first: it is checked against held2, the factor from before the
    // loop, which the accepted entries replace. Its null texts are not read, since a row with a
    // box is compared with the earlier text instead. 0.05 is raised to 0.1, while 6.5535 is taken
    // as typed.
    const Typed typed[] = {
        {"12", "Invalid number! :12", nullptr, nullptr},
        {"0.05", "", "0.1000", "0.1"},
        {"6.5535", "", "6.5535", "6.5535"},
    };
    for (const Typed& t : typed) {
        const int writes = w.writes();
        QLineEdit* field = win->e_fact[1];
        const QString before = field->text();
        BoxAnswerer boxes;
        field->setText(t.typed);
        // QLineEdit does not emit editingFinished on setText(), so the test emits it in place of
        // the Enter key or a loss of focus.
        emit field->editingFinished();
        if (*t.box == 0) {
            EXPECT_TRUE(boxes.texts.isEmpty()) << t.typed;
            EXPECT_EQ(field->text(), t.shown) << t.typed;
            ASSERT_TRUE(wait_until([&] { return w.value("CELL_FACTOR2") == t.held; }, 10000)) << t.typed;
        } else {
            EXPECT_EQ(boxes.texts, QStringList {t.box}) << t.typed;
            EXPECT_EQ(field->text(), before) << t.typed;
            // Gives a wrongly sent write time to arrive before the count is compared.
            w.settle();
            EXPECT_EQ(w.writes(), writes) << t.typed;
            EXPECT_EQ(w.value("CELL_FACTOR2"), held2);
        }
    }
    // The largest factor reads back as it was written.
    w.reread(131);
    EXPECT_DOUBLE_EQ(w.pages().fattore(1), 6.5535);

    // Closed, the window goes; "Start" stays until the instrument goes offline.
    QPointer<TForm_balancing> second = win;
    win->close();
    ASSERT_TRUE(wait_until([&] { return second.isNull(); }, 10000));
    EXPECT_FALSE(w.pages().balancing_window());
    EXPECT_TRUE(w.get("BtStart")->isEnabled());
    // The signal is emitted directly and the simulated link stays up; the button follows within
    // the wait.
    emit w.configurator->form->offlineToggled(true);
    EXPECT_TRUE(wait_until([&] { return !w.get("BtStart")->isEnabled(); }, 10000));
}

// Runs the whole scenario once for each answer mode in kAnswerModes.
INSTANTIATE_TEST_SUITE_P(BalancingWindow, BalancingAnswers, testing::ValuesIn(test::kAnswerModes), test::answer_mode_case);

} // namespace
} // namespace qv
