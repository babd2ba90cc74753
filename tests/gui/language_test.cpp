// Languages and documents on the real window: the language menu and its
// flags, the language at start, a change offline and while connected to the
// simulated instrument, what a language file can and cannot do to a window,
// the manual and the documents page.

#include "gui/language_support.h"
#include "gui/pages_window.h"

#include "shell/pages/a/pages_a.h"
#include "shell/pages/b/pages_b.h"
#include "shell/pages/c/pages_c.h"

#include <QActionGroup>
#include <QCheckBox>
#include <QLabel>
#include <QComboBox>
#include <QFile>
#include <QGroupBox>
#include <QImage>
#include <QLineEdit>
#include <QMenuBar>
#include <QSignalBlocker>
#include <QToolButton>
#include <QUrl>
#include <gtest/gtest.h>

namespace qv {
namespace {

using test::AllWindows;
using test::BoxAnswerer;
using test::ShellFolder;
using test::shipped_language;
using test::wait_until;

// Starts the configurator in a scratch folder, changes its language or asks for a document, and
// compares what the controls, the log file and the message boxes then say. A language reaches the
// window either through langClick with a menu action or through the localizer's load with a file
// path. Expected texts come from literals or from the shipped file parsed independently of the
// window. The language menu is built at start, so language files and flags a test wants in it must
// be written before that. The last test runs against a simulated instrument and also counts the
// requests that reach it.
const QByteArray kSignature = "; Quantivera language file\r\n";

// The group box is looked up by object name and used without a check, so the name must exist in
// the build under test.
QString title(TForm1& f, const char* group)
{
    return f.findChild<QGroupBox*>(group)->title();
}

// The log is read afresh at every call, so a test sees what has been written up to that moment.
// Decoding as UTF-8 lets the callers compare it with their own UTF-8 literals.
QString log_of(const ShellFolder& folder)
{
    return QString::fromUtf8(folder.read("logfile.txt"));
}

// Only the size of the picture matters to the tests, so it is one plain colour. The format is
// given explicitly and does not depend on the extension of the name.
void write_flag(const ShellFolder& folder, const QString& name, QSize size)
{
    QImage img(size, QImage::Format_RGB888);
    img.fill(Qt::darkGreen);
    img.save(folder.file(name), "BMP");
}

// Starts in Italian and then switches to English, so both the translation at start and the way
// back to the English captions are covered. The Italian captions are taken from the shipped file,
// so a reworded translation does not break the test.
TEST(Languages, MenusOfTheMainWindowFollowTheLanguage)
{
    AllWindows w(Build::B, "Italiano");
    ASSERT_TRUE(w.started);
    const LanguageFile it = shipped_language("Italiano");
    struct Case {
        const char* name;
        const char* english;
    } cases[] = {{"Language1", "Language"}, {"Mode1", "Mode"}, {"Tools1", "Tools"}, {"Help1", "Help"},
                 {"Exit1", "Exit"},         {"Connect1", "Connect"}, {"AddTool1", "Manage Tool"}, {"Manual1", "Manual"}};
    // Some of these names belong to a submenu and others to a plain action. The menu is tried
    // first and its title read; failing that, an action of that name has to exist, because its
    // pointer is not checked.
    auto text = [&w](const char* name) {
        if (auto* m = w.form().findChild<QMenu*>(name))
            return m->title();
        return w.form().findChild<QAction*>(name)->text();
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QString italian;
        for (const ControlText& t : it.controls)
            if (t.form == "TForm1" && t.control == c.name)
                italian = t.text;
        // Catches a caption without a line in the Italian file, which would otherwise show up
        // below only as a puzzling mismatch with an empty string.
        EXPECT_FALSE(italian.isEmpty());
        EXPECT_EQ(text(c.name), italian);
    }
    w.form().langClick(w.language("English"));
    for (const Case& c : cases)
        EXPECT_EQ(text(c.name), c.english) << c.name;
}

// The size all flags share is set by the first language of the sorted menu, not by the first file
// written. The pictures therefore differ in size on purpose: a flag left at its own size would be
// noticed.
TEST(Languages, MenuIsSortedWithoutCaseAndEveryFlagHasTheFirstOnesSize)
{
    struct Case {
        const char* what;
        bool deutsch_flag;
        bool noflag;
        // Deutsch sorts first, so its own 30x20 flag decides in the first case. In the second it
        // borrows noflag and the size is 16x10. In the third it has no picture at all, and
        // English, the next in order, gives 20x12.
        QSize first_flag;
        std::vector<bool> icons; // Deutsch, English, italiano
        // Counts pictures rather than languages: in the last case three languages leave two flags,
        // because Deutsch contributes none.
        int flags;
    } cases[] = {
        {"every language its flag", true, true, {30, 20}, {true, true, true}, 3},
        {"Deutsch without flag shows noflag", false, true, {16, 10}, {true, true, true}, 3},
        {"without noflag Deutsch shows none", false, false, {20, 12}, {false, true, true}, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The shipped language files are left out, so the three names written below are the whole
        // menu.
        ShellFolder folder(false);
        // A file holding nothing but the signature line is enough for a language to get its menu
        // item.
        for (const char* name : {"English", "Deutsch", "italiano"})
            folder.write(QString::fromLatin1(name) + ".lng", kSignature);
        write_flag(folder, "English.bmp", {20, 12});
        write_flag(folder, "italiano.bmp", {24, 16});
        if (c.deutsch_flag)
            write_flag(folder, "Deutsch.bmp", {30, 20});
        if (c.noflag)
            write_flag(folder, "noflag.bmp", {16, 10});
        folder.write_settings_for("NO", "English");
        Configurator conf(Build::A, false);
        ASSERT_TRUE(conf.start());
        const QList<QAction*> items = conf.form->language_actions();
        QStringList names;
        for (QAction* a : items)
            names << a->text();
        EXPECT_EQ(names, (QStringList {"Deutsch", "English", "italiano"}));
        for (int i = 0; i < items.size(); ++i) {
            EXPECT_EQ(!items[i]->icon().isNull(), c.icons[size_t(i)]) << names[i].toStdString();
            EXPECT_TRUE(items[i]->isCheckable());
        }
        EXPECT_TRUE(items[0]->actionGroup() && items[0]->actionGroup()->isExclusive());
        EXPECT_EQ(conf.form->flag_size(), c.first_flag);
        EXPECT_EQ(conf.form->flag_list().size(), c.flags);
        // value(0) yields an invalid size for an icon without pictures, so an empty entry fails
        // the comparison instead of reading past the end of the list.
        for (const QIcon& flag : conf.form->flag_list())
            EXPECT_EQ(flag.availableSizes().value(0), c.first_flag);
        conf.finish();
    }
}

// Each case is a different stored setting, met by a fresh configurator. A name that finds no file
// leaves the window English with no item checked, while a missing settings file gives Italian.
TEST(Languages, TheLanguageAtStart)
{
    struct Case {
        const char* what;
        const char* stored; // nullptr: no settings file
        QByteArray file;    // written as Klingon.lng when not empty
        const char* backup_title;
        const char* log_line; // logged exactly once at start; nullptr: no language line
        // The item follows the file that was found, not the success of loading it: Klingon with a
        // bad signature is checked although the window keeps its English texts.
        const char* checked;
    } cases[] = {
        {"first start: Italian", nullptr, {}, "Backup / Ripristino", nullptr, "Italiano"},
        {"stored English", "English", {}, "Backup / Restore", nullptr, "English"},
        {"another case finds the file", "italiano", {}, "Backup / Ripristino", nullptr, "Italiano"},
        {"no such language", "Klingon", {}, "Backup / Restore", "Errore: Selezione della lingua", nullptr},
        {"a path is no language", "../Italiano", {}, "Backup / Restore", "Errore: Selezione della lingua", nullptr},
        {"a bad language file", "Klingon", "; Some file\r\nTForm1.GB_9.Caption=X\r\n", "Backup / Restore",
         "firma non valida", "Klingon"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ShellFolder folder;
        if (c.stored)
            folder.write_settings_for("NO", c.stored);
        if (!c.file.isEmpty())
            folder.write("Klingon.lng", c.file);
        // The settings and the extra language file have to be in the folder by now, since start
        // reads them.
        Configurator conf(Build::A, false);
        ASSERT_TRUE(conf.start());
        EXPECT_EQ(title(*conf.form, "GB_9"), c.backup_title);
        // The settings are read once at start, so a fault with the language is logged once.
        const QString log = log_of(folder);
        const QString selection = QStringLiteral("Errore: Selezione della lingua");
        if (c.log_line)
            EXPECT_EQ(log.count(QString::fromUtf8(c.log_line)), 1) << log.toStdString();
        // The selection error must be absent unless the case expects exactly that line. This
        // includes the bad signature, where the file was found and only its content was refused.
        if (!c.log_line || selection != QLatin1String(c.log_line))
            EXPECT_EQ(log.count(selection), 0) << log.toStdString();
        // Stays null when no item is checked, which the comparison below turns into the word
        // "none".
        QAction* checked = nullptr;
        for (QAction* a : conf.form->language_actions())
            if (a->isChecked())
                checked = a;
        EXPECT_EQ(checked ? checked->text().toStdString() : std::string("none"), c.checked ? c.checked : "none");
        conf.finish();
    }
}

// Each case loads one small file over the built-in English texts and looks at a group box and a
// list. A wrong signature refuses the whole file; a bad line is skipped and counted while the good
// lines around it still take effect.
TEST(Languages, WhatALanguageFileCanAndCannotDoToAWindow)
{
    struct Case {
        const char* what;
        QByteArray file;
        // The expected result of load. Skipped lines do not make it false: a file whose only entry
        // is unusable still counts as loaded.
        bool loaded;
        const char* backup_title; // GB_9 afterwards
        const char* log;          // part of the log line, nullptr: none
    } cases[] = {
        {"bad signature: refused", "; Some file\r\nTForm1.GB_9.Caption=X\r\n", false, "Backup / Restore", "firma non valida"},
        {"no =", kSignature + "TForm1.GB_9.Caption\r\n", true, "Backup / Restore", "1 righe ignorate, la prima: 2"},
        // One file serves every build: a control this build lacks is passed over quietly.
        {"control of another build", kSignature + "TForm1.GB_9.Caption=Salva\r\nTForm1.Nothing.Caption=X\r\n", true,
         "Salva", nullptr},
        {"a text property the control lacks", kSignature + "TForm1.GB_9.Caption=Salva\r\nTForm1.GB_9.Items[0]=X\r\n",
         true, "Salva", "1 righe ignorate, la prima: 3"},
        {"visibility is no text", kSignature + "TForm1.GB_9.Visible=False\r\n", true, "Backup / Restore",
         "1 righe ignorate"},
        {"empty text keeps English", kSignature + "TForm1.GB_9.Caption=\r\n", true, "Backup / Restore", "1 righe"},
        {"LF line ends", "; Quantivera language file\nTForm1.GB_9.Caption=Salva\n", true, "Salva", nullptr},
        {"accents", kSignature + "TForm1.GB_9.Caption=Sicurezza è già\r\n", true, "Sicurezza è già", nullptr},
        {"a list item that does not exist", kSignature + "TForm1.Cs1.Items[99]=X\r\n", true, "Backup / Restore",
         "1 righe ignorate"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Started without the shipped files, so every text that differs afterwards comes from the
        // file of the case.
        AllWindows w(Build::A, "English", false);
        ASSERT_TRUE(w.started);
        auto* gb9 = w.form().findChild<QGroupBox*>("GB_9");
        auto* cs1 = w.form().findChild<QComboBox*>("Cs1");
        // Visibility and the number of items are noted before loading, because a language file may
        // change texts but neither of these.
        const bool hidden = gb9->isHidden();
        const int items = cs1->count();
        w.folder.write("Test.lng", c.file);
        EXPECT_EQ(w.form().localizer().load(w.folder.file("Test.lng")), c.loaded);
        EXPECT_EQ(gb9->title(), QString::fromUtf8(c.backup_title));
        EXPECT_EQ(gb9->isHidden(), hidden);
        EXPECT_EQ(cs1->count(), items);
        const QString log = log_of(w.folder);
        if (c.log)
            EXPECT_TRUE(log.contains(QString::fromUtf8(c.log))) << log.toStdString();
        else
            EXPECT_FALSE(log.contains("File lingua")) << log.toStdString();
        // However many lines are skipped, one load leaves a single summary in the log.
        EXPECT_LE(log.count("File lingua"), 1);
    }
}

// Renaming one item must neither rebuild the list nor move its selection, so an item other than
// the renamed one is selected first.
TEST(Languages, AnItemOfAListIsRenamedAndKeepsTheSelection)
{
    AllWindows w(Build::A, "English", false);
    ASSERT_TRUE(w.started);
    auto* cs1 = w.form().findChild<QComboBox*>("Cs1");
    cs1->setCurrentIndex(3);
    const QString third = cs1->itemText(3);
    w.folder.write("Test.lng", kSignature + "TForm1.Cs1.Items[0]=Automatico\r\nTForm1.Eaddress.Text=99\r\n");
    ASSERT_TRUE(w.form().localizer().load(w.folder.file("Test.lng")));
    EXPECT_EQ(cs1->itemText(0), "Automatico");
    EXPECT_EQ(cs1->itemText(3), third);
    EXPECT_EQ(cs1->currentIndex(), 3);
    // An edit field's text is a value: no file sets it.
    EXPECT_NE(w.form().findChild<QLineEdit*>("Eaddress")->text(), "99");
    EXPECT_TRUE(log_of(w.folder).contains("1 righe ignorate, la prima: 3"));
}

// Every text shown, named or not, and every item of every list.
QStringList everything_shown()
{
    // Texts are gathered in the order the widgets are found, without names or sorting. Two results
    // can be compared only if no window was opened or closed in between.
    QStringList out;
    for (QWidget* w : QApplication::topLevelWidgets())
        for (QObject* o : w->findChildren<QObject*>()) {
            // A list gives all its items and not just the current one, so an item left in the
            // wrong language is noticed even when it is not selected.
            if (auto* c = qobject_cast<QComboBox*>(o))
                for (int i = 0; i < c->count(); ++i)
                    out << c->itemText(i);
            else if (auto* l = qobject_cast<QLabel*>(o))
                out << l->text();
            else if (auto* b = qobject_cast<QAbstractButton*>(o))
                out << b->text();
            else if (auto* g = qobject_cast<QGroupBox*>(o))
                out << g->title();
        }
    return out;
}

// Italian and back: every text of every window is the English one again,
// whether English.lng is loaded or translation is switched off.
TEST(Languages, ItalianThenEnglishRestoresEveryTextExactly)
{
    // The builds have different pages and windows, so the round trip is made in each of them.
    for (Build b : {Build::A, Build::B, Build::C}) {
        SCOPED_TRACE(int(b));
        AllWindows w(b, "English", true);
        ASSERT_TRUE(w.started);
        // Has to come before the first snapshot: windows opened later would add texts that the
        // English reference lacks.
        w.open_on_demand();
        const QStringList english = w.texts();
        const QStringList shown = everything_shown();
        w.form().langClick(w.language("Italiano"));
        const QStringList italian = w.texts();
        // Without this check a language change that did nothing would pass the comparisons below.
        EXPECT_NE(italian, english);
        EXPECT_NE(everything_shown(), shown);
        w.form().langClick(w.language("English"));
        EXPECT_EQ(w.texts(), english);
        EXPECT_EQ(everything_shown(), shown);
        // Back to Italian first, so that switching translation off has something to undo.
        w.form().langClick(w.language("Italiano"));
        w.form().localizer().set_auto_translate(false);
        EXPECT_EQ(w.texts(), english);
        EXPECT_EQ(everything_shown(), shown);
        w.close_on_demand();
    }
}

TEST(Languages, OfflineAChangeGivesEveryListWithoutSelectionItsDefault)
{
    AllWindows w(Build::B, "English");
    ASSERT_TRUE(w.started);
    // Checking the action is what puts the program offline; the state is asserted next because the
    // defaults expected below belong to that mode.
    w.form().findChild<QAction*>("Offline1")->setChecked(true);
    ASSERT_TRUE(w.configurator->state.offline_mode.load());
    auto* unit = w.form().findChild<QComboBox*>("CBUnit");
    auto* baud = w.form().findChild<QComboBox*>("CBBaud2");
    {
        // Signals are blocked while the selections are cleared, so no handler reacts to the -1.
        // The blockers end with this scope, and the language change runs with the signals working
        // again.
        const QSignalBlocker a(unit), b(baud);
        unit->setCurrentIndex(-1);
        baud->setCurrentIndex(-1);
    }
    w.form().langClick(w.language("Italiano"));
    EXPECT_EQ(unit->currentIndex(), 9);
    EXPECT_EQ(baud->currentIndex(), 5);
    // The hold on the traffic must not outlast the language change.
    EXPECT_FALSE(w.configurator->state.hold_traffic.load());
    EXPECT_EQ(w.configurator->settings.lingua, "Italiano");
}

// The big button's caption depends on the page: on a setup page it is the message "Home",
// elsewhere the message "Setup". The made-up file also carries a caption line for the button
// itself, and "Imposta" must not win over either message.
TEST(Languages, OnASetupPageTheBigButtonReadsHomeOfTheNewLanguage)
{
    AllWindows w(Build::A, "English");
    ASSERT_TRUE(w.started);
    w.folder.write("Casa.lng", kSignature + "TForm1.BtSetup.Caption=Imposta\r\n[RESOURCESTRINGS]\r\nHome=Casa\r\n");
    // The menu is built at start; a file added later needs a new start, so
    // the item is made here as the menu would have made it.
    QAction casa("Casa");
    // The action's data carries the file name, which is how langClick is told what to load.
    casa.setData("Casa.lng");
    // Brings the window to a setup page; on the start page the button would read "Setup" and the
    // test would prove nothing.
    w.form().form_style(1);
    w.form().AbilPannel(3);
    w.form().langClick(&casa);
    EXPECT_EQ(w.form().button("BtSetup")->text(), "Casa");
    EXPECT_EQ(w.form().button("Bthome")->text(), "Casa");
    // The page's caption does not decide where the button goes.
    w.form().button("BtSetup")->click();
    // Page 0 is the start page. Arriving here shows that the button still acts as Home although
    // its caption is now "Casa".
    EXPECT_EQ(w.form().current_page, 0);
    // The caption is the message "Setup", which this file leaves English.
    EXPECT_EQ(w.form().button("BtSetup")->text(), "Setup");

    const LanguageFile it = shipped_language("Italiano");
    w.form().form_style(1);
    w.form().AbilPannel(3);
    w.form().langClick(w.language("Italiano"));
    EXPECT_EQ(w.form().button("BtSetup")->text(), it.resources.value("Home"));
}

// The tool box is created only after the window has become Italian, so it has to be translated
// when it is made and not by a language change.
TEST(Languages, AWindowMadeLaterShowsTheLanguage)
{
    AllWindows w(Build::B, "Italiano");
    ASSERT_TRUE(w.started);
    const LanguageFile it = shipped_language("Italiano");
    QString title;
    // A line without a control name is the caption of the window itself.
    for (const ControlText& t : it.controls)
        if (t.form == "TToolbox" && t.control.isEmpty())
            title = t.text;
    ASSERT_FALSE(title.isEmpty());
    w.form().AddTool1Click();
    ASSERT_TRUE(w.form().tool_box());
    EXPECT_EQ(w.form().tool_box()->windowTitle(), title);
    // The button's text has to differ too, which shows that the controls inside are translated
    // along with the title.
    EXPECT_NE(w.form().tool_box()->BT_add->text(), "ADD");
    w.form().tool_box()->close();
}

// The manual of the current language is preferred, then the Italian one. With neither in the
// folder nothing is opened and a single message box says so.
TEST(Documents, TheManualInTheLanguageElseItalianElseAnError)
{
    struct Case {
        const char* what;
        const char* language;
        std::vector<const char*> manuals;
        const char* opened; // nullptr: the error box instead
    } cases[] = {
        {"its own", "English", {"English", "Italiano"}, "Manual/English.pdf"},
        {"falls back to Italian", "English", {"Italiano"}, "Manual/Italiano.pdf"},
        {"none", "English", {}, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        AllWindows w(Build::C, c.language);
        ASSERT_TRUE(w.started);
        for (const char* m : c.manuals)
            w.folder.write(QStringLiteral("Manual/%1.pdf").arg(QLatin1String(m)), "%PDF-1.4\n");
        QStringList opened;
        // Takes the place of the desktop's viewer: it notes the file asked for and reports
        // success, so no program is started.
        w.form().open_url = [&opened](const QUrl& u) {
            opened << u.toLocalFile();
            return true;
        };
        // Has to exist before the action is triggered in order to catch the message box shown
        // during the call.
        BoxAnswerer boxes;
        w.form().findChild<QAction*>("Manual1")->trigger();
        if (c.opened) {
            EXPECT_EQ(opened, QStringList {w.folder.file(c.opened)});
            EXPECT_EQ(boxes.texts, QStringList {});
        } else {
            EXPECT_EQ(opened, QStringList {});
            EXPECT_EQ(boxes.texts, QStringList {"Help file was not found!"});
        }
    }
}

// The two buttons open folders, not single files. They are pressed with the folders missing, then
// present, then with the desktop refusing.
TEST(Documents, TheDocumentsPageOpensItsFolders)
{
    AllWindows w(Build::A, "English");
    ASSERT_TRUE(w.started);
    QStringList opened;
    // Captured by reference in the handler below, so setting it later changes the answer without
    // installing a new handler.
    bool refuse = false;
    w.form().open_url = [&](const QUrl& u) {
        opened << u.toLocalFile();
        return !refuse;
    };
    auto* manual = w.form().findChild<QPushButton*>("btManual");
    auto* gsd = w.form().findChild<QPushButton*>("btGSD");
    ASSERT_TRUE(manual && gsd);
    {
        // The scope ends this collector before the next one is made, so the boxes of the two steps
        // are not mixed.
        BoxAnswerer boxes;
        manual->click();
        gsd->click();
        EXPECT_EQ(boxes.texts, (QStringList {"File not Found!", "File not Found!"}));
        EXPECT_EQ(opened, QStringList {});
    }
    QDir().mkpath(w.folder.file("Manual"));
    QDir().mkpath(w.folder.file("Fieldbus"));
    manual->click();
    gsd->click();
    EXPECT_EQ(opened, (QStringList {w.folder.file("Manual"), w.folder.file("Fieldbus")}));
    // The desktop refusing is said and logged, not passed over.
    refuse = true;
    BoxAnswerer boxes;
    manual->click();
    // The size is asserted, not just expected, because the next line reads the first element.
    ASSERT_EQ(boxes.texts.size(), 1);
    EXPECT_TRUE(boxes.texts[0].startsWith("The document could not be opened:"));
    EXPECT_TRUE(log_of(w.folder).contains("Errore: Apertura documento"));
}

TEST(Documents, FieldbusFilesAreOnTheDocumentsPageOnlyWithProfibus)
{
    for (Build b : {Build::A, Build::B, Build::C}) {
        SCOPED_TRACE(int(b));
        AllWindows w(b, "English");
        ASSERT_TRUE(w.started);
        auto* profi = w.form().findChild<QGroupBox*>("GB_Profi");
        ASSERT_TRUE(profi);
        // Exactly one such box, so the lookup by name above cannot have picked one of several.
        EXPECT_EQ(w.form().findChildren<QGroupBox*>("GB_Profi").size(), 1);
        EXPECT_EQ(profi->parentWidget(), w.form().page(10));
        auto* hw = w.form().findChild<QComboBox*>("cbhardware");
        ASSERT_TRUE(hw);
        const int profibus = hw->findText("PROFIBUS");
        ASSERT_GE(profibus, 0);
        TFdata& data = *w.configurator->data;
        // Each build has its own kind of pages. The first two accessors return null when the pages
        // are not theirs, and what is left is build C.
        auto prepara = [&data] {
            if (data.pages())
                data.pages()->prepara_fieldbus();
            else if (data.pages_b())
                data.pages_b()->prepara_fieldbus();
            else
                data.pages_c()->prepara_fieldbus();
        };
        // Going to Profibus, away and back again shows that the box is hidden as well as shown,
        // and that hiding it is not final.
        for (int index : {profibus, 0, profibus}) {
            {
                // With the list's signals blocked, the change of visibility can only come from the
                // explicit call to prepara.
                const QSignalBlocker quiet(hw);
                hw->setCurrentIndex(index);
            }
            prepara();
            // Visibility is asked relative to the page, so the answer holds even while page 10 is
            // not the one on the screen.
            EXPECT_EQ(profi->isVisibleTo(w.form().page(10)), index == profibus) << index;
        }
    }
}

// Each fieldbus a build can have fitted has its guide in the build's
// "Fieldbus" folder, as the installation lays it out.
TEST(Documents, EveryFieldbusOfTheListHasItsGuideBesideEachBuild)
{
    const std::pair<Build, const char*> builds[] = {{Build::A, "Krv"}, {Build::B, "Rbq"}, {Build::C, "Hzl"}};
    for (const auto& [build, folder] : builds) {
        SCOPED_TRACE(folder);
        AllWindows w(build, "English");
        ASSERT_TRUE(w.started);
        auto* hw = w.form().findChild<QComboBox*>("cbhardware");
        // More than one item is required, or the loop below would check nothing and still pass.
        ASSERT_TRUE(hw && hw->count() > 1);
        // Item 0 is the serial port itself.
        for (int i = 1; i < hw->count(); ++i) {
            QString name = hw->itemText(i).trimmed();
            // A slash cannot be part of a file name, so an item such as ETHERNET/IP is looked for
            // as ETHERNET-IP.pdf.
            name.replace('/', '-');
            QFile pdf(QStringLiteral(QV_DIST_DIR "/%1/Fieldbus/%2.pdf").arg(QLatin1String(folder), name));
            ASSERT_TRUE(pdf.open(QIODevice::ReadOnly)) << pdf.fileName().toStdString();
            // Every PDF begins with these five bytes, so an empty file or one of another kind
            // under the right name is caught.
            EXPECT_EQ(pdf.read(5), "%PDF-") << pdf.fileName().toStdString();
        }
    }
}

// Connected to the simulated instrument: a change shows the pages again
// from what the instrument holds, keeps every selection and sends nothing.
TEST(Languages, AChangeWhileConnectedKeepsEverySelectionAndSendsNothing)
{
    test::PagesWindow w(Build::B, "RBQ", 3, 10, {"CAL_CAPAC1 25000", "CAL_DECIMAL1 2", "FUN_PEAKSEL 2"});
    // Must precede the start, or the language menu would be built without Italiano.
    w.folder.install_languages();
    ASSERT_TRUE(w.start());
    w.settle();
    // Names are stored with the values, so a failure tells which control changed. Edit fields are
    // included, because showing the pages again could also alter what was typed or read.
    auto selections = [&w] {
        QStringList out;
        for (QComboBox* c : w.configurator->form->findChildren<QComboBox*>())
            out << c->objectName() + "=" + QString::number(c->currentIndex());
        for (QLineEdit* e : w.configurator->form->findChildren<QLineEdit*>())
            out << e->objectName() + "=" + e->text();
        return out;
    };
    // Polls go on by themselves at any time and are left out of the sum. The loop runs over the
    // request kinds up to Other, so a kind added after Other would not be counted.
    auto sent = [&w] {
        return w.sim->with([](sim::Instrument& in) {
            int n = 0;
            for (int k = 0; k <= int(sim::RequestKind::Other); ++k)
                if (sim::RequestKind(k) != sim::RequestKind::Poll)
                    n += in.requests_seen(sim::RequestKind(k));
            return n;
        });
    };
    // Both references are taken after the window has settled, so the requests made while
    // connecting are already in the count.
    const QStringList before = selections();
    const int frames = sent();
    TForm1& form = *w.configurator->form;
    QAction* italiano = nullptr;
    for (QAction* a : form.language_actions())
        if (a->text() == "Italiano")
            italiano = a;
    ASSERT_TRUE(italiano);
    form.langClick(italiano);
    EXPECT_EQ(title(form, "GB_9"), "Backup / Ripristino");
    EXPECT_EQ(selections(), before);
    EXPECT_FALSE(w.configurator->state.hold_traffic.load());
    EXPECT_TRUE(w.configurator->state.connected.load());
    // Gives a request caused by the change time to reach the simulated instrument before the count
    // is compared.
    w.settle();
    EXPECT_EQ(sent(), frames);
    EXPECT_EQ(w.writes(), 0);
}

} // namespace
} // namespace qv
