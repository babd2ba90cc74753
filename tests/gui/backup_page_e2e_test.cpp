// The Backup / Restore page and the factory page's "Load" in a whole window
// against the simulated instrument: what the buttons start, what the
// technician is asked and told, the file that ends on disk, and the bar;
// and what a restore or a reset leaves on the calibration page.

#include "gui/answer_modes.h"
#include "gui/pages_window.h"

#include "shell/pages/backup_page.h"

#include <QFile>
#include <QFileInfo>
#include <QGroupBox>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedWidget>
#include <gtest/gtest.h>

#include <cmath>

namespace qv {
namespace {

using sim::rtu::AnswerMode;
using test::BoxAnswerer;
using test::wait_until;

// One simulated instrument per build. The name becomes the first half of the test instance name
// built by case_and_answer_mode, so it must stay unique and limited to letters, digits and
// underscores.
struct Instrument {
    const char* name;
    Build build;
    const char* family;
    int program, release;
    const char* capacity; // a setup parameter changed behind the configurator's back
};
// The order matters: entry 0 is the default instrument of BackupWindow and the one BackupAnswers
// runs on. Build B has its own spelling of the capacity parameter, which is why the name travels
// with the entry.
const Instrument kBuilds[] = {
    {"A_KRV", Build::A, "KRV", 1, 6, "CAL_CAPAC"},
    {"B_RBQ", Build::B, "RBQ", 3, 10, "CAL_CAPAC1"},
    {"C_HZL", Build::C, "HZL", 1, 6, "CAL_CAPAC"},
};
// GoogleTest finds this through argument-dependent lookup, so it has to stay in the namespace of
// Instrument; otherwise a failure would print the raw bytes of the struct.
void PrintTo(const Instrument& i, std::ostream* os)
{
    *os << i.name;
}

class BackupWindow : public test::PagesWindow {
public:
    explicit BackupWindow(const Instrument& i = kBuilds[0], AnswerMode answers = AnswerMode::Echo)
        : PagesWindow(i.build, i.family, i.program, i.release, {}, {}, answers)
    {
    }
    BackupPage& page() { return *configurator->data->backup_page(); }
    // Reads the block held by the simulated instrument, not the configurator's copy, so a
    // comparison with it tells what really reached the device.
    QByteArray setup()
    {
        return sim->with([](sim::Instrument& in) { return in.block(SETUP); });
    }
    // The count is cumulative and includes the traffic of the connection itself, so tests take it
    // before an action and compare the difference.
    int seen(sim::RequestKind k)
    {
        return sim->with([k](sim::Instrument& in) { return in.requests_seen(k); });
    }
    // The file dialogs answer with `choice` (empty: cancelled) and count themselves.
    void choose(const QString& choice)
    {
        // The lambda holds its own copy of the choice but reaches the list through this. A later
        // call replaces the earlier choice, which otherwise stays in force for further dialogs.
        configurator->form->file_choice = [this, choice](bool save, const QString&, const QString& filter,
                                                         const QString& extension) {
            dialogs << QStringLiteral("%1 %2 %3").arg(save ? "save" : "open", filter, extension);
            return choice;
        };
    }
    QStringList dialogs;
};

// A missing or unreadable file gives the same empty array as an empty one. The backup cases rely
// on this: where there was no old file, "unchanged" is simply a comparison with an empty array.
QByteArray read(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

class BackupAnswers : public testing::TestWithParam<AnswerMode> {};

TEST_P(BackupAnswers, BackupSavesTheFileOrLeavesTheOldOne)
{
    BackupWindow w(kBuilds[0], GetParam());
    ASSERT_TRUE(w.start());
    EXPECT_EQ(w.get("Barg")->parentWidget(), w.get("GB_Write_all"));
    EXPECT_EQ(w.get("GB_Write_all")->parentWidget(), w.get("GB_9"));
    const QString path = w.folder.file("saved.mem");
    int finished = 0;
    QObject::connect(&w.page(), &BackupPage::backupFinished, [&] { ++finished; });
    // Changed since the connection read it: only a fresh read puts it in the file.
    w.sim->control("set CAL_CAPAC 23456");
    // Taken after the capacity was changed, so it contains 23456. A file written from the values
    // the configurator read at connection would differ from it.
    const QByteArray held = w.setup();

    struct Case {
        const char* name;
        QString choice;
        // A new file is given one answer and an existing file a second one, and that second answer
        // decides whether the old content is replaced.
        std::deque<QString> answers; // message box buttons in order
        QByteArray old;              // the file before, when there is one
        bool written;
    };
    const Case cases[] = {
        {"saved", path, {"btSI"}, {}, true},
        {"cancelled", {}, {}, {}, false},
        {"overwrite NO", path, {"btSI", "BtNO"}, "old", false},
        {"overwrite YES", path, {"btSI", "btSI"}, "old", true},
    };
    for (const Case& c : cases) {
        // All cases share one path, and the "saved" case leaves a file there. Without the removal
        // a later case would start with a file its row doesn't mention.
        QFile::remove(path);
        if (!c.old.isEmpty())
            w.folder.write("saved.mem", c.old);
        w.choose(c.choice);
        const int records = w.seen(sim::RequestKind::RecordRead);
        const int before = finished;
        BoxAnswerer boxes(c.answers);
        // The click is queued so that it runs from the event loop while wait_until is already
        // waiting. The answerer has to exist by then, because the click is what opens the boxes.
        QMetaObject::invokeMethod(w.get<QPushButton>("BtBackup"), &QPushButton::click, Qt::QueuedConnection);
        // The signal is expected on each outcome, cancelling and NO included. Comparing with the
        // count taken before the click ties the wait to this case and not to an earlier one.
        ASSERT_TRUE(wait_until([&] { return finished > before; }, 20000)) << c.name;
        // The setup was read afresh whatever came after.
        EXPECT_GT(w.seen(sim::RequestKind::RecordRead), records) << c.name;
        EXPECT_EQ(w.dialogs.last(), "save Setting(*.mem)|*.mem mem") << c.name;
        EXPECT_TRUE(w.get("BtBackup")->isEnabled()) << c.name;
        EXPECT_TRUE(w.get("Barg")->isHidden()) << c.name;
        const QByteArray on_disk = read(path);
        if (c.written) {
            EXPECT_EQ(on_disk.size(), 384) << c.name;
            // The instrument's setup byte for byte; the first two carry the file's checksum.
            EXPECT_EQ(on_disk.mid(2, held.size() - 2).toHex(' ').toStdString(), held.mid(2).toHex(' ').toStdString())
                << c.name;
        } else {
            EXPECT_EQ(on_disk, c.old) << c.name;
        }
        // Choosing a file is enough to show its name and remember its folder; the case answered
        // with NO expects both although nothing is written. The remembered folder ends in a slash.
        if (!c.choice.isEmpty()) {
            EXPECT_EQ(w.get<QLineEdit>("Efilename")->text(), path) << c.name;
            EXPECT_EQ(w.configurator->settings.directory, QFileInfo(path).absolutePath() + "/") << c.name;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(BackupPage, BackupAnswers, testing::ValuesIn(test::kAnswerModes), test::answer_mode_case);

class LoadAnswers : public testing::TestWithParam<std::tuple<Instrument, AnswerMode>> {};

TEST_P(LoadAnswers, LoadRestoresWithoutQuestionsAndTurnsGreenOnlyOnSuccess)
{
    const auto& [instrument, answers] = GetParam();
    BackupWindow w(instrument, answers);
    ASSERT_TRUE(w.start());
    const BuildProfile& profile = w.configurator->state.profile();
    const QString path = w.folder.file(QStringLiteral("load.") + profile.backup.extension);
    // The file is written straight from the model, without the Backup button, so a failure here
    // points at loading and not at the backup procedure.
    ASSERT_TRUE(scrivi_backup(path, w.configurator->data->model(), w.configurator->state));
    // The length of the setup block in bytes. It cuts the setup out of the file and later gives
    // the number of records a restore has to write.
    const int setup = w.configurator->data->model().fine_byte(SETUP);
    const QByteArray in_file = read(path).left(setup);
    ASSERT_EQ(in_file.size(), setup);
    // The instrument changed since the file was saved: "Load" must bring the file's setup back.
    const QString capacity = w.value(instrument.capacity);
    w.sim->control(QStringLiteral("set %1 12345").arg(instrument.capacity));
    // If the change had not reached the block, the equality checked after the load would hold
    // without anything having been restored.
    ASSERT_NE(w.setup(), in_file);
    bool ok = false;
    int finished = 0;
    // The three procedures of this test share one counter: 1 is the accepted load, 2 the refused
    // restore and 3 the load of a bad file.
    QObject::connect(&w.page(), &BackupPage::restoreFinished, [&](bool r) {
        ok = r;
        ++finished;
    });
    // Every build has it on its factory page.
    auto* load = w.get<QPushButton>("bt_Load");
    ASSERT_TRUE(load);
    EXPECT_EQ(load->parentWidget()->objectName(), "GB_Config");
    w.configurator->form->AbilPannel(13);
    EXPECT_EQ(w.configurator->form->pages->currentWidget(), w.get("GB_13"));
    EXPECT_TRUE(w.get("GB_13")->isAncestorOf(load));
    EXPECT_TRUE(load->isVisibleTo(w.get("GB_13")));
    // The counts are taken and the journal emptied just before the click, so the traffic of
    // connecting isn't mistaken for that of the load.
    const int stores = w.sim->with([](sim::Instrument& in) { return in.setup_stores(); });
    const int record_writes = w.seen(sim::RequestKind::RecordWrite);
    w.sim->with([](sim::Instrument& in) { in.clear_journal(); });

    w.choose(path);
    {
        // No answers are prepared, because no box may open: the answerer is here to record the
        // text of one that does.
        BoxAnswerer boxes;
        QMetaObject::invokeMethod(load, &QPushButton::click, Qt::QueuedConnection);
        ASSERT_TRUE(wait_until([&] { return finished == 1; }, 20000));
        EXPECT_TRUE(ok);
        EXPECT_TRUE(boxes.texts.isEmpty()) << boxes.texts.join('|').toStdString();
    }
    // Build C's "Load" keeps its colour whatever the outcome.
    EXPECT_EQ(load->styleSheet().contains("#008000"), profile.backup.paints_load_green);
    EXPECT_FALSE(w.configurator->state.factory_load);
    EXPECT_TRUE(w.configurator->form->isEnabled());
    EXPECT_EQ(w.sim->with([](sim::Instrument& in) { return in.setup_stores(); }), stores + 1);
    EXPECT_TRUE(w.get("Barg")->isHidden());
    // Each record once, then the store, whose acknowledgement leaves nothing unsaved.
    EXPECT_EQ(w.seen(sim::RequestKind::RecordWrite), record_writes + (setup + 31) / 32);
    // Unlike in the backup test, the first two bytes are compared too: the restored block has to
    // equal the file from its very first byte.
    EXPECT_EQ(w.setup().toHex(' ').toStdString(), in_file.toHex(' ').toStdString());
    EXPECT_EQ(w.value(instrument.capacity), capacity);
    const QStringList sent = w.sim->with([](sim::Instrument& in) {
        return QStringList(in.journal().begin(), in.journal().end());
    });
    // The store command differs between builds and comes from the profile. It has to follow the
    // last record, since a store sent earlier would leave the later records out. A journal without
    // it gives -1, which the assertion catches.
    const qsizetype store_at = sent.indexOf(QStringLiteral("command %1 0").arg(profile.store_setup_command));
    ASSERT_GE(store_at, 0) << sent.join('|').toStdString();
    EXPECT_LT(sent.lastIndexOf("record-write"), store_at) << sent.join('|').toStdString();
    EXPECT_FALSE(w.configurator->state.setup_changed.load());

    // The next "Restore" asks again; NO leaves "Load" as it is and nothing written.
    load->setStyleSheet({});
    const int writes = w.seen(sim::RequestKind::RecordWrite);
    {
        BoxAnswerer boxes({"BtNO"});
        QMetaObject::invokeMethod(w.get<QPushButton>("btRestore"), &QPushButton::click, Qt::QueuedConnection);
        ASSERT_TRUE(wait_until([&] { return finished == 2; }, 20000));
        EXPECT_FALSE(ok);
        ASSERT_FALSE(boxes.texts.isEmpty());
        EXPECT_TRUE(boxes.texts.first().startsWith("Are you sure to restore the file:"));
    }
    EXPECT_FALSE(load->styleSheet().contains("#008000"));
    EXPECT_EQ(w.seen(sim::RequestKind::RecordWrite), writes);

    // "Load" of a file that is refused: not green, the flag cleared.
    w.folder.write("bad.mem", QByteArray(384, 'x'));
    w.choose(w.folder.file("bad.mem"));
    {
        BoxAnswerer boxes({""});
        QMetaObject::invokeMethod(load, &QPushButton::click, Qt::QueuedConnection);
        ASSERT_TRUE(wait_until([&] { return finished == 3; }, 20000));
        EXPECT_FALSE(ok);
        // value(0) gives an empty string when no box was shown, so the comparison fails cleanly
        // instead of indexing past the end of the list.
        EXPECT_EQ(boxes.texts.value(0), "File version not compatible!");
    }
    EXPECT_FALSE(load->styleSheet().contains("#008000"));
    EXPECT_FALSE(w.configurator->state.factory_load);
}

INSTANTIATE_TEST_SUITE_P(BackupPage, LoadAnswers,
                         testing::Combine(testing::ValuesIn(kBuilds), testing::ValuesIn(test::kAnswerModes)),
                         test::case_and_answer_mode<Instrument>);

TEST(BackupPage, ResetAnsweredOrUnanswered)
{
    BackupWindow w;
    ASSERT_TRUE(w.start());
    bool ok = false;
    int finished = 0;
    QObject::connect(&w.page(), &BackupPage::resetFinished, [&](bool r) {
        ok = r;
        ++finished;
    });
    struct Case {
        const char* name;
        const char* fault;
        bool ok;
        const char* message;
    };
    const Case cases[] = {
        {"answered", nullptr, true, "Instrument have been Reset successfully!"},
        {"unanswered", "drop:cfgcmd=160:0", false, "Error!!"},
    };
    for (const Case& c : cases) {
        // Online again before each reset.
        ASSERT_TRUE(wait_until([&] { return w.get("btReset")->isEnabled() && w.configurator->state.read_complete.load(); }, 30000))
            << c.name;
        // The fault makes the simulated instrument drop the reset command, so the configurator
        // gets no acknowledgement and has to report an error.
        if (c.fault)
            w.sim->control(QStringLiteral("fault ") + c.fault);
        // The first answer confirms the question, the second closes the box with the result.
        BoxAnswerer boxes({"btSI", "btOK"});
        const int before = finished;
        QMetaObject::invokeMethod(w.get<QPushButton>("btReset"), &QPushButton::click, Qt::QueuedConnection);
        ASSERT_TRUE(wait_until([&] { return finished > before; }, 30000)) << c.name;
        EXPECT_EQ(ok, c.ok) << c.name;
        // The finished signal doesn't prove that the result box has already been recorded. Waiting
        // for two texts keeps the index 1 below within range.
        ASSERT_TRUE(wait_until([&] { return boxes.texts.size() >= 2; }, 10000)) << c.name;
        EXPECT_EQ(boxes.texts[0], "Are you sure to reset the instrument?");
        EXPECT_EQ(boxes.texts[1], c.message) << c.name;
        // Has to come before the wait for the buttons, so that the fault is gone while the
        // instrument comes back online and can't reach into the next case.
        w.sim->control("clear-faults");
        // The three buttons come back once the instrument is online again.
        EXPECT_TRUE(wait_until([&] {
            return w.get("btReset")->isEnabled() && w.get("btRestore")->isEnabled() && w.get("BtBackup")->isEnabled();
        }, 30000)) << c.name;
    }
}

TEST(BackupPage, BargFollowsASetupWriteAndHidesAfterACommand)
{
    BackupWindow w;
    ASSERT_TRUE(w.start());
    auto* bar = w.get<QProgressBar>("Barg");
    // The bar is hidden again when the write returns, so its progress can only be judged from the
    // values recorded on the way. Nothing waits here: the write is expected to be complete when
    // the call returns.
    QList<int> values;
    QObject::connect(bar, &QProgressBar::valueChanged, [&](int v) { values << v; });
    Connection* connection = w.configurator->data->connection();
    BoxAnswerer boxes({"btSI"});
    connection->write_setup_block();
    EXPECT_EQ(bar->maximum(), w.configurator->data->model().fine_byte(SETUP));
    EXPECT_TRUE(values.contains(bar->maximum()));
    EXPECT_TRUE(bar->isHidden());

    // Shown by hand, because the write has just hidden it and the check after the command would
    // otherwise pass without the command doing anything.
    bar->show();
    w.configurator->data->link().command(0, 2);
    EXPECT_TRUE(bar->isHidden());
}

struct CalibrationCase {
    const char* name;
    Build build;
    const char* family;
    int program, release;
    QStringList scale; // a 10000 cell at 2 mV/V, no decimals
    bool reset;        // a factory reset, else a restore of a file saved before the calibration
};
void PrintTo(const CalibrationCase& c, std::ostream* os)
{
    *os << c.name;
}
// These lists must stay above kCalibrationCases, which copies them while the program starts.
// Objects of one source file are initialised in order of definition, so below it they would be
// copied before they exist.
const QStringList kScaleA = {"CAL_DECIMAL 0", "CAL_VALDIV 1", "CAL_CAPAC 10000", "CAL_SENSIT 20000"};
const QStringList kScaleB = {"CAL_DECIMAL1 0", "CAL_VALDIV1 1", "CAL_CAPAC1 10000", "CAL_SENSIT1 20000"};
const CalibrationCase kCalibrationCases[] = {
    {"A_restore", Build::A, "KRV", 1, 6, kScaleA, false},
    {"A_reset", Build::A, "KRV", 1, 6, kScaleA, true},
    {"B_restore", Build::B, "RBQ", 3, 10, kScaleB, false},
    {"B_reset", Build::B, "RBQ", 3, 10, kScaleB, true},
};

// What the calibration page shows: where the wizard stands and the table.
struct CalibrationShown {
    bool at_first_point = false; // point 1 open, the later ones and Restart hidden
    QStringList signals_, weights, gravity;
};

class CalibrationAfter : public testing::TestWithParam<CalibrationCase> {};

TEST_P(CalibrationAfter, TheWizardIsBackAtItsFirstPointAndTheTableShowsZerosWithNothingWritten)
{
    const CalibrationCase& c = GetParam();
    test::PagesWindow w(c.build, c.family, c.program, c.release, c.scale);
    ASSERT_TRUE(w.start());
    w.sim->control("noise 0");
    w.sim->control("cell 1 10000 2");
    BackupPage& page = *w.configurator->data->backup_page();
    // Takes a fresh snapshot on each call, so the same checks serve before the calibration, after
    // it and at the end of the procedure.
    auto shown = [&w] {
        CalibrationShown s;
        s.at_first_point = w.get("bt_acquire1")->isEnabled() && w.get("bt_acquire2")->isHidden() &&
                           w.get("BtReset_cal")->isHidden();
        for (int p = 1; p <= 5; ++p) {
            s.signals_ << w.text(QStringLiteral("e_sig%1").arg(p).toLatin1().constData());
            s.weights << w.text(QStringLiteral("Epeso%1a").arg(p).toLatin1().constData());
        }
        s.gravity << w.text("E_G_Cal") << w.text("E_G_use");
        return s;
    };
    const QStringList zeros_signal(5, QStringLiteral("0.0000")), zeros_weight(5, QStringLiteral("0"));
    // The file to restore holds an empty table.
    const QString path = w.folder.file(QStringLiteral("before.") + w.configurator->state.profile().backup.extension);
    // The file must be saved while the table is still empty. These two checks guard that: with
    // other values in the file, a restore would rightly bring those back instead of zeros.
    ASSERT_EQ(shown().signals_, zeros_signal);
    ASSERT_EQ(shown().weights, zeros_weight);
    ASSERT_TRUE(scrivi_backup(path, w.configurator->data->model(), w.configurator->state));

    // A load on and a stable poll showing it.
    auto load = [&w](int weight) {
        w.sim->control(QStringLiteral("load %1").arg(weight));
        const quint64 at = w.configurator->data->link().poll_serial();
        return wait_until(
            [&] {
                const auto& s = w.configurator->form->live_data().status[0];
                return s && (*s & 2) && w.configurator->data->link().poll_serial() > at + 2;
            },
            10000);
    };
    {
        BoxAnswerer boxes;
        ASSERT_TRUE(load(0));
        // The order is that of the wizard: zero with nothing on, then half the capacity as the
        // first point. The second acquire button opening proves that the point was accepted.
        w.get<QPushButton>("bt_zero")->click();
        ASSERT_TRUE(load(5000));
        w.get<QLineEdit>("Epeso1")->setText("5000");
        w.get<QPushButton>("bt_acquire1")->click();
        ASSERT_TRUE(w.get("bt_acquire2")->isEnabled()) << boxes.texts.join('|').toStdString();
        // The table's first row typed in, and the gravity shown.
        w.leave("Epeso1a", "3000");
        w.leave("e_sig1", "0.6000");
        w.get<QLineEdit>("E_G_Cal")->setText("9.80665");
        w.settle();
    }
    // Confirms that the wizard has moved on and the table is filled. Without this, finding the
    // initial state at the end would prove nothing.
    ASSERT_FALSE(shown().at_first_point);
    ASSERT_NE(shown().weights, zeros_weight);
    ASSERT_TRUE(wait_until([&] { return w.get("btReset")->isEnabled(); }, 10000));
    // Drops what the calibration itself wrote, table rows included, so that the later search sees
    // only what the restore or reset sent.
    w.sim->with([](sim::Instrument& in) { in.clear_journal(); });

    // What the page shows the moment the procedure reports its end.
    std::optional<CalibrationShown> after;
    bool ok = false;
    auto taken = [&](bool r) {
        ok = r;
        after = shown();
    };
    QObject::connect(&page, &BackupPage::restoreFinished, &page, taken);
    QObject::connect(&page, &BackupPage::resetFinished, &page, taken);
    // A restore is given one more confirmation than a reset before the box with the result.
    BoxAnswerer boxes(c.reset ? std::deque<QString> {"btSI", "btOK"} : std::deque<QString> {"btSI", "btSI", "btOK"});
    if (c.reset) {
        QMetaObject::invokeMethod(w.get<QPushButton>("btReset"), &QPushButton::click, Qt::QueuedConnection);
    } else {
        w.configurator->form->file_choice = [path](bool, const QString&, const QString&, const QString&) { return path; };
        QMetaObject::invokeMethod(w.get<QPushButton>("btRestore"), &QPushButton::click, Qt::QueuedConnection);
    }
    ASSERT_TRUE(wait_until([&] { return after.has_value(); }, 30000)) << boxes.texts.join('|').toStdString();
    EXPECT_TRUE(ok) << boxes.texts.join('|').toStdString();
    EXPECT_TRUE(after->at_first_point);
    EXPECT_EQ(after->signals_, zeros_signal);
    EXPECT_EQ(after->weights, zeros_weight);
    // A reset clears the gravity shown too; a restore shows the file's.
    if (c.reset) {
        EXPECT_EQ(after->gravity, QStringList({"0.00000", "0.00000"}));
    }

    // Online again; nothing of the table or the gravity went to the instrument.
    ASSERT_TRUE(wait_until([&] { return w.configurator->state.connected.load() && w.configurator->state.read_complete.load(); },
                           30000));
    w.settle();
    const QStringList sent = w.sim->with([](sim::Instrument& in) {
        return QStringList(in.journal().begin(), in.journal().end());
    });
    const QStringList table_writes =
        sent.filter(QRegularExpression(QStringLiteral("^write (CAL_[XY]_LINEAR|CAL_ZERO_LINEAR|CAL_G_|G_CAL|G_USE)")));
    EXPECT_TRUE(table_writes.isEmpty()) << sent.join('|').toStdString();
    // Shows that the journal did record the procedure, a reset as cfgcmd and a restore as
    // record-write. An empty journal would otherwise pass the check above.
    EXPECT_FALSE(sent.filter(QRegularExpression(QLatin1String(c.reset ? "^cfgcmd" : "^record-write"))).isEmpty())
        << sent.join('|').toStdString();
}

INSTANTIATE_TEST_SUITE_P(BackupPage, CalibrationAfter, testing::ValuesIn(kCalibrationCases),
                         [](const testing::TestParamInfo<CalibrationCase>& i) { return std::string(i.param.name); });

} // namespace
} // namespace qv
