// The Compare window in a whole window against the simulated instrument:
// it opens from the Backup / Restore page's button, names each differing
// parameter by the caption and page it has there, writes nothing, and
// saves its list.

#include "gui/pages_window.h"

#include "shell/dialogs/compare_window.h"
#include "weighing/backup.h"

#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QPushButton>
#include <QTableWidget>
#include <gtest/gtest.h>

namespace qv {
namespace {

using test::wait_until;

// One case of the suite: the simulated instrument to start and the build of the program that talks
// to it.
struct Instrument {
    const char* name;
    Build build;
    const char* family;
    int program, release;
};
const Instrument kBuilds[] = {
    {"A_KRV", Build::A, "KRV", 1, 6},
    {"B_RBQ", Build::B, "RBQ", 3, 10},
    {"C_HZL", Build::C, "HZL", 1, 6},
};
// GoogleTest finds this by the argument's namespace and prints the case's name instead of the
// bytes of the struct.
void PrintTo(const Instrument& i, std::ostream* os)
{
    *os << i.name;
}

// Gives nullptr unless a Compare window is visible, so one that is closed but not yet destroyed
// counts as gone. The test waits on it both for the opening and for the closing.
TFcompare* compare_window()
{
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* c = qobject_cast<TFcompare*>(w); c && c->isVisible())
            return c;
    return nullptr;
}

class CompareWindow : public testing::TestWithParam<Instrument> {};

TEST_P(CompareWindow, OpensFromItsButtonShowsTheRowsAndSavesTheList)
{
    const Instrument& in = GetParam();
    test::PagesWindow w(in.build, in.family, in.program, in.release, {});
    ASSERT_TRUE(w.start());
    ParameterModel& model = w.configurator->data->model();
    const int factor = *compare::entry_named(model, "FLT_FACTOR");
    const QString was = model.text(factor);
    // A value other than 3 becomes 3, and 3 becomes 4, so the file is sure to differ from the
    // instrument.
    const QString now = was == "3" ? "4" : "3";
    // The changed value lives in the model just long enough to be written into the backup. The
    // snapshot then puts the old one back, which leaves the difference in the file alone.
    const ParameterModel::Snapshot kept = model.snapshot();
    ASSERT_EQ(model.encode_value(factor, now), ParameterModel::StoreResult::Ok);
    const QString path = w.folder.file("compare.bak");
    ASSERT_TRUE(scrivi_backup(path, model, w.configurator->state));
    model.ripristina(kept);
    const QString csv = w.folder.file("list.csv");
    QStringList dialogs;
    // Takes the place of the file dialogs: saving gets the list's path, opening gets the backup,
    // and each request is noted for the check of their order.
    w.configurator->form->file_choice = [&](bool save, const QString&, const QString&, const QString& extension) {
        dialogs << (save ? "save " : "open ") + extension;
        return save ? csv : path;
    };
    // Drops the traffic of start-up, so the journal read below holds what came after it.
    w.sim->with([](sim::Instrument& i) { i.clear_journal(); });

    // Queued, so the click is handled while the wait below runs and cannot hold up the test here.
    QMetaObject::invokeMethod(w.get<QPushButton>("btCompare"), &QPushButton::click, Qt::QueuedConnection);
    ASSERT_TRUE(wait_until([] { return compare_window() && compare_window()->btSaveList->isEnabled(); }, 20000));
    TFcompare* c = compare_window();
    for (QObject* o : c->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        EXPECT_FALSE(o->objectName().isEmpty()) << o->metaObject()->className();

    // The row of the filter: its caption and page as the pages show it.
    int row = -1;
    // The tip carries the parameter's name while the cell shows its caption, so the row is looked
    // up by the tip.
    for (int r = 0; r < c->Grid->rowCount(); ++r)
        if (c->Grid->item(r, 0)->toolTip() == "FLT_FACTOR")
            row = r;
    ASSERT_GE(row, 0);
    EXPECT_NE(c->Grid->item(row, 0)->text(), "FLT_FACTOR");
    EXPECT_FALSE(c->Grid->item(row, 1)->text().isEmpty());
    // The filter's list shows an index as its item: that is what the value means on the page,
    // and the index the instrument stores stays at hand in the tip.
    auto* filter = w.get<QComboBox>("CbFilter");
    ASSERT_TRUE(filter);
    EXPECT_EQ(c->Grid->item(row, 2)->text(), filter->itemText(was.toInt()));
    EXPECT_EQ(c->Grid->item(row, 3)->text(), filter->itemText(now.toInt()));
    EXPECT_NE(c->Grid->item(row, 2)->text(), was);
    EXPECT_EQ(c->Grid->item(row, 2)->toolTip(), was);
    EXPECT_EQ(c->Grid->item(row, 3)->toolTip(), now);
    EXPECT_EQ(c->Grid->rowCount(), int(c->compare()->differences().size()));
    const QStringList sent = w.sim->with([](sim::Instrument& i) { return QStringList(i.journal().begin(), i.journal().end()); });
    // The filter matches part of an entry, so any kind of request with "write" in its name would
    // fail here.
    EXPECT_TRUE(sent.filter("write").isEmpty()) << sent.join('|').toStdString();
    EXPECT_FALSE(sent.filter("record-read").isEmpty());

    c->btSaveList->click();
    QFile f(csv);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QStringList lines = QString::fromUtf8(f.readAll()).split("\r\n", Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), c->Grid->rowCount() + 1);
    EXPECT_EQ(lines.first(), "code,name,caption,page,instrument,file");
    // The list keeps the stored values, not the item texts of the grid: with 3 on the instrument
    // and 4 in the file the line ends in ",3,4".
    EXPECT_EQ(lines.filter(QRegularExpression("^\\d+,FLT_FACTOR,.*," + was + "," + now + "$")).size(), 1)
        << lines.join('\n').toStdString();
    EXPECT_EQ(dialogs, (QStringList {"open " + QString::fromLatin1(w.configurator->state.profile().backup.extension), "save csv"}));

    c->btClose->click();
    EXPECT_TRUE(wait_until([] { return !compare_window(); }, 5000));
}

INSTANTIATE_TEST_SUITE_P(Builds, CompareWindow, testing::ValuesIn(kBuilds),
                         [](const testing::TestParamInfo<Instrument>& i) { return std::string(i.param.name); });

} // namespace
} // namespace qv
