// A termination signal while the window waits: inside a question or a setup
// write, or while a procedure runs (outputs or the analog level forced, the
// calibration wizard between its points, a cell's balancing awaiting its
// answer, a fine trim step awaiting the last, the logger download holding
// the port, the firmware programmer about to get the port or holding it).
// The same handler the program installs runs the unattended end from inside
// that wait, and what unwinds after it must neither talk to the instrument
// again, nor ask anything, nor spoil the settings and the log it left; what
// was forced is released by the end itself.
//
// Every state runs with each of the three signals (a service manager's
// SIGTERM, a terminal's SIGINT, a closed session's SIGHUP). Each state and
// signal is its own test: the handler takes one signal per process.

#include "gui/pages_window.h"

#include "link/connection.h"
#include "platform/process_list.h"
#include "platform/quit_on_signal.h"
#include "programs/stubs.h"
#include "shell/dialogs/balancing_window.h"
#include "shell/dialogs/logrx_window.h"
#include "shell/pages/c/pages_c.h"
#include "weighing/backup.h"

#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QProcess>
#include <QPushButton>
#include <QSlider>
#include <QTimer>

#include <csignal>
#include <cmath>
#include <cstring>
#include <gtest/gtest.h>
#include <unistd.h>

namespace qv {
namespace {

using sim::RequestKind;
using test::BoxAnswerer;
using test::wait_until;

class Rig : public test::PagesWindow {
public:
    using PagesWindow::PagesWindow;
    ~Rig()
    {
        // Nothing a case started outlives it, whatever failed.
        for (const QString& s : stubs)
            test::stop_stub(s);
        for (const QString& s : stubs)
            for (pid_t pid : test::stub_starts(s))
                wait_until([pid] { return !pid_alive(pid); }, 10000);
    }

