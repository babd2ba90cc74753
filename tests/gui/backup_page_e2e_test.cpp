// The Backup / Restore page and the factory page's "Load" in a whole window
// against the simulated instrument: what the buttons start, what the
// technician is asked and told, the file that ends on disk, and the bar.

#include "gui/pages_window.h"

#include "shell/backup_page.h"

#include <QFile>
#include <QFileInfo>
#include <QGroupBox>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <gtest/gtest.h>

namespace qv {
namespace {

using test::BoxAnswerer;
using test::wait_until;

class BackupWindow : public test::PagesWindow {
public:
    BackupWindow() : PagesWindow(Build::A, "KRV", 1, 6, {}) {}
    BackupPage& page() { return *configurator->data->backup_page(); }
    // The file dialogs answer with `choice` (empty: cancelled) and count themselves.
    void choose(const QString& choice)
    {
        configurator->form->file_choice = [this, choice](bool save, const QString&, const QString& filter,
                                                         const QString& extension) {
            dialogs << QStringLiteral("%1 %2 %3").arg(save ? "save" : "open", filter, extension);
            return choice;
        };
    }
    QStringList dialogs;
};

QByteArray read(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

TEST(BackupPage, BackupSavesTheFileOrLeavesTheOldOne)
{
    BackupWindow w;
    ASSERT_TRUE(w.start());
    EXPECT_EQ(w.get("Barg")->parentWidget(), w.get("GB_Write_all"));
    EXPECT_EQ(w.get("GB_Write_all")->parentWidget(), w.get("GB_9"));
    const QString path = w.folder.file("saved.mem");
    int finished = 0;
    QObject::connect(&w.page(), &BackupPage::backupFinished, [&] { ++finished; });

    struct Case {
        const char* name;
        QString choice;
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
        QFile::remove(path);
        if (!c.old.isEmpty())
            w.folder.write("saved.mem", c.old);
        w.choose(c.choice);
        const int records = w.sim->with([](sim::Instrument& in) { return in.requests_seen(sim::RequestKind::RecordRead); });
        const int before = finished;
        BoxAnswerer boxes(c.answers);
        QMetaObject::invokeMethod(w.get<QPushButton>("BtBackup"), &QPushButton::click, Qt::QueuedConnection);
        ASSERT_TRUE(wait_until([&] { return finished > before; }, 20000)) << c.name;
        // The setup was read afresh whatever came after.
        EXPECT_GT(w.sim->with([](sim::Instrument& in) { return in.requests_seen(sim::RequestKind::RecordRead); }), records)
            << c.name;
        EXPECT_EQ(w.dialogs.last(), "save Setting(*.mem)|*.mem mem") << c.name;
        EXPECT_TRUE(w.get("BtBackup")->isEnabled()) << c.name;
        EXPECT_TRUE(w.get("Barg")->isHidden()) << c.name;
        const QByteArray on_disk = read(path);
        if (c.written)
            EXPECT_EQ(on_disk.size(), 384) << c.name;
        else
            EXPECT_EQ(on_disk, c.old) << c.name;
        if (!c.choice.isEmpty()) {
            EXPECT_EQ(w.get<QLineEdit>("Efilename")->text(), path) << c.name;
            EXPECT_EQ(w.configurator->settings.directory, QFileInfo(path).absolutePath() + "/") << c.name;
        }
    }
}

TEST(BackupPage, LoadRestoresWithoutQuestionsAndTurnsGreenOnlyOnSuccess)
{
    BackupWindow w;
    ASSERT_TRUE(w.start());
    const QString path = w.folder.file("load.mem");
    ASSERT_TRUE(scrivi_backup(path, w.configurator->data->model(), w.configurator->state));
    bool ok = false;
    int finished = 0;
    QObject::connect(&w.page(), &BackupPage::restoreFinished, [&](bool r) {
        ok = r;
        ++finished;
    });
    auto* load = w.get<QPushButton>("bt_Load");
    ASSERT_TRUE(load);
    EXPECT_EQ(load->parentWidget()->objectName(), "GB_Config");
    const int stores = w.sim->with([](sim::Instrument& in) { return in.setup_stores(); });

    w.choose(path);
    {
        BoxAnswerer boxes;
        QMetaObject::invokeMethod(load, &QPushButton::click, Qt::QueuedConnection);
        ASSERT_TRUE(wait_until([&] { return finished == 1; }, 20000));
        EXPECT_TRUE(ok);
        EXPECT_TRUE(boxes.texts.isEmpty());
    }
    EXPECT_TRUE(load->styleSheet().contains("#008000"));
    EXPECT_FALSE(w.configurator->state.factory_load);
    EXPECT_TRUE(w.configurator->form->isEnabled());
    EXPECT_EQ(w.sim->with([](sim::Instrument& in) { return in.setup_stores(); }), stores + 1);
    EXPECT_TRUE(w.get("Barg")->isHidden());

    // The next "Restore" asks again; NO leaves "Load" as it is and nothing written.
    load->setStyleSheet({});
    const int writes = w.sim->with([](sim::Instrument& in) { return in.requests_seen(sim::RequestKind::RecordWrite); });
    {
        BoxAnswerer boxes({"BtNO"});
        QMetaObject::invokeMethod(w.get<QPushButton>("btRestore"), &QPushButton::click, Qt::QueuedConnection);
        ASSERT_TRUE(wait_until([&] { return finished == 2; }, 20000));
        EXPECT_FALSE(ok);
        ASSERT_FALSE(boxes.texts.isEmpty());
        EXPECT_TRUE(boxes.texts.first().startsWith("Are you sure to restore the file:"));
    }
    EXPECT_FALSE(load->styleSheet().contains("#008000"));
    EXPECT_EQ(w.sim->with([](sim::Instrument& in) { return in.requests_seen(sim::RequestKind::RecordWrite); }), writes);

    // "Load" of a file that is refused: not green, the flag cleared.
    w.folder.write("bad.mem", QByteArray(384, 'x'));
    w.choose(w.folder.file("bad.mem"));
    {
        BoxAnswerer boxes({""});
        QMetaObject::invokeMethod(load, &QPushButton::click, Qt::QueuedConnection);
        ASSERT_TRUE(wait_until([&] { return finished == 3; }, 20000));
        EXPECT_FALSE(ok);
        EXPECT_EQ(boxes.texts.value(0), "File version not compatible!");
    }
    EXPECT_FALSE(load->styleSheet().contains("#008000"));
    EXPECT_FALSE(w.configurator->state.factory_load);
}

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
        if (c.fault)
            w.sim->control(QStringLiteral("fault ") + c.fault);
        BoxAnswerer boxes({"btSI", "btOK"});
        const int before = finished;
        QMetaObject::invokeMethod(w.get<QPushButton>("btReset"), &QPushButton::click, Qt::QueuedConnection);
        ASSERT_TRUE(wait_until([&] { return finished > before; }, 30000)) << c.name;
        EXPECT_EQ(ok, c.ok) << c.name;
        ASSERT_TRUE(wait_until([&] { return boxes.texts.size() >= 2; }, 10000)) << c.name;
        EXPECT_EQ(boxes.texts[0], "Are you sure to reset the instrument?");
        EXPECT_EQ(boxes.texts[1], c.message) << c.name;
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
    QList<int> values;
    QObject::connect(bar, &QProgressBar::valueChanged, [&](int v) { values << v; });
    Connection* connection = w.configurator->data->connection();
    BoxAnswerer boxes({"btSI"});
    connection->write_setup_block();
    EXPECT_EQ(bar->maximum(), w.configurator->data->model().fine_byte(SETUP));
    EXPECT_TRUE(values.contains(bar->maximum()));
    EXPECT_TRUE(bar->isHidden());

    bar->show();
    w.configurator->data->link().command(0, 2);
    EXPECT_TRUE(bar->isHidden());
}

} // namespace
} // namespace qv
