// The Analogic page's fine adjustment, the Factory page's output regulation
// and test, the input calibration, the reset and the live panel of the setup
// windows, each build against its simulated instrument. What went out is read
// from the instrument's journal.

#include "gui/pages_window.h"

#include "link/link.h"
#include "shell/pages/analog_factory_page.h"
#include "shell/window/main_window.h"

#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QToolButton>
#include <gtest/gtest.h>

// Drives the real window by clicks, keys and slider moves and checks two sides of the outcome: the
// requests the simulated instrument logged, and the widgets' texts, colours and visibility. A test
// builds a FactoryWindow, opens a page, takes a mark in the journal, acts, and compares what was
// logged after the mark, in order. Requests go out asynchronously, so a mark taken before earlier
// traffic has drained would count that traffic too. Spy counts the page's finished signals where a
// test must wait for an operation rather than for a request.
QT_BEGIN_NAMESPACE
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }
// Both printers stand in Qt's namespace because gtest finds PrintTo by argument-dependent lookup;
// inside qv they would not be found for Qt types, and a failed comparison would not show its texts
// this way.
inline void PrintTo(const QStringList& l, std::ostream* os) { *os << '{' << l.join(" | ").toStdString() << '}'; }
QT_END_NAMESPACE

namespace qv {
namespace {

using test::BoxAnswerer;
using test::wait_until;

// One configurator window with its own simulated instrument, which starts with the given settings,
// each a name and a value such as "ANA_RANGE 3". A test makes a new one per build, so faults and
// values set on one instrument do not reach the next case.
class FactoryWindow : public test::PagesWindow {
public:
    FactoryWindow(Build build, const char* family, int program, int release, const QStringList& settings = {})
        : PagesWindow(build, family, program, release, settings)
    {
    }
    // The window style is set before the page is chosen: style 2 for the Factory page, 13, and
    // style 1 for the others. False means the start failed and no page was opened, so callers
    // assert on it before touching a widget.
    bool open(int page)
    {
        if (!start())
            return false;
        configurator->form->form_style(page == 13 ? 2 : 1);
        configurator->form->AbilPannel(page);
        return true;
    }
    // For use after open() has returned true.
    AnalogFactoryPage& factory() { return *configurator->data->analog_page(); }
    // The lambda returns by value, so the list is a snapshot taken inside with(); requests logged
    // later show only in a new call.
    QStringList journal()
    {
        const auto j = sim->with([](sim::Instrument& in) { return in.journal(); });
        return QStringList(j.begin(), j.end());
    }
    // A position in the journal, counted in entries: a request logged after this call has an index
    // equal to or above it.
    qsizetype mark() { return journal().size(); }
    // What went out since `from`, once `n` requests did (or a generous bound passed).
    QStringList sent(qsizetype from, qsizetype n = 0)
    {
        // The result of the wait is ignored on purpose of the comparison that follows: after a
        // timeout the caller gets a short list, which its expectation then shows. More than n
        // entries may come back, since the queue is emptied as well, so an unexpected extra
        // request fails an exact comparison. With n at 0 this wait ends at once and the call only
        // drains the queue, as in sent(mark(), 0).
        wait_until([&] { return journal().size() - from >= n; }, 10000);
        configurator->data->link().wait_queue_empty(15000);
        settle();
        return journal().mid(from);
    }
    // QAbstractButton::click() does nothing on a disabled button, so a control wrongly left
    // disabled shows up as a missing request.
    void click(const char* name) { get<QAbstractButton>(name)->click(); }
    void shift_press(const char* name)
    {
        // Press and release are sent straight to the widget at the same inner point, so the
        // release completes an ordinary click after whatever the Shift press started. The release
        // carries no held button, as Qt reports it for a real mouse.
        QWidget* target = get(name);
        QMouseEvent down(QEvent::MouseButtonPress, QPointF(3, 3), target->mapToGlobal(QPointF(3, 3)), Qt::LeftButton,
                         Qt::LeftButton, Qt::ShiftModifier);
        QCoreApplication::sendEvent(target, &down);
        QMouseEvent up(QEvent::MouseButtonRelease, QPointF(3, 3), target->mapToGlobal(QPointF(3, 3)), Qt::LeftButton,
                       Qt::NoButton, Qt::ShiftModifier);
        QCoreApplication::sendEvent(target, &up);
    }
    void service_key(int key)
    {
        // Control is held with the key, and the event goes to the form itself, so the test does
        // not depend on which widget has the focus.
        QKeyEvent down(QEvent::KeyPress, key, Qt::ControlModifier);
        QCoreApplication::sendEvent(configurator->form.get(), &down);
        QKeyEvent up(QEvent::KeyRelease, key, Qt::ControlModifier);
        QCoreApplication::sendEvent(configurator->form.get(), &up);
    }
    // The whole style sheet is returned, so comparisons with kGreen and kWhite need the exact
    // text, spacing included.
    QString colour(const char* name) { return get(name)->styleSheet(); }
    bool enabled(const char* name) { return get(name)->isEnabled(); }
    // Polls answered after now have shown the instrument's state.
    bool two_polls()
    {
        Link& link = configurator->data->link();
        // One more poll would not be enough: it could have been on its way already when the serial
        // was read. The second one was asked after this call and so reflects what the test did
        // before it.
        const quint64 at = link.poll_serial();
        return wait_until([&] { return link.poll_serial() >= at + 2; }, 15000);
    }
    QString label(const char* name) { return get<QLabel>(name)->text(); }
};

// How often a signal came.
struct Spy {
    template <class Sender, class Signal> Spy(Sender* sender, Signal signal)
    {
        // The functor takes no arguments, so Qt drops whatever the signal carries and signals of
        // different signatures can be counted. The count belongs to the object constructed here; a
        // copy would not follow the signal.
        QObject::connect(sender, signal, sender, [this] { ++n; });
    }
    int count() const { return n; }
    int n = 0;
};

// Counts whole, exact entries, and narrows Qt's size type to int for comparison with plain
// literals.
int count(const QStringList& list, const QString& item)
{
    return int(list.count(item));
}

const QString kGreen = QStringLiteral("background-color: #008000;");
const QString kWhite = QStringLiteral("background-color: #ffffff;");

// ---- the Analogic page ------------------------------------------------------------------

TEST(AnalogicPage, ANewRangeIsWrittenThenBothTrimsAreRead)
{
    FactoryWindow w(Build::A, "KRV", 1, 12, {"CFG_OUTAN 1"});
    ASSERT_TRUE(w.open(6));
    const qsizetype from = w.mark();
    auto* range = w.get<QComboBox>("CBRange");
    range->setCurrentIndex(3);
    // Setting the index from code does not emit activated, which Qt keeps for the user's choice,
    // so the test emits it itself.
    emit range->activated(3);
    EXPECT_EQ(w.sent(from, 3), (QStringList {"write ANA_RANGE 3", "read USR_OFFANA", "read USR_FSANA"}));
}

TEST(AnalogicPage, TheServiceKeyOpensTheTrimsAndExitStoresThem)
{
    struct Case {
        Build build;
        const char* family;
        int program, release;
        const char* offset_code; // USR_OFFANA of the build, to move it behind the page
    };
    for (const Case& c : {Case {Build::A, "KRV", 1, 12, "#172"}, Case {Build::B, "RBQ", 3, 10, "#153"},
                          Case {Build::C, "HZL", 1, 6, "#184"}}) {
        // The offset starts 35 below the largest 16-bit value to reach the upper limit. The small
        // step gives 65501; the large one adds 60, which would be 65561, and must be sent as
        // 65535.
        FactoryWindow w(c.build, c.family, c.program, c.release, {"CFG_OUTAN 1", "USR_OFFANA 65500"});
        ASSERT_TRUE(w.open(6)) << c.family;
        w.service_key(Qt::Key_F8);
        EXPECT_TRUE(w.shown("Gbanacal")) << c.family;
        EXPECT_FALSE(w.enabled("GB_Set")) << c.family;
        EXPECT_FALSE(w.configurator->form->SP1->isEnabled());
        EXPECT_FALSE(w.configurator->form->SP2->isEnabled());
        // The trims were read as the group opened.
        w.settle();

        qsizetype from = w.mark();
        Spy steps(&w.factory(), &AnalogFactoryPage::trimStepFinished);
        w.click("btanaOP");
        // The second click waits for the first step to finish, because its expected value builds
        // on the first result.
        ASSERT_TRUE(wait_until([&] { return steps.count() == 1; }, 10000)) << c.family;
        w.click("btanaOPP");
        ASSERT_TRUE(wait_until([&] { return steps.count() == 2; }, 10000)) << c.family;
        // Reads are left out so that one expectation fits all three builds: the multi-cell one
        // reads both trims before it writes a step.
        QStringList writes;
        for (const QString& s : w.sent(from))
            if (s.startsWith("write"))
                writes << s;
        EXPECT_EQ(writes, (QStringList {"write USR_OFFANA 65501", "write USR_OFFANA 65535"})) << c.family;

        if (c.build == Build::C) {
            // The multi-cell instrument steps from what it holds, set behind the page.
            w.sim->control(QStringLiteral("set %1 500").arg(c.offset_code));
            from = w.mark();
            w.click("btanaOM");
            EXPECT_EQ(w.colour("Bt_exitana"), QStringLiteral("background-color: #ff8000;"));
            ASSERT_TRUE(wait_until([&] { return steps.count() == 3; }, 10000));
            EXPECT_EQ(w.sent(from, 3), (QStringList {"read USR_OFFANA", "read USR_FSANA", "write USR_OFFANA 499"}));
        }

        from = w.mark();
        // Raised by hand, so that the wait for it to clear below proves something; if it were
        // already down, that wait would pass at once.
        w.configurator->state.setup_changed.store(true);
        w.click("Bt_exitana");
        EXPECT_EQ(w.sent(from, 1), QStringList {"command 7 0"}) << c.family;
        EXPECT_TRUE(wait_until([&] { return !w.configurator->state.setup_changed.load(); }, 10000)) << c.family;
        EXPECT_FALSE(w.shown("Gbanacal"));
        EXPECT_TRUE(w.enabled("GB_Set"));
        EXPECT_TRUE(w.configurator->form->SP1->isEnabled());
        if (c.build == Build::C)
            EXPECT_TRUE(wait_until([&] { return w.colour("Bt_exitana") == kWhite; }, 10000));
    }
}

TEST(AnalogicPage, ARefusedStoreLeavesTheDataUnsaved)
{
    FactoryWindow w(Build::A, "KRV", 1, 12, {"CFG_OUTAN 1"});
    ASSERT_TRUE(w.open(6));
    w.service_key(Qt::Key_F8);
    w.settle();
    // The refused request is still logged, so the journal looks the same as after a successful
    // store. What tells them apart is setup_changed, which must stay raised.
    w.sim->control("fault exception=4:command=7");
    w.configurator->state.setup_changed.store(true);
    const qsizetype from = w.mark();
    w.click("Bt_exitana");
    EXPECT_EQ(w.sent(from, 1), QStringList {"command 7 0"});
    w.settle();
    EXPECT_TRUE(w.configurator->state.setup_changed.load());
}

// ---- the Factory page: the output stage ------------------------------------------------------

TEST(FactoryAnalog, RegulationStoresFirstAndEveryButtonSendsItsCode)
{
    FactoryWindow w(Build::A, "KRV", 1, 12, {"CFG_OUTAN 1"});
    ASSERT_TRUE(w.open(13));
    // A pending change makes the entry into regulation begin with the store, cfgcmd 162, and the
    // config read that follows it; only then come 147 and 149.
    w.configurator->state.config_changed.store(true);
    qsizetype from = w.mark();
    w.click("btRegana");
    EXPECT_EQ(w.sent(from, 4), (QStringList {"cfgcmd 162", "config", "cfgcmd 147", "cfgcmd 149"}));
    EXPECT_TRUE(w.shown("PanRegana"));
    EXPECT_FALSE(w.shown("btRegana"));
    for (const char* g : {"GB_Options", "GB_ZeroFS", "GB_Touch", "GB_Supply", "GB_Config"})
        EXPECT_FALSE(w.enabled(g)) << g;
    EXPECT_FALSE(w.configurator->form->SP1->isEnabled());

    struct Press {
        const char* button;
        const char* sent;
    };
    from = w.mark();
    // Entry ended with 149, the code rgana0 sends, so rgana1 goes first and both presses send a
    // code other than the last one sent.
    for (const Press& p : {Press {"rgana1", "cfgcmd 150"}, Press {"rgana0", "cfgcmd 149"}, Press {"btoffR", "cfgcmd 151"},
                           Press {"btoffL", "cfgcmd 152"}, Press {"btoffDR", "cfgcmd 153"}, Press {"btoffDL", "cfgcmd 154"},
                           Press {"btFSR", "cfgcmd 155"}, Press {"btFSL", "cfgcmd 156"}, Press {"btFSDR", "cfgcmd 157"},
                           Press {"btFSDL", "cfgcmd 158"}}) {
        // A mark per press ties each code to its own button and shows any extra request the press
        // caused.
        const qsizetype at = w.mark();
        w.click(p.button);
        EXPECT_EQ(w.sent(at, 1), QStringList {p.sent}) << p.button;
    }

    // Shift with the left button: eleven large steps, then the click's own.
    from = w.mark();
    w.shift_press("btoffDR");
    EXPECT_EQ(w.sent(from, 12), QStringList(12, "cfgcmd 153"));

    from = w.mark();
    w.click("btExitana");
    // Leaving sends 148 and then the store, 162, although no change was flagged since the entry.
    EXPECT_EQ(w.sent(from, 2), (QStringList {"cfgcmd 148", "cfgcmd 162"}));
    EXPECT_TRUE(w.shown("btRegana"));
    EXPECT_FALSE(w.shown("PanRegana"));
    for (const char* g : {"GB_Options", "GB_ZeroFS", "GB_Config"})
        EXPECT_TRUE(w.enabled(g)) << g;
    EXPECT_TRUE(w.configurator->form->SP1->isEnabled());
}

TEST(FactoryAnalog, AShiftPressOnTheFineLargeStepAlsoTrimsTheFactoryStage)
{
    FactoryWindow w(Build::A, "KRV", 1, 12, {"CFG_OUTAN 1", "USR_OFFANA 1000"});
    ASSERT_TRUE(w.open(6));
    w.service_key(Qt::Key_F8);
    w.settle();
    const qsizetype from = w.mark();
    w.shift_press("btanaOPP");
    const QStringList sent = w.sent(from, 12);
    // The click itself writes the trim here, so only the eleven extra steps appear as 153. They
    // bring the instrument to 1000 + 11 * 10 = 1110; a page that read the trim again first would
    // therefore send 1170, not 1060.
    EXPECT_EQ(count(sent, "cfgcmd 153"), 11);
    // The simulated stage moved the trim by 10 per large step; the click adds 60 to what the page knew.
    EXPECT_EQ(sent.last(), "write USR_OFFANA 1060");
}

TEST(FactoryAnalog, ATestRunsOnTheRegulatedRangeAndGivesTheRangeBack)
{
    FactoryWindow w(Build::A, "KRV", 1, 12, {"CFG_OUTAN 1", "ANA_RANGE 3", "ANA_FULLSCALE 10000"});
    ASSERT_TRUE(w.open(13));
    // The slider is set before the test starts, since the first request already carries its level,
    // 40.
    w.get<QSlider>("TBAnalog")->setValue(40);
    qsizetype from = w.mark();
    w.click("bttestana");
    EXPECT_EQ(w.get<QRadioButton>("rgana1")->text(), "4-20 mA");
    EXPECT_TRUE(w.get<QRadioButton>("rgana1")->isChecked());
    EXPECT_TRUE(w.shown("TBAnalog"));
    // Four requests are awaited, so that the next mark falls after the whole start, but only the
    // first two are compared: the forced level, then the range used for the test, 2 in place of 3.
    const QStringList started = w.sent(from, 4);
    ASSERT_GE(started.size(), 2);
    EXPECT_EQ(started.mid(0, 2), (QStringList {"command 6 40", "write ANA_RANGE 2"}));
    EXPECT_TRUE(w.configurator->form->analog_test_active);

    from = w.mark();
    w.click("btExitana");
    // The range found at the start, 3, is written back before regulation ends with 148 and the
    // store, 162. The radio button's text returns to the one it has outside a test.
    EXPECT_EQ(w.sent(from, 3), (QStringList {"write ANA_RANGE 3", "cfgcmd 148", "cfgcmd 162"}));
    EXPECT_EQ(w.get<QRadioButton>("rgana1")->text(), "0-20 mA");
    // Leaving the page ends the forced level.
    from = w.mark();
    w.configurator->form->AbilPannel(0);
    EXPECT_EQ(w.sent(from, 1), QStringList {"command 0 0"});
}

TEST(FactoryAnalog, ClosingTheProgramMidTestEndsItAsExitDoes)
{
    FactoryWindow w(Build::A, "KRV", 1, 12, {"CFG_OUTAN 1", "ANA_RANGE 3"});
    ASSERT_TRUE(w.open(13));
    w.click("bttestana");
    // Drains the requests of the test's start, so that the mark below separates them from those of
    // the closing.
    w.sent(w.mark(), 0);
    const qsizetype from = w.mark();
    w.configurator->finish();
    // The journal is read directly, without the waits of sent(), so the requests must have reached
    // the instrument by the time finish() returns.
    const QStringList sent = w.journal().mid(from);
    ASSERT_GE(sent.size(), 3) << sent.join('|').toStdString();
    EXPECT_EQ(sent.mid(0, 3), (QStringList {"write ANA_RANGE 3", "cfgcmd 148", "cfgcmd 162"}));
    EXPECT_EQ(w.value("ANA_RANGE"), "3");
}

TEST(FactoryAnalog, AVoltageTestAtHalfShowsHalfTheRange)
{
    FactoryWindow w(Build::A, "KRV", 1, 12, {"CFG_OUTAN 1", "ANA_RANGE 0", "ANA_FULLSCALE 10000"});
    ASSERT_TRUE(w.open(13));
    w.get<QSlider>("TBAnalog")->setValue(50);
    const qsizetype from = w.mark();
    w.click("bttestana");
    // value(0) yields an empty text when nothing was sent, so a missing request fails the
    // comparison instead of reading outside the list.
    EXPECT_EQ(w.sent(from, 1).value(0), "command 6 50");
    EXPECT_TRUE(w.two_polls());
    // The level is 50 percent of a full 10 V, hence 5.00 V. The label follows the live data, so it
    // is read only after two polls.
    EXPECT_EQ(w.label("lbanalog1"), "5.00 V");
    w.click("btExitana");
}

TEST(FactoryAnalog, BothTrackBarsShowTheirLevelInPercentOnTheTicks)
{
    FactoryWindow w(Build::A, "KRV", 1, 12, {"CFG_OUTAN 1"});
    ASSERT_TRUE(w.open(13));
    struct Case {
        int moved_to;
        int level;
        const char* shown;
    };
    // Levels snap to the nearest ten: 47 goes up to 50 and 44 down to 40. The slider's own value
    // is checked besides the label, because the handle has to move to the tick too.
    const Case cases[] = {{50, 50, "50 %"}, {47, 50, "50 %"}, {44, 40, "40 %"}, {100, 100, "100 %"}, {0, 0, "0 %"}};
    for (const auto& [track, label] : {std::pair {"TBAnalog", "lbTBAnalog"}, std::pair {"TBAnalogtest", "lbanatest"}})
        for (const Case& c : cases) {
            auto* t = w.get<QSlider>(track);
            t->setValue(c.moved_to);
            EXPECT_EQ(t->value(), c.level) << track << ' ' << c.moved_to;
            EXPECT_EQ(w.label(label), c.shown) << track << ' ' << c.moved_to;
        }
}

TEST(FactoryAnalog, WithoutABoardEveryAnalogControlHides)
{
    FactoryWindow w(Build::A, "KRV", 1, 12, {"CFG_OUTAN 1"});
    ASSERT_TRUE(w.open(13));
    // All of them are first seen shown; without that, the later check that they are hidden could
    // pass for controls that never appeared.
    const char* controls[] = {"GB_Anacal", "GBanatest", "lbana1", "lbanalog1", "lbana2", "lbanalog2", "lbscr5", "lbanalog"};
    for (const char* n : controls)
        EXPECT_TRUE(w.shown(n)) << n;
    // The setup windows' style is chosen here to look at Button6, the button that must go together
    // with the board.
    w.configurator->form->form_style(1);
    EXPECT_TRUE(w.shown("Button6"));
    // No activated signal is emitted for this box: the change of index alone must bring about the
    // hiding.
    w.get<QComboBox>("CBanalog")->setCurrentIndex(0);
    for (const char* n : controls)
        EXPECT_FALSE(w.shown(n)) << n;
    EXPECT_FALSE(w.shown("Button6"));
    EXPECT_TRUE(w.shown("Button12a"));
}

TEST(FactoryAnalog, TheMultiCellBoardTakesOverOutputsThreeAndFour)
{
    FactoryWindow w(Build::C, "HZL", 1, 6, {"CFG_OUTAN 0"});
    ASSERT_TRUE(w.open(13));
    const char* outputs[] = {"Led_out3A", "Led_out3B", "LEDO3", "Led_out4A", "Led_out4B", "LEDO4", "lb_o3", "lb_o4"};
    // The instrument starts without the board, so choosing 1 and then 0 makes both selections real
    // changes; Qt signals no change when the same index is set again. The second round also proves
    // that the outputs come back.
    for (int board : {1, 0}) {
        w.get<QComboBox>("CBanalog")->setCurrentIndex(board);
        for (const char* n : outputs)
            EXPECT_EQ(w.enabled(n), board == 0) << n << " board " << board;
    }
}

// ---- the Factory page: the input ------------------------------------------------------------

TEST(FactoryInput, ZeroAndFullScaleCalibrateTheInputAndTheSignalFollows)
{
    // The stored points start at 1000 and 2000, far from the counts used below, so a correct
    // signal at the end has to come from the calibration done here.
    FactoryWindow w(Build::A, "KRV", 1, 12, {"CFG_PUNTIZERO 1000", "CFG_PUNTIFS 2000"});
    // With noise the converter's count would not stay on the exact value that the loop waits for.
    w.sim->control("noise 0");
    ASSERT_TRUE(w.open(13));
    Spy done(&w.factory(), &AnalogFactoryPage::calibrationFinished);
    struct Step {
        const char* signal;
        const char* button;
        const char* command;
        const char* points; // the converter's count at that signal
    };
    for (const Step& s : {Step {"signal 0", "btZero", "cfgcmd 145", "8388608"}, Step {"signal 2", "btFS", "cfgcmd 146", "10534912"}}) {
        // The signal must have arrived before the click, since the calibration takes the point
        // from what the converter gives at that time.
        w.sim->control(s.signal);
        // The converter has settled on the signal.
        EXPECT_TRUE(wait_until([&] { return w.configurator->form->live_data().converted[0] == QString(s.points).toLongLong(); }, 10000));
        const qsizetype from = w.mark();
        // The spy serves both steps, so each waits for a count above its own start rather than for
        // a fixed number.
        const int before = done.count();
        w.click(s.button);
        ASSERT_TRUE(wait_until([&] { return done.count() > before; }, 10000)) << s.button;
        EXPECT_EQ(w.sent(from, 3), (QStringList {s.command, "cfgcmd 162", "config"})) << s.button;
        EXPECT_EQ(w.colour(s.button), kGreen) << s.button;
    }
    // Zero was taken at signal 0 and full scale at signal 2, so this one lies halfway and must
    // read 1.0000, in all three places that show it.
    w.sim->control("signal 1");
    EXPECT_TRUE(wait_until([&] { return w.label("lbsignalA") == "1.0000"; }, 10000)) << w.label("lbsignalA").toStdString();
    for (const char* copy : {"lbsegnaleA", "esignal", "lbsignalA"})
        EXPECT_EQ(w.label(copy), "1.0000") << copy;

    // A reconnection starts with every mark white.
    w.configurator->data->connection()->connect_instrument();
    EXPECT_TRUE(wait_until([&] { return w.colour("btZero") == kWhite && w.colour("btFS") == kWhite; }, 10000));
}

TEST(FactoryInput, ARefusedCalibrationEarnsNoMarkThoughTheStoreIsAnswered)
{
    FactoryWindow w(Build::A, "KRV", 1, 12);
    ASSERT_TRUE(w.open(13));
    Spy done(&w.factory(), &AnalogFactoryPage::calibrationFinished);
    // A calibration that succeeds comes first, to turn the button green. The refused one must then
    // take the mark away; starting from white, the check could not tell a cleared mark from one
    // never given.
    w.click("btZero");
    ASSERT_TRUE(wait_until([&] { return done.count() == 1; }, 10000));
    EXPECT_EQ(w.colour("btZero"), kGreen);
    w.sim->control("fault exception=4:cfgcmd=145");
    w.sent(w.mark(), 0);
    const qsizetype from = w.mark();
    w.click("btZero");
    ASSERT_TRUE(wait_until([&] { return done.count() == 2; }, 10000));
    // The store and the config read still follow the refused command and are answered, so the mark
    // has to depend on the answer to 145 and not on the last answer received.
    EXPECT_EQ(w.sent(from, 3), (QStringList {"cfgcmd 145", "cfgcmd 162", "config"}));
    EXPECT_EQ(w.colour("btZero"), kWhite);
    EXPECT_TRUE(w.enabled("btZero"));
}

TEST(FactoryInput, SupplyAndTouchSendTheirCommands)
{
    struct Case {
        const char* button;
        QStringList sent;
    };
    FactoryWindow w(Build::A, "KRV", 1, 12);
    ASSERT_TRUE(w.open(13));
    Spy done(&w.factory(), &AnalogFactoryPage::calibrationFinished);
    for (const Case& c : {Case {"btpowercal", {"cfgcmd 144", "cfgcmd 162", "config"}}, Case {"bttouchcal", {"cfgcmd 159"}}}) {
        const qsizetype from = w.mark();
        const int before = done.count();
        // Raised again for each button, because the supply's store clears it.
        w.configurator->state.config_changed.store(true);
        w.click(c.button);
        ASSERT_TRUE(wait_until([&] { return done.count() > before; }, 10000)) << c.button;
        EXPECT_EQ(w.sent(from, c.sent.size()), c.sent) << c.button;
        EXPECT_EQ(w.colour(c.button), kGreen) << c.button;
        // The supply's store clears the flag once acknowledged; the touch stores nothing.
        const bool stores = c.sent.size() > 1;
        // For the supply, stores is true and the wait lasts until the flag drops. For the touch it
        // is false and the flag must still be raised, which ends the wait at once.
        EXPECT_TRUE(wait_until([&] { return w.configurator->state.config_changed.load() != stores; }, 10000)) << c.button;
    }
}

TEST(FactoryInput, TheResetSucceedsOnlyOnBothAcknowledgements)
{
    struct Case {
        Build build;
        const char* family;
        int program, release;
        const char* answer; // the button that answers the question
        const char* fault;
        QStringList sent;
        const char* message; // nullptr: no box after the question
        bool reconnects;
    };
    // Command numbers are not shared between builds: the reset is 161 then 160 on A and B, but 160
    // then 159 on C, where 161 is the store. In the last case the first command is accepted and
    // the second refused; both go out, yet the outcome is an error.
    const Case cases[] = {
        {Build::A, "KRV", 1, 12, "BtNO", nullptr, {}, nullptr, false},
        {Build::A, "KRV", 1, 12, "btSI", nullptr, {"cfgcmd 161", "cfgcmd 160"}, "Instrument have been Reset successfully!", true},
        {Build::C, "HZL", 1, 6, "btSI", nullptr, {"cfgcmd 160", "cfgcmd 159"}, "Instrument have been Reset successfully!", true},
        {Build::B, "RBQ", 3, 10, "btSI", "exception=4:cfgcmd=160", {"cfgcmd 161", "cfgcmd 160"}, "Error!!", false},
    };
    for (const Case& c : cases) {
        FactoryWindow w(c.build, c.family, c.program, c.release);
        ASSERT_TRUE(w.open(13)) << c.family;
        if (c.fault)
            w.sim->control(QStringLiteral("fault ") + c.fault);
        Spy finished(&w.factory(), &AnalogFactoryPage::resetFinished);
        // In place before the click, so that it is there when the question appears; the second
        // name answers the box that reports the result.
        BoxAnswerer boxes({c.answer, "btOK"});
        const qsizetype from = w.mark();
        // Both buttons are put in the opposite state by hand, so the check at the end can see the
        // page swap them back.
        w.get<QPushButton>("btresetcal")->show();
        w.get<QPushButton>("bt_Load")->hide();
        w.click("btresetcal");
        if (!c.message) {
            // Nothing is expected after a refusal, so there is no event to wait for; settling
            // gives a stray request the time to show.
            w.settle();
            EXPECT_TRUE(w.journal().mid(from).isEmpty()) << c.family;
            EXPECT_EQ(boxes.texts, QStringList {"Are you sure to reset the instrument?"});
            continue;
        }
        ASSERT_TRUE(wait_until([&] { return finished.count() == 1; }, 30000)) << c.family;
        EXPECT_EQ(boxes.texts.value(1), c.message) << c.family;
        const QStringList sent = w.sent(from, c.sent.size());
        // Only the first two are compared, because a successful reset goes on to reconnect and
        // adds requests of its own.
        EXPECT_EQ(sent.mid(0, 2), c.sent) << c.family;
        // Everything is read again after a reset that went through, and only then.
        if (c.reconnects)
            EXPECT_TRUE(wait_until([&] { return w.journal().mid(from).contains("ident"); }, 10000)) << c.family;
        else
            EXPECT_FALSE(w.journal().mid(from).contains("ident")) << c.family;
        EXPECT_TRUE(w.shown("bt_Load"));
        EXPECT_FALSE(w.shown("btresetcal"));
    }
}

TEST(FactoryInput, TheMultiCellSelectorStaysAmongTheCellsFitted)
{
    FactoryWindow w(Build::C, "HZL", 1, 6);
    ASSERT_TRUE(w.open(13));
    auto* cells = w.get<QComboBox>("CbNCells");
    for (const char* n : {"4", "8"}) {
        cells->setCurrentText(n);
        // Ten clicks exceed either number of cells, so the label must stop at the last one, 4 and
        // then 8.
        for (int i = 0; i < 10; ++i)
            w.click("next_cell");
        EXPECT_EQ(w.label("factory_cal_cell"), QStringLiteral("Cell %1").arg(n));
    }
    // Eight down to four with cell 6 chosen: cell 4.
    for (int i = 0; i < 2; ++i)
        w.click("previous_cell");
    EXPECT_EQ(w.label("factory_cal_cell"), "Cell 6");
    cells->setCurrentText("4");
    EXPECT_EQ(w.label("factory_cal_cell"), "Cell 4");

    Spy done(&w.factory(), &AnalogFactoryPage::calibrationFinished);
    w.click("previous_cell");
    EXPECT_EQ(w.label("factory_cal_cell"), "Cell 3");
    // Drains whatever the selector changes above may have queued, so that the calibration's
    // requests are the first after the mark.
    w.sent(w.mark(), 0);
    qsizetype from = w.mark();
    w.click("btZero");
    ASSERT_TRUE(wait_until([&] { return done.count() == 1; }, 15000));
    // The command depends on the chosen cell: for cell 3, zero is 166 here and full scale is 174
    // below, while 145 is used when no cell is chosen. The store is 161 on this build.
    EXPECT_EQ(w.sent(from, 3).mid(0, 3), (QStringList {"cfgcmd 166", "cfgcmd 161", "config"}));
    from = w.mark();
    w.click("btFS");
    ASSERT_TRUE(wait_until([&] { return done.count() == 2; }, 15000));
    EXPECT_EQ(w.sent(from, 1).value(0), "cfgcmd 174");

    // Three steps back from cell 3 pass 2 and 1 and end at no cell, which shows as an empty label.
    for (int i = 0; i < 3; ++i)
        w.click("previous_cell");
    EXPECT_TRUE(w.label("factory_cal_cell").isEmpty());
    from = w.mark();
    w.click("btZero");
    ASSERT_TRUE(wait_until([&] { return done.count() == 3; }, 15000));
    EXPECT_EQ(w.sent(from, 1).value(0), "cfgcmd 145");
}

// ---- the live panel of the setup windows ------------------------------------------------------

TEST(SetupInfoPanel, ShowsTheSameTextsAndTheInputs)
{
    struct Case {
        Build build;
        const char* family;
        int program, release;
        std::vector<std::pair<const char*, const char*>> twins;
    };
    // Each pair names a label of the setup windows' panel and the one it must repeat. Build A's
    // full-scale labels carry a final A that the other builds' do not.
    const Case cases[] = {
        {Build::A, "KRV", 1, 12, {{"lbFirm2", "lbFirm1"}, {"lbFS2A", "lbFS1A"}, {"Lbfieldbus2", "Lbfieldbus1"}, {"lbanalog2", "lbanalog1"}}},
        {Build::B, "RBQ", 6, 10, {{"lbFirm2", "lbFirm1"}, {"lbFS2", "lbFS1"}, {"Lbfieldbus2", "Lbfieldbus1"}, {"lbanalog2", "lbanalog1"}}},
        {Build::C, "HZL", 1, 6, {{"lbFirm2", "lbFirm1"}, {"lbFS2", "lbFS1"}, {"Lbfieldbus2", "Lbfieldbus1"}, {"lbanalog2", "lbanalog1"}}},
    };
    for (const Case& c : cases) {
        FactoryWindow w(c.build, c.family, c.program, c.release, {"CFG_OUTAN 1"});
        ASSERT_TRUE(w.open(1)) << c.family;
        EXPECT_TRUE(w.shown("Pan_infoB")) << c.family;
        // None of the live bar's panels lies over another that shows.
        EXPECT_FALSE(w.shown("Pan_infoA")) << c.family;
        EXPECT_FALSE(w.shown("Pan_inout")) << c.family;
        // Only the first input is switched on, so the second lamp, still dark, shows that the
        // inputs are not mixed up.
        w.sim->control("inputs 1");
        EXPECT_TRUE(wait_until([&] { return w.get("Led_in1B")->property("lit").toBool(); }, 10000)) << c.family;
        EXPECT_FALSE(w.get("Led_in2B")->property("lit").toBool()) << c.family;
        for (const auto& [twin, original] : c.twins) {
            // Checked before the comparison, since two empty labels would also be equal.
            EXPECT_FALSE(w.label(twin).isEmpty()) << c.family << ' ' << twin;
            EXPECT_EQ(w.label(twin), w.label(original)) << c.family << ' ' << twin;
        }
        w.configurator->form->form_style(0);
        EXPECT_FALSE(w.shown("Pan_infoB")) << c.family;
    }
}

} // namespace
} // namespace qv