    QStringList journal()
    {
        const auto j = sim->with([](sim::Instrument& in) { return in.journal(); });
        return QStringList(j.begin(), j.end());
    }
    int seen(RequestKind k)
    {
        return sim->with([k](sim::Instrument& in) { return in.requests_seen(k); });
    }
    // Every request the instrument received, polls included.
    int requests()
    {
        return sim->with([](sim::Instrument& in) {
            int n = 0;
            for (int k = 0; k <= int(RequestKind::Other); ++k)
                n += in.requests_seen(RequestKind(k));
            return n;
        });
    }
    int outputs() { return sim->with([](sim::Instrument& in) { return in.outputs(); }); }
    std::optional<int> analog_test() { return sim->with([](sim::Instrument& in) { return in.analog_test(); }); }
    std::vector<std::pair<int, quint32>> commands()
    {
        return sim->with([](sim::Instrument& in) { return in.commands(); });
    }
    int commands(int number)
    {
        int n = 0;
        for (const auto& c : commands())
            n += c.first == number;
        return n;
    }
    // The top box's question, empty when none is up.
    static QString question()
    {
        QWidget* box = QApplication::activeModalWidget();
        const auto* query = box ? box->findChild<QLabel*>("lbquery") : nullptr;
        return query ? query->text() : QString();
    }
    // Presses YES on the box asking `text`.
    static void yes_to(const QString& text)
    {
        QWidget* box = QApplication::activeModalWidget();
        if (box && question() == text)
            if (auto* yes = box->findChild<QPushButton*>("btSI"))
                QTimer::singleShot(0, yes, &QPushButton::click);
    }
    // Polls after now report the weight stable with `counts` (±2) on channel 1.
    bool stable_at(qint64 counts)
    {
        const quint64 at = configurator->data->link().poll_serial();
        return wait_until([&] {
            const LiveData& d = configurator->form->live_data();
            return d.points[0] && std::llabs(*d.points[0] - counts) <= 2 && d.status[0] && (*d.status[0] & 2) &&
                   configurator->data->link().poll_serial() > at + 1;
        }, 10000);
    }
    // Polls after now report the weight stable.
    bool stable()
    {
        const quint64 at = configurator->data->link().poll_serial();
        return wait_until([&] {
            const auto& s = configurator->form->live_data().status[0];
            return configurator->data->link().poll_serial() > at + 2 && s && (*s & 2);
        }, 10000);
    }
    // The weight of a 10000 cell at 2 mV/V put on, and a stable poll showing it.
    bool load(int weight)
    {
        sim->control(QStringLiteral("load %1").arg(weight));
        return stable_at(8388608 + qint64(std::llround(weight / 10000.0 * 2146304)));
    }
    QString memory_file() const { return folder.file("memory.csv"); }
    TForm_balancing* balancing() { return configurator->data->pages_c()->balancing_window(); }
    Build build() const { return configurator->state.build; }
    Connection& connection() { return *configurator->data->connection(); }
    int boots() { return sim->with([](sim::Instrument& in) { return in.boot_requests(); }); }
    // A mouse click's release on a control (the lamps of builds B and C act on it).
    void release_mouse_on(const char* name)
    {
        QWidget* target = get(name);
        if (!target)
            return;
        QMouseEvent up(QEvent::MouseButtonRelease, QPointF(3, 3), target->mapToGlobal(QPointF(3, 3)), Qt::LeftButton,
                       Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(target, &up);
    }
    // The programmer beside the configurator, the one the user started
    // himself, and the documents folder with the programmer's port file.
    QString programmer() const { return folder.file("Programmer"); }
    QString users_programmer() const { return folder.file("own/Programmer"); }
    QString port_file() const { return folder.file("Documents/ZEBU_Bin/Init.txt"); }
    QByteArray port_file_text() const
    {
        QFile f(port_file());
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<none>");
    }
    QStringList stubs;
};

struct EndCase {
    const char* name;
    Build build;
    const char* family;
    int program, release;
    const char* settings; // the instrument's "NAME VALUE" pairs, '|' between them
    const char* faults;   // what keeps the program in the state, injected once it is entered
    bool (*enter)(Rig&);   // drives the window into the state
    bool (*reached)(Rig&); // asked every 5 ms while the program waits; answers what leads to the state
    void (*wait)(Rig&);    // the program's wait the signal comes in
    void (*left)(Rig&, const QStringList& since_signal); // what the end itself leaves behind
    int end_ms = 2000; // from the signal to the program's end
};

std::string case_name(const EndCase& c)
{
    return std::string(c.name) + "_" + "ABC"[int(c.build)];
}

void PrintTo(const EndCase& c, std::ostream* os)
{
    *os << case_name(c);
}

bool nothing_to_enter(Rig&)
{
    return true;
}

// The state holds from its entry until the signal.
bool held_once_entered(Rig&)
{
    return true;
}

void nothing_more(Rig&, const QStringList&) {}

void setup_write(Rig& w)
{
    w.configurator->data->connection()->write_setup_block();
}

// Stands in for the program's main loop: the handler's exit ends it.
void main_loop(Rig&)
{
    QEventLoop loop;
    QTimer::singleShot(10000, &loop, &QEventLoop::quit); // a handler that fails must not hang the test
    loop.exec();
}

// What changed something in the instrument: the reads left out.
QStringList sent(const QStringList& journal)
{
    QStringList out;
    for (const QString& r : journal)
        if (!r.startsWith(QLatin1String("read ")))
            out << r;
    return out;
}

const char* const kWriteQuestion = "Are you sure to write data on instrument?";

// The hardware test page's first output switched on: build A's switch, the
// lamp of builds B and C (which have no switches).
bool force_first_output(Rig& w)
{
    w.configurator->form->AbilPannel(11);
    if (w.build() != Build::A) {
        w.release_mouse_on("LEDO1");
        return wait_until([&] { return w.outputs() == 1 && w.commands(8) == 1; }, 10000);
    }
    auto* out = w.get<QCheckBox>("SLOut1");
    if (!out)
        return false;
    out->click();
    // A switch sends its mask twice.
    return wait_until([&] { return w.outputs() == 1 && w.commands(8) == 2; }, 10000);
}

// The outputs are free and the release was all that went out.
void outputs_released(Rig& w, const QStringList& since)
{
    EXPECT_EQ(w.outputs(), 0);
    EXPECT_EQ(sent(since), QStringList {"command 9 0"});
}

void nothing_sent(Rig&, const QStringList& since)
{
    EXPECT_EQ(sent(since), QStringList {});
}

void nothing_written(Rig&, const QStringList& since)
{
    EXPECT_EQ(sent(since).filter("write"), QStringList {});
}

// The factory page's test of the analog output at 40 %, on its regulated range.
bool force_analog_level(Rig& w)
{
    w.configurator->form->form_style(2);
    w.configurator->form->AbilPannel(13);
    auto* track = w.get<QSlider>("TBAnalog");
    auto* test = w.get<QPushButton>("bttestana");
    if (!track || !test)
        return false;
    track->setValue(40);
    test->click();
    return wait_until([&] { return w.analog_test() == 40 && w.value("ANA_RANGE") == "2"; }, 10000);
}

// The dead-weight wizard's zero and first point taken; the second point waits.
bool between_points(Rig& w)
{
    w.sim->control("noise 0");
    w.sim->control("cell 1 10000 2");
    if (!w.load(0))
        return false;
    w.get<QPushButton>("bt_zero")->click();
    if (!w.load(5000))
        return false;
    w.get<QLineEdit>("Epeso1")->setText("5000");
    w.get<QPushButton>("bt_acquire1")->click();
    return wait_until([&] { return w.commands(5) == 1 && w.shown("bt_acquire2"); }, 10000);
}

bool start_backup(Rig& w)
{
    w.configurator->form->file_choice = [](bool, const QString&, const QString&, const QString&) {
        ADD_FAILURE() << "a file dialog after the end";
        return QString();
    };
    w.sim->control("journal clear");
    QMetaObject::invokeMethod(w.get<QPushButton>("BtBackup"), &QPushButton::click, Qt::QueuedConnection);
    return true;
}

bool backup_reading(Rig& w)
{
    return w.journal().contains("record-read");
}

bool start_restore(Rig& w)
{
    const QString path = w.folder.file("restore.mem");
    if (!scrivi_backup(path, w.configurator->data->model(), w.configurator->state))
        return false;
    w.configurator->form->file_choice = [path](bool, const QString&, const QString&, const QString&) { return path; };
    w.sim->control("journal clear");
    QMetaObject::invokeMethod(w.get<QPushButton>("btRestore"), &QPushButton::click, Qt::QueuedConnection);
    return true;
}

bool restore_writing(Rig& w)
{
    Rig::yes_to("Are you sure to restore the file:\r\n" + w.folder.file("restore.mem") + " ?");
    // The restore's write question names how many parameters change first.
    if (Rig::question().endsWith(QLatin1String(kWriteQuestion)))
        Rig::yes_to(Rig::question());
    return w.journal().contains("record-write");
}

void nothing_stored_after_restore_end(Rig&, const QStringList& since)
{
    EXPECT_EQ(since.filter("command 7"), QStringList {});
    EXPECT_LE(since.filter("record-write").size(), 1); // at most the one on the line
}

bool start_reset(Rig& w)
{
    w.sim->control("journal clear");
    QMetaObject::invokeMethod(w.get<QPushButton>("btReset"), &QPushButton::click, Qt::QueuedConnection);
    return true;
}

// The reset's second command, the one whose answer the faults hold back, is
// on the line: 160 after 161 in builds A and B, 159 after 160 in build C.
bool reset_awaiting(Rig& w)
{
    Rig::yes_to("Are you sure to reset the instrument?");
    return w.journal().contains(w.build() == Build::C ? "cfgcmd 159" : "cfgcmd 160");
}

// "Update" clicked with the programmer beside the configurator and a port
// file in the documents folder; a programmer the user started himself runs
// already (only the configurator's own may be ended for it).
bool click_update(Rig& w)
{
    w.stubs = {w.programmer(), w.users_programmer()};
    if (!test::install_stub(w.programmer()) || !test::install_stub(w.users_programmer()))
        return false;
    QDir().mkpath(QFileInfo(w.port_file()).absolutePath());
    {
        QFile init(w.port_file());
        if (!init.open(QIODevice::WriteOnly))
            return false;
        init.write("COM9\r\n");
    }
    const QString documents = w.folder.file("Documents");
    w.connection().set_documents_folder([documents] { return documents; });
    QProcess::startDetached(w.users_programmer(), {});
    if (!wait_until([&] { return !test::stub_starts(w.users_programmer()).isEmpty(); }, 10000))
        return false;
    auto* update = w.get<QPushButton>(QString::fromLatin1(w.configurator->state.profile().update_button.name));
    if (!update || !update->isEnabled())
        return false;
    update->click();
    return w.connection().wait_state() == 1;
}

// The port is the programmer's: closed here, the port file given the port,
// the programmer of this configurator running.
bool hand_the_port_over(Rig& w)
{
    return click_update(w) && wait_until([&] {
        return w.connection().wait_state() == 2 && test::stub_starts(w.programmer()).size() == 1;
    }, 10000) && !w.configurator->data->port().isOpen();
}

// The follow-up step is over, whatever it was.
bool hand_over_settled(Rig& w)
{
    return wait_until([&] { return w.connection().wait_state() == 0 && !w.connection().Twait().isActive(); }, 10000);
}

// The one setting the next start needs to find the instrument again.
QByteArray saved_port(Rig& w)
{
    return w.folder.read("QSetup.dat").split('\r').value(0);
}

void nothing_handed_over(Rig& w, const QStringList& since)
{
    EXPECT_TRUE(hand_over_settled(w));
    EXPECT_EQ(test::stub_starts(w.programmer()), QList<pid_t> {}) << "a programmer started after the end";
    EXPECT_EQ(w.port_file_text(), "COM9\r\n");
    EXPECT_EQ(sent(since), QStringList {});
    EXPECT_EQ(saved_port(w), w.link.toLocal8Bit());
    EXPECT_TRUE(pid_alive(test::stub_starts(w.users_programmer()).value(0))) << "the user's programmer is not ours to end";
}

void programmer_ended(Rig& w, const QStringList& since)
{
    const pid_t ours = test::stub_starts(w.programmer()).value(0);
    ASSERT_GT(ours, 0);
    EXPECT_TRUE(wait_until([&] { return !pid_alive(ours); }, 10000)) << "the configurator's programmer outlived it";
    EXPECT_TRUE(pid_alive(test::stub_starts(w.users_programmer()).value(0))) << "the user's programmer is not ours to end";
    EXPECT_TRUE(hand_over_settled(w));
    EXPECT_FALSE(w.configurator->data->port().isOpen());
    EXPECT_EQ(w.port_file_text(), (w.link + "\r\n").toLocal8Bit());
    EXPECT_EQ(sent(since), QStringList {});
    EXPECT_EQ(saved_port(w), w.link.toLocal8Bit());
}

// The procedures run in each build that has them; only build C balances
// cells. The setup write's questions, the fine trim step and the logger
// download run in one build each: their waits are the same code in all three.
const EndCase kCases[] = {
    {"QuestionOpen", Build::A, "KRV", 1, 6, "", "", nothing_to_enter,
     [](Rig&) { return Rig::question() == kWriteQuestion; }, setup_write, nothing_more},
    {"RecordsGoingOut", Build::A, "KRV", 1, 6, "", "late=400:record-write:0", nothing_to_enter,
     [](Rig& w) {
         Rig::yes_to(kWriteQuestion);
         return w.seen(RequestKind::RecordWrite) >= 1;
     },
     setup_write, nothing_more},
    {"RetryQuestionOpen", Build::A, "KRV", 1, 6, "", "drop:record-write:0", nothing_to_enter,
     [](Rig&) {
         Rig::yes_to(kWriteQuestion);
         return Rig::question() == "Communication error, retry?";
     },
     setup_write, nothing_more},

    // Outputs move machinery: the end releases them.
    {"OutputsForced", Build::A, "KRV", 1, 12, "", "", force_first_output,
     held_once_entered, main_loop, outputs_released},
    {"OutputsForced", Build::B, "RBQ", 3, 10, "", "", force_first_output,
     held_once_entered, main_loop, outputs_released},
    {"OutputsForced", Build::C, "HZL", 1, 6, "", "", force_first_output,
     held_once_entered, main_loop, outputs_released},

    // On a poor line the release is lost once: the end waits for its
    // repeat, as the technician's exit does, and the outputs are free.
    {"OutputsForcedOnAPoorLine", Build::A, "KRV", 1, 12, "", "silence=800:command", force_first_output,
     held_once_entered, main_loop, outputs_released,
     3000},
    {"OutputsForcedOnAPoorLine", Build::B, "RBQ", 3, 10, "", "silence=800:command", force_first_output,
     held_once_entered, main_loop, outputs_released,
     3000},
    {"OutputsForcedOnAPoorLine", Build::C, "HZL", 1, 6, "", "silence=800:command", force_first_output,
     held_once_entered, main_loop, outputs_released,
     3000},

    // The factory test of the analog output: the level back to the weight,
    // the technician's range back, the stage left and stored.
    {"AnalogLevelForced", Build::A, "KRV", 1, 12, "CFG_OUTAN 1|ANA_RANGE 3", "",
     force_analog_level,
     held_once_entered, main_loop,
     [](Rig& w, const QStringList& since) {
         EXPECT_EQ(w.analog_test(), std::nullopt);
         EXPECT_EQ(w.value("ANA_RANGE"), "3");
         EXPECT_EQ(sent(since), (QStringList {"write ANA_RANGE 3", "cfgcmd 148", "cfgcmd 162", "command 0 0"}));
     }},
    {"AnalogLevelForced", Build::B, "RBQ", 3, 10, "CFG_OUTAN 1|ANA_RANGE 3", "",
     force_analog_level,
     held_once_entered, main_loop,
     [](Rig& w, const QStringList& since) {
         EXPECT_EQ(w.analog_test(), std::nullopt);
         EXPECT_EQ(w.value("ANA_RANGE"), "3");
         EXPECT_EQ(sent(since), (QStringList {"write ANA_RANGE 3", "cfgcmd 148", "cfgcmd 162", "command 0 0"}));
     }},
    // Build C stores the configuration with 161.
    {"AnalogLevelForced", Build::C, "HZL", 1, 6, "CFG_OUTAN 1|ANA_RANGE 3", "",
     force_analog_level,
     held_once_entered, main_loop,
     [](Rig& w, const QStringList& since) {
         EXPECT_EQ(w.analog_test(), std::nullopt);
         EXPECT_EQ(w.value("ANA_RANGE"), "3");
         EXPECT_EQ(sent(since), (QStringList {"write ANA_RANGE 3", "cfgcmd 148", "cfgcmd 161", "command 0 0"}));
     }},

    // The dead-weight wizard between its first and second point: the end
    // stores nothing nobody asked to store, and sends no step.
    {"CalibrationBetweenPoints", Build::A, "KRV", 1, 6, "CAL_DECIMAL 0|CAL_VALDIV 1|CAL_CAPAC 10000|CAL_SENSIT 20000", "",
     between_points, held_once_entered, main_loop, nothing_sent},
    {"CalibrationBetweenPoints", Build::B, "RBQ", 3, 10, "CAL_DECIMAL1 0|CAL_VALDIV1 1|CAL_CAPAC1 10000|CAL_SENSIT1 20000", "",
     between_points, held_once_entered, main_loop, nothing_sent},
    {"CalibrationBetweenPoints", Build::C, "HZL", 1, 6, "CAL_DECIMAL 0|CAL_VALDIV 1|CAL_CAPAC 10000|CAL_SENSIT 20000", "",
     between_points, held_once_entered, main_loop, nothing_sent},

    // A backup reading the setup records: no "Error in RX data" for the
    // reads the end cut short, no file dialog after it.
    {"BackupRecordsComingIn", Build::A, "KRV", 1, 6, "", "late=400:record-read:0",
     start_backup, backup_reading, main_loop,
     nothing_written},
    {"BackupRecordsComingIn", Build::B, "RBQ", 3, 10, "", "late=400:record-read:0",
     start_backup, backup_reading, main_loop,
     nothing_written},
    {"BackupRecordsComingIn", Build::C, "HZL", 1, 6, "", "late=400:record-read:0",
     start_backup, backup_reading, main_loop,
     nothing_written},

    // A restore writing its records: the end sends no further record and no
    // store, and shows no "Communication error, retry?".
    {"RestoreRecordsGoingOut", Build::A, "KRV", 1, 6, "", "late=400:record-write:0",
     start_restore, restore_writing, main_loop, nothing_stored_after_restore_end},
    {"RestoreRecordsGoingOut", Build::B, "RBQ", 3, 10, "", "late=400:record-write:0",
     start_restore, restore_writing, main_loop, nothing_stored_after_restore_end},
    {"RestoreRecordsGoingOut", Build::C, "HZL", 1, 6, "", "late=400:record-write:0",
     start_restore, restore_writing, main_loop, nothing_stored_after_restore_end},

    // A factory reset awaiting its answer: no "Error!!" for the answer the end cut off.
    {"FactoryResetAwaitsItsAnswer", Build::A, "KRV", 1, 6, "", "drop:cfgcmd=160:0",
     start_reset, reset_awaiting, main_loop, nothing_more},
    {"FactoryResetAwaitsItsAnswer", Build::B, "RBQ", 3, 10, "", "drop:cfgcmd=160:0",
     start_reset, reset_awaiting, main_loop, nothing_more},
    {"FactoryResetAwaitsItsAnswer", Build::C, "HZL", 1, 6, "", "drop:cfgcmd=159:0",
     start_reset, reset_awaiting, main_loop, nothing_more},

    // A cell's balancing waits for the instrument to take the cell over.
    {"BalancingAwaitsTheCell", Build::C, "HZL", 1, 6,
     "CAL_CAPAC 10000|CAL_SENSIT1 20000|CAL_SENSIT2 20000|CAL_SENSIT3 20000|CAL_SENSIT4 20000|CAL_DECIMAL 1|"
     "CAL_VALDIV 1|CAL_NCELLS 4|PAR_FULLSCALE 1000|PAR_UNIT 0|CFG_NCELLS 0",
     "drop:command=15:0",
     [](Rig& w) {
         w.sim->control("noise 0");
         auto* start = w.get<QPushButton>("BtStart");
         if (!start || !wait_until([&] { return start->isEnabled(); }, 10000))
             return false;
         start->click();
         TForm_balancing* win = w.balancing();
         if (!win)
             return false;
         win->EpesoCamp->setText("100");
         {
             BoxAnswerer boxes({"btSI"});
             win->Bt_Set->click();
         }
         w.sim->control("cellload 1 1000");
         return win->bt_send->isEnabled() && w.stable();
     },
     [](Rig& w) { return w.commands(15) >= 1; },
     [](Rig& w) { w.balancing()->bt_send->click(); },
     [](Rig&, const QStringList& since) {
         EXPECT_FALSE(since.contains("read WGT_ALARM")) << "the result is not asked once the program ends";
     }},

    // A fine step of the analog output waits for the one before it, whose
    // reads of the trims go unanswered: the first moment the window handles
    // events after the second click is inside that wait.
    {"TrimStepAwaitsTheLast", Build::C, "HZL", 1, 6, "CFG_OUTAN 1|USR_OFFANA 500", "drop:read:0",
     [](Rig& w) {
         w.configurator->form->form_style(1);
         w.configurator->form->AbilPannel(6);
         QKeyEvent down(QEvent::KeyPress, Qt::Key_F8, Qt::ControlModifier);
         QCoreApplication::sendEvent(w.configurator->form.get(), &down);
         QKeyEvent up(QEvent::KeyRelease, Qt::Key_F8, Qt::ControlModifier);
         QCoreApplication::sendEvent(w.configurator->form.get(), &up);
         // The trims read as the group opened are in.
         Link& link = w.configurator->data->link();
         return w.shown("Gbanacal") && wait_until([&] { return link.unanswered() == 0; }, 10000);
     },
     held_once_entered,
     [](Rig& w) {
         auto* step = w.get<QPushButton>("btanaOP");
         step->click();
         step->click();
     },
     [](Rig&, const QStringList& since) { EXPECT_EQ(sent(since), QStringList {}) << "no trim is written after the end"; }},

    // The logger download has the port: the end takes it back first and
    // keeps the lines received whole.
    {"DownloadHoldsThePort", Build::A, "KRV", 1, 12, "CFG_MEMORY 1|OP_MODE 0|FUN_DATALOGGER 1", "",
     [](Rig& w) {
         w.configurator->form->AbilPannel(12);
         for (const char* line : {"memory add 07/03/24;14:05:09;12.5", "memory add 07/03/24;14:06:09;12.6"})
             w.sim->control(line);
         const QString path = w.memory_file();
         w.configurator->form->file_choice = [path](bool, const QString&, const QString&, const QString&) { return path; };
         {
             BoxAnswerer boxes({"btSI"});
             w.get<QPushButton>("btSave")->click();
         }
         if (!qobject_cast<TFlogrx*>(QApplication::activeModalWidget()))
             return false;
         w.sim->control("memory print pause 5000");
         return true;
     },
     [](Rig&) {
         auto* logger = qobject_cast<TFlogrx*>(QApplication::activeModalWidget());
         return logger && logger->lbnline->text() == "1";
     },
     main_loop,
     [](Rig& w, const QStringList&) {
         EXPECT_FALSE(w.configurator->state.port_released.load()) << "the port is given back";
         EXPECT_TRUE(w.configurator->form->findChildren<TFlogrx*>().isEmpty());
         QFile f(w.memory_file());
         ASSERT_TRUE(f.open(QIODevice::ReadOnly));
         EXPECT_EQ(f.readAll(), "07/03/24;14:05:09;12.5\r\n");
     }},

    // The firmware update's first second: the boot command went out, the
    // port is still the configurator's. Nothing is handed over after the
    // end: no programmer started, the port file left as it was.
    {"ProgrammerAboutToStart", Build::A, "KRV", 1, 6, "", "", click_update,
     [](Rig& w) { return w.boots() >= 1; }, main_loop, nothing_handed_over},
    {"ProgrammerAboutToStart", Build::B, "RBQ", 3, 10, "", "", click_update,
     [](Rig& w) { return w.boots() >= 1; }, main_loop, nothing_handed_over},
    {"ProgrammerAboutToStart", Build::C, "HZL", 1, 6, "", "", click_update,
     [](Rig& w) { return w.boots() >= 1; }, main_loop, nothing_handed_over},
    // The programmer has the port: the configurator's own ends with it, as
    // a YES to "Close anyway?" ends it (nobody is there to be asked), the
    // user's own runs on, and the port stays closed and the port file whole.
    {"ProgrammerHasThePort", Build::A, "KRV", 1, 6, "", "", hand_the_port_over, held_once_entered, main_loop,
     programmer_ended},
    {"ProgrammerHasThePort", Build::B, "RBQ", 3, 10, "", "", hand_the_port_over, held_once_entered, main_loop,
     programmer_ended},
    {"ProgrammerHasThePort", Build::C, "HZL", 1, 6, "", "", hand_the_port_over, held_once_entered, main_loop,
     programmer_ended},
};

// Every box the window shows, however briefly (a box opened after the end
// closes at once, its loop already told to exit). One opened inside the
// end, before that, would wait for nobody: it is counted and closed, so the
// case fails on it instead of hanging.
class ShownBoxes : public QObject {
public:
    ShownBoxes() { qApp->installEventFilter(this); }
    ~ShownBoxes() override { qApp->removeEventFilter(this); }
    bool counting = false;
    QStringList texts;

protected:
    bool eventFilter(QObject* o, QEvent* e) override
    {
        if (counting && e->type() == QEvent::Show && o->objectName() == QLatin1String("TFbox")) {
            if (auto* query = o->findChild<QLabel*>("lbquery"))
                texts << query->text();
            if (auto* box = qobject_cast<QWidget*>(o))
                QTimer::singleShot(0, box, &QWidget::close);
        }
        return false;
    }
};

class UnattendedEnd : public ::testing::TestWithParam<std::tuple<EndCase, int>> {};

TEST_P(UnattendedEnd, SignalInsideAWaitEndsCleanly)
{
    const EndCase& c = std::get<0>(GetParam());
    const int signal = std::get<1>(GetParam());
    if (termination_requested())
        GTEST_SKIP() << "an earlier case of this process took the signal: run each case alone, as ctest does";
    // Under nohup SIGHUP stays ignored, as the program leaves it then; the
    // test sends it, so the handler has to take it here.
    ::signal(SIGHUP, SIG_DFL);
    Rig w(c.build, c.family, c.program, c.release,
          QString::fromLatin1(c.settings).split(QLatin1Char('|'), Qt::SkipEmptyParts));
    ASSERT_TRUE(w.start());
    ASSERT_TRUE(c.enter(w)) << "the state was never entered";
    quit_event_loop_on_termination_signals([&w] { w.configurator->finish(); });
    if (*c.faults)
        w.sim->add_faults(*sim::parse_faults(c.faults, nullptr));

    ShownBoxes boxes;
    bool sent = false;
    qsizetype mark = 0;
    QElapsedTimer since;
    QTimer watch;
    watch.setInterval(5);
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (sent || !c.reached(w))
            return;
        sent = true;
        mark = w.journal().size();
        boxes.counting = true;
        since.start();
        ::kill(::getpid(), signal);
    });
    watch.start();
    // Returns once the end has unwound the waits it was called from.
    c.wait(w);
    watch.stop();
    // The program ends when the waits have unwound: that is its two seconds.
    ASSERT_TRUE(sent) << "the state was never reached";
    EXPECT_LT(since.elapsed(), c.end_ms) << "a wait outlived the end";
    ASSERT_TRUE(wait_until([&] { return w.configurator->form->shutdown_done(); }, 10000));
    EXPECT_EQ(boxes.texts, QStringList {}) << "nobody is left to answer";

    // Nothing goes to the instrument after the end, whatever unwound.
    const int after = w.requests();
    wait_until([] { return false; }, 600);
    EXPECT_EQ(w.requests(), after);
    c.left(w, w.journal().mid(mark));

    const QByteArray log = w.folder.read("logfile.txt");
    EXPECT_TRUE(log.endsWith(" - Applicazione: Chiusura\r\n")) << log.right(300).constData();
    EXPECT_EQ(w.folder.read("QSetup.dat").count("\r\n"), 15);
}

// The signal is the name's last part: the run alone of the suite picks the
// SIGTERM cases by it (scripts/test.sh).
INSTANTIATE_TEST_SUITE_P(States, UnattendedEnd,
                         ::testing::Combine(::testing::ValuesIn(kCases), ::testing::Values(SIGTERM, SIGINT, SIGHUP)),
                         [](const ::testing::TestParamInfo<std::tuple<EndCase, int>>& i) {
                             return case_name(std::get<0>(i.param)) + "_SIG" + sigabbrev_np(std::get<1>(i.param));
                         });

} // namespace
} // namespace qv
