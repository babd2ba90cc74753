// The "Tools" menu from "Tools.txt" and the editor that writes it.

#include "gui/language_support.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <gtest/gtest.h>

namespace qv {
namespace {

using test::AllWindows;
using test::BoxAnswerer;
using test::wait_until;

// Counts the "Close COM" releases while it lives, in place of the program's
// steps; those come back when it goes.
struct ToolReleases : NoWindowSteps {
    // The earlier steps are read before this object takes their place, as members are set before
    // the body runs. The form must outlive it, since the destructor puts them back.
    ToolReleases(TForm1& f, int& n) : form(f), previous(f.steps()), count(n) { form.set_steps(this); }
    ~ToolReleases() override { form.set_steps(&previous); }
    void release_port_for_tool() override { ++count; }
    TForm1& form;
    WindowSteps& previous;
    int& count;
};

// The captions of the tool items, in menu order, and where the separator is.
QStringList tools_menu(TForm1& f)
{
    // An item becomes "name:caption", such as "mytool0:Calc", and the separator "|", so names,
    // captions and order are compared in one go.
    QStringList out;
    for (QAction* a : f.findChild<QMenu*>("Tools1")->actions())
        out << (a->isSeparator() ? QStringLiteral("|") : a->objectName() + ":" + a->text());
    return out;
}

TEST(ToolMenu, ItemsSitBeforeTheSeparatorInFileOrder)
{
    struct Case {
        const char* what;
        QByteArray file;
        // The number in a name is the line's index in the file, not the place in the menu: "Notes"
        // has no "=" and makes no item but still uses up 1, so Term is mytool2. "Seven" is the
        // seventh line after empty and unusable ones, hence mytool6.
        QStringList menu;
    } cases[] = {
        {"two tools around a line without =", "Calc=/bin/calc\r\nNotes\r\nTerm=/bin/term\r\n",
         {"mytool0:Calc", "mytool2:Term", "|", "AddTool1:Manage Tool"}},
        {"a line starting with =", "=/bin/x\r\nOk=/bin/ok\r\n", {"mytool1:Ok", "|", "AddTool1:Manage Tool"}},
        {"first entry on line 7", "\r\n\r\n\r\n=a\r\nb\r\n\r\nSeven=/bin/s\r\n",
         {"mytool6:Seven", "|", "AddTool1:Manage Tool"}},
        {"eleven lines: ten tools", [] {
             QByteArray f;
             // Lines T0 to T10; the expected menu ends at T9, as the eleventh line makes no item.
             for (int i = 0; i < 11; ++i)
                 f += "T" + QByteArray::number(i) + "=/bin/t\r\n";
             return f;
         }(),
         {"mytool0:T0", "mytool1:T1", "mytool2:T2", "mytool3:T3", "mytool4:T4", "mytool5:T5", "mytool6:T6",
          "mytool7:T7", "mytool8:T8", "mytool9:T9", "|", "AddTool1:Manage Tool"}},
        {"LF only", "A=/a\nB=/b\n", {"mytool0:A", "mytool1:B", "|", "AddTool1:Manage Tool"}},
        {"empty file", "", {"|", "AddTool1:Manage Tool"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        AllWindows w(Build::A, "English", false);
        ASSERT_TRUE(w.started);
        // The file comes after the windows have started, so the menu has to be loaded again by
        // hand.
        w.folder.write("Tools.txt", c.file);
        w.form().loadtool();
        EXPECT_EQ(tools_menu(w.form()), c.menu);
        // Loading again does not add them twice.
        w.form().loadtool();
        EXPECT_EQ(tools_menu(w.form()), c.menu);
    }
}

TEST(ToolMenu, AClickStartsThatLinesProgramAndAMissingOneNothing)
{
    AllWindows w(Build::B, "English", false);
    ASSERT_TRUE(w.started);
    w.folder.write("calc", "x");
    w.folder.write("term", "x");
    // calc and term may be executed, notes.txt may not, and "gone" is not made at all; this gives
    // the different outcomes of the clicks below.
    QFile::setPermissions(w.folder.file("calc"), QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    QFile::setPermissions(w.folder.file("term"), QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    w.folder.write("notes.txt", "x");
    // By line index, Calc is mytool0, Notes makes no item, Term is mytool2, Gone is mytool3 and
    // Text is mytool4.
    w.folder.write("Tools.txt", ("Calc=" + w.folder.file("calc") + "\r\nNotes\r\nTerm=" + w.folder.file("term") +
                                 "\r\nGone=" + w.folder.file("gone") + "\r\nText=" + w.folder.file("notes.txt") +
                                 "\r\n")
                                    .toUtf8());
    w.form().loadtool();
    QStringList started, opened;
    int released = 0;
    // Stands in for the real start: it notes the path and reports success, so no program runs.
    w.form().start_program = [&started](const QString& p) {
        started << p;
        return true;
    };
    w.form().open_url = [&opened](const QUrl& u) {
        opened << u.toLocalFile();
        return true;
    };
    // Declared after `w` and so destroyed before it, while the form that gets its steps back still
    // lives.
    ToolReleases releases(w.form(), released);
    auto click = [&w](const char* name) { w.form().findChild<QAction*>(name)->trigger(); };
    click("mytool2");
    EXPECT_EQ(started, QStringList {w.folder.file("term")});
    click("mytool3");
    EXPECT_EQ(started.size(), 1); // gone: nothing, silently
    click("mytool4");
    EXPECT_EQ(opened, QStringList {w.folder.file("notes.txt")}); // not a program: the desktop opens it
    // None of these paths ends in "*", so the port must not be released.
    EXPECT_EQ(released, 0);

    // A program that will not start is said and logged.
    w.form().start_program = [](const QString&) { return false; };
    // Has to be there before the click, as the message box waits for an answer.
    BoxAnswerer boxes;
    click("mytool0");
    ASSERT_EQ(boxes.texts.size(), 1);
    EXPECT_TRUE(boxes.texts[0].startsWith("The program could not be started:"));
    EXPECT_TRUE(w.folder.read("logfile.txt").contains("Errore: Avvio strumento"));
}

struct EditorRig {
    explicit EditorRig(Build b, const QByteArray& tools = QByteArray()) : w(b, "English", false)
    {
        // A null array, the default, leaves the folder without a Tools.txt, while an empty but not
        // null one would write an empty file.
        if (!tools.isNull())
            w.folder.write("Tools.txt", tools);
        w.form().loadtool();
        w.form().AddTool1Click();
    }
    // Valid while an editor is open; tool_box() is null once it has closed.
    TToolbox& ed() { return *w.form().tool_box(); }
    // isHidden() tells whether the field itself was hidden; isVisible() would also be false when
    // merely its window is not shown.
    bool edit_area() { return !ed().Etoolname->isHidden(); }
    void add(const QString& name, const QString& prog, bool close_com = false)
    {
        ed().BT_add->click();
        ed().Etoolname->setText(name);
        ed().Etoolprog->setText(prog);
        // The check box does not exist in build A, where `close_com` is therefore ignored.
        if (ed().cb_closecom)
            ed().cb_closecom->setChecked(close_com);
        ed().bt_ok->click();
    }
    void close()
    {
        ed().close();
        // The editor goes some time after close(), so events run until the form no longer holds
        // one.
        wait_until([this] { return !w.form().tool_box(); }, 15000);
    }
    AllWindows w;
};

TEST(ToolBoxEditor, TenEntriesHideAddAndDeletingOneShowsItAgain)
{
    QByteArray nine;
    // Nine entries are one short of the limit, so a single add reaches it.
    for (int i = 0; i < 9; ++i)
        nine += "T" + QByteArray::number(i) + "=/bin/t\r\n";
    EditorRig r(Build::A, nine);
    EXPECT_EQ(r.ed().VLtool->rowCount(), 9);
    EXPECT_FALSE(r.ed().BT_add->isHidden());
    EXPECT_FALSE(r.edit_area());
    r.add("Ten", "/bin/ten");
    EXPECT_EQ(r.ed().VLtool->rowCount(), 10);
    EXPECT_TRUE(r.ed().BT_add->isHidden());
    EXPECT_FALSE(r.edit_area());
    // Row 2 is the third entry, T2, which is why the saved file goes from T1 straight to T3.
    r.ed().VLtool->selectRow(2);
    r.ed().bt_delete->click();
    EXPECT_EQ(r.ed().VLtool->rowCount(), 9);
    EXPECT_FALSE(r.ed().BT_add->isHidden());
    // The list is written when the editor closes, so the file is read after this.
    r.close();
    EXPECT_TRUE(r.w.folder.read("Tools.txt").startsWith("T0=/bin/t\r\nT1=/bin/t\r\nT3=/bin/t\r\n"));
    EXPECT_TRUE(r.w.folder.read("Tools.txt").endsWith("Ten=/bin/ten\r\n"));
}

TEST(ToolBoxEditor, EditingARowAndDeletingTheLastOne)
{
    EditorRig r(Build::A, "Calc=/bin/calc\r\n=lead\r\n");
    // A line starting with "=" is a nameless row.
    ASSERT_EQ(r.ed().VLtool->rowCount(), 2);
    EXPECT_EQ(r.ed().VLtool->item(1, 0)->text(), "");
    EXPECT_EQ(r.ed().VLtool->item(1, 1)->text(), "lead");
    EXPECT_FALSE(r.ed().cb_closecom); // build A has no "Close COM"
    r.ed().VLtool->selectRow(0);
    r.ed().bt_editClick();
    EXPECT_TRUE(r.edit_area());
    EXPECT_EQ(r.ed().Etoolname->text(), "Calc");
    r.ed().Etoolprog->setText("/opt/new calc*");
    r.ed().bt_ok->click();
    EXPECT_EQ(r.ed().VLtool->item(0, 1)->text(), "/opt/new calc*"); // kept as typed
    // Deleting row 0 moves the next entry up into its place, so the same row deleted twice empties
    // the list.
    for (int i = 0; i < 2; ++i) {
        r.ed().VLtool->selectRow(0);
        r.ed().bt_delete->click();
    }
    EXPECT_TRUE(r.ed().bt_delete->isHidden());
    r.close();
    // An empty list is an empty file, which makes no tool.
    EXPECT_EQ(r.w.folder.read("Tools.txt"), QByteArray());
    EXPECT_EQ(r.w.form().tools().size(), 0);
}

TEST(ToolBoxEditor, CloseComIsTheStarOfThePath)
{
    EditorRig r(Build::B, QByteArray());
    EXPECT_TRUE(r.ed().bt_delete->isHidden()); // no file: an empty list
    r.add("Flash", "/opt/flash", true);
    r.add("View", "/opt/view", false);
    EXPECT_FALSE(r.ed().bt_delete->isHidden());
    r.close();
    // The check mark is saved as a "*" after the path. Loading takes it off again: "/opt/flash*"
    // becomes the program "/opt/flash" with close_com set.
    EXPECT_EQ(r.w.folder.read("Tools.txt"), QByteArray("Flash=/opt/flash*\r\nView=/opt/view\r\n"));
    ASSERT_EQ(r.w.form().tools().size(), 2);
    EXPECT_TRUE(r.w.form().tools()[0].close_com);
    EXPECT_EQ(r.w.form().tools()[0].program, "/opt/flash");
    EXPECT_FALSE(r.w.form().tools()[1].close_com);

    r.w.form().AddTool1Click();
    // Picking a row fills the fields from it: the star goes to the check box and the path without
    // it to the program field.
    r.ed().VLtoolClick(0);
    EXPECT_TRUE(r.ed().cb_closecom->isChecked());
    EXPECT_EQ(r.ed().Etoolprog->text(), "/opt/flash");
    r.ed().VLtoolClick(1);
    EXPECT_FALSE(r.ed().cb_closecom->isChecked());
    r.close();
}

TEST(ToolBoxEditor, OneEditorHoldsTheTrafficUntilAMomentAfterItClosed)
{
    EditorRig r(Build::C);
    TToolbox* first = r.w.form().tool_box();
    r.w.form().AddTool1Click();
    EXPECT_EQ(r.w.form().tool_box(), first); // one editor
    EXPECT_TRUE(r.w.configurator->state.hold_traffic.load());
    // The program field opens the file dialog in the folder of its path.
    QStringList asked;
    // Notes the save flag and the starting folder: "0:" is a dialog for opening with no folder
    // given. The returned path is what the user would have picked.
    r.w.form().file_choice = [&asked](bool save, const QString& folder, const QString&, const QString&) {
        asked << QString::number(save) + ":" + folder;
        return QStringLiteral("/opt/chosen tool");
    };
    r.ed().BT_add->click();
    r.ed().EtoolprogClick();
    // Replaces the path chosen just before; the next dialog must start in its folder, so
    // "/usr/local/bin/thing" gives "/usr/local/bin".
    r.ed().Etoolprog->setText("/usr/local/bin/thing");
    r.ed().EtoolprogClick();
    EXPECT_EQ(asked, (QStringList {"0:", "0:/usr/local/bin"}));
    EXPECT_EQ(r.ed().Etoolprog->text(), "/opt/chosen tool");
    r.close();
    // close() has already waited until the editor was gone, yet the traffic is still held; the
    // hold ends by itself a little later.
    EXPECT_TRUE(r.w.configurator->state.hold_traffic.load()); // not yet
    EXPECT_TRUE(wait_until([&] { return !r.w.configurator->state.hold_traffic.load(); }, 10000));
}

TEST(ToolBoxEditor, AListThatCannotBeWrittenIsSaidAndLogged)
{
    EditorRig r(Build::A, "A=/a\r\n");
    // A folder where the file should be: neither written nor replaced.
    QFile::remove(r.w.folder.file("Tools.txt"));
    // The file had to go first, as mkpath() cannot make a folder where a file of that name stands.
    // A folder cannot be opened as a file, so both saving and loading fail.
    QDir().mkpath(r.w.folder.file("Tools.txt"));
    // Set up before closing, because that is when the list is saved and the messages appear.
    BoxAnswerer boxes;
    r.close();
    // The menu then cannot read it either, and says so too.
    EXPECT_EQ(boxes.texts, (QStringList {"The tool list could not be saved!", "The tool list could not be read!"}));
    EXPECT_TRUE(r.w.folder.read("logfile.txt").contains("Errore: Scrittura Tools.txt"));
}

} // namespace
} // namespace qv
