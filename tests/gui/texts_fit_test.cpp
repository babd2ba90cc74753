// Texts shown whole: a message box of a long line on a screen narrower than
// the line, the controls that ran out of room in English or Italian at the
// window sizes each build uses, and fonts that stay as they were when a
// button changes colour or another window was opened.

#include "gui/shown_texts.h"

#include "builds/c/codes_c.h"
#include "link/port_list.h"
#include "shell/dialogs/balancing_window.h"
#include "shell/dialogs/compare_window.h"
#include "shell/pages/c/pages_c.h"
#include "shell/window/small_windows.h"

#include <QAbstractItemView>
#include <QCheckBox>
#include <QComboBox>
#include <QHeaderView>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QStyleOptionButton>
#include <QStyleOptionGroupBox>
#include <QTimer>
#include <QWindow>
#include <gtest/gtest.h>

namespace qv {
namespace {

using test::wait_until;

// Where a control draws its text, in its own coordinates, and the room it
// has for it; none for a control without a text of its own.
struct TextPlace {
    // The size is what the text asks for, not what fits, so this rectangle may reach outside
    // `room`; clipped() looks for just that.
    QRect text;
    QRect room;
};

// Measures the text in the control's own font and lays it in the room with an alignment fitting
// the kind of control. Labels, push buttons, check boxes, radio buttons and group boxes are known;
// another control, or one with an empty text, gives none.
std::optional<TextPlace> text_place(QWidget* w)
{
    const QFontMetrics fm(w->font());
    if (auto* l = qobject_cast<QLabel*>(w)) {
        // Font metrics would measure the tags of a rich text as letters, so such a label counts as
        // having no text to measure.
        if (l->text().isEmpty() || l->textFormat() == Qt::RichText)
            return std::nullopt;
        // The margin lies inside the contents rectangle on all four sides: a margin of 2 takes 4
        // pixels from the width and 4 from the height.
        const int m = l->margin();
        const QRect room = l->contentsRect().adjusted(m, m, -m, -m);
        // A wrapped text is laid out at the room's width in a rectangle 10000 pixels high, so its
        // height comes out as needed instead of being held to the room. An unwrapped one breaks
        // only at its own line ends and keeps its full width.
        const QSize size = l->wordWrap()
                               ? fm.boundingRect(QRect(0, 0, room.width(), 10000), Qt::TextWordWrap, l->text()).size()
                               : fm.size(0, l->text());
        return TextPlace {QStyle::alignedRect(l->layoutDirection(), l->alignment(), size, room), room};
    }
    if (auto* b = qobject_cast<QPushButton*>(w)) {
        if (b->text().isEmpty())
            return std::nullopt;
        QStyleOptionButton opt;
        // The style works out the contents from this option, so the button's rectangle, state and
        // direction must be in it before the question is put.
        opt.initFrom(b);
        opt.text = b->text();
        const QRect room = b->style()->subElementRect(QStyle::SE_PushButtonContents, &opt, b);
        // With this flag the "&" that marks a shortcut is not counted: "&Send" measures like
        // "Send".
        const QSize size = fm.size(Qt::TextShowMnemonic, b->text());
        return TextPlace {QStyle::alignedRect(b->layoutDirection(), Qt::AlignCenter, size, room), room};
    }
    if (qobject_cast<QCheckBox*>(w) || qobject_cast<QRadioButton*>(w)) {
        auto* b = static_cast<QAbstractButton*>(w);
        if (b->text().isEmpty())
            return std::nullopt;
        QStyleOptionButton opt;
        opt.initFrom(b);
        opt.text = b->text();
        // The two kinds differ just in the element asked for, which is the part left for the text
        // beside the indicator.
        const auto element = qobject_cast<QCheckBox*>(w) ? QStyle::SE_CheckBoxContents : QStyle::SE_RadioButtonContents;
        const QRect room = b->style()->subElementRect(element, &opt, b);
        const QSize size = fm.size(Qt::TextShowMnemonic, b->text());
        return TextPlace {QStyle::alignedRect(b->layoutDirection(), Qt::AlignLeft | Qt::AlignVCenter, size, room), room};
    }
    if (auto* g = qobject_cast<QGroupBox*>(w)) {
        if (g->title().isEmpty())
            return std::nullopt;
        QStyleOptionGroupBox opt;
        opt.initFrom(g);
        opt.text = g->title();
        opt.subControls = QStyle::SC_GroupBoxLabel | QStyle::SC_GroupBoxFrame;
        const QRect label = g->style()->subControlRect(QStyle::CC_GroupBox, &opt, QStyle::SC_GroupBoxLabel, g);
        // The style gives the corner alone; the size is measured here, so a title too long for the
        // box comes out wider than it and is reported.
        return TextPlace {QRect(label.topLeft(), fm.size(Qt::TextShowMnemonic, g->title())), g->rect()};
    }
    return std::nullopt;
}

// Gives the words for the fault messages and lets a test wait until a label is filled. A null `w`
// is accepted, since qobject_cast passes null through, and gives an empty string.
QString text_of(QWidget* w)
{
    if (auto* l = qobject_cast<QLabel*>(w))
        return l->text();
    if (auto* b = qobject_cast<QAbstractButton*>(w))
        return b->text();
    if (auto* g = qobject_cast<QGroupBox*>(w))
        return g->title();
    return {};
}

// What of a control a person sees: a label's or a box's text, a button whole.
std::optional<QRect> drawn(QWidget* w)
{
    const auto place = text_place(w);
    // A group box gives none, so its title takes no part when controls are searched for overlaps.
    if (!place || qobject_cast<QGroupBox*>(w))
        return std::nullopt;
    // A push button paints its whole face, so all of it counts. A label or a check box counts
    // where its letters are, so that empty room reaching under a neighbour is not taken for an
    // overlap.
    return qobject_cast<QPushButton*>(w) ? w->rect() : place->text;
}

// Controls with different parents have different coordinates; their rectangles can be compared
// once both are in the window's.
QRect in_window(QWidget* w, const QRect& r)
{
    return QRect(w->mapTo(w->window(), r.topLeft()), r.size());
}

// Why the text of `w` is not seen whole, empty when it is: wider (or, wrapped,
// taller) than its room, cut by a parent up to the window, or lying over
// another control's text.
QString clipped(QWidget* w)
{
    // The first reason found is returned, so a control gives at most one fault: first its own
    // room, then its parents, then its neighbours.
    const auto place = text_place(w);
    if (!place)
        return QStringLiteral("no text to show");
    if (!w->isVisible())
        return QStringLiteral("not shown");
    const QString what = QStringLiteral("'%1' (%2x%3)").arg(text_of(w)).arg(place->text.width()).arg(place->text.height());
    if (place->text.width() > place->room.width())
        return what + QStringLiteral(" is wider than its room of %1").arg(place->room.width());
    // Wrapping fits the width by adding lines, so a lack of room shows in the height. A single
    // word wider than the room is still caught by the width check before this.
    auto* l = qobject_cast<QLabel*>(w);
    if (l && l->wordWrap() && place->text.height() > place->room.height())
        return what + QStringLiteral(" is taller than its room of %1").arg(place->room.height());
    const QRect seen = *drawn(w);
    // Each parent cuts off what stands out of it, so a text with enough room in its own control
    // can still be cut higher up: a text 30 wide at x 90 of a panel 100 wide loses its last 20
    // pixels. The walk ends at the window, beyond which the coordinates belong to another one.
    for (QWidget* p = w->parentWidget(); p; p = p->parentWidget()) {
        const QRect in_parent(w->mapTo(p, seen.topLeft()), seen.size());
        if (!p->rect().contains(in_parent))
            return what + QStringLiteral(" is cut by %1 (%2,%3 %4x%5 in %6x%7)")
                              .arg(p->objectName())
                              .arg(in_parent.x())
                              .arg(in_parent.y())
                              .arg(in_parent.width())
                              .arg(in_parent.height())
                              .arg(p->width())
                              .arg(p->height());
        if (p->isWindow())
            break;
    }
    const QRect mine = in_window(w, seen);
    for (QWidget* other : w->window()->findChildren<QWidget*>()) {
        // A control lies over its own parents by nature, so ancestors and descendants are passed
        // over. A dialog owned by this window is found among its children too, hence the
        // comparison of the windows.
        if (other == w || !other->isVisible() || other->window() != w->window() || other->isAncestorOf(w) ||
            w->isAncestorOf(other))
            continue;
        // Rectangles intersect when they share at least one pixel, so texts that merely touch
        // pass: one over x 0 to 9 and one over x 10 to 19 do not overlap.
        if (const auto theirs = drawn(other); theirs && mine.intersects(in_window(other, *theirs)))
            return what + QStringLiteral(" lies over '%1' (%2)").arg(text_of(other), other->objectName());
    }
    return {};
}

// The caption of a row: the label beside the field, at its height.
QLabel* caption_of(QWidget* field)
{
    // Stays null when no label fits, which not_whole() then reports as a missing control. `field`
    // itself must exist, as its parent is asked for the labels.
    QLabel* best = nullptr;
    for (QLabel* l : field->parentWidget()->findChildren<QLabel*>(Qt::FindDirectChildrenOnly))
        if (l->geometry().right() < field->x() && std::abs(l->y() - field->y()) <= 4 &&
            (!best || l->x() > best->x()))
            best = l;
    return best;
}

using Case = test::LanguageCase;

// The window of a build in one language, connected to its instrument, which
// has an analogue board: the information panel then shows its line.
class Shown : public ::testing::TestWithParam<Case> {
protected:
    void SetUp() override
    {
        const Case& c = GetParam();
        QStringList settings {QStringLiteral("CFG_OUTAN 1")};
        // Build C starts with CAL_NCELLS at 4, for which the calibration check looks at LbCell1 to
        // LbCell4; a later step of the test raises it to 8.
        if (c.build == Build::C)
            settings << QStringLiteral("CAL_NCELLS 4") << QStringLiteral("CFG_NCELLS 0");
        w = std::make_unique<test::PagesWindow>(c.build, c.family, c.program, c.release, settings);
        // Written before start(), so that the program finds its link and its language when it
        // comes up.
        w->folder.write_settings_for(w->link, QString::fromLatin1(c.language));
        ASSERT_TRUE(w->start());
        form().show();
        // windowHandle() is null until the native window is made, hence the first half of the
        // condition. Sizes are measured after the window is exposed, when it has been laid out. A
        // failure here keeps the test body from running.
        ASSERT_TRUE(wait_until([&] { return form().windowHandle() && form().windowHandle()->isExposed(); }, 10000));
    }
    TForm1& form() { return *w->configurator->form; }
    void show(int style, int page)
    {
        form().form_style(style);
        form().AbilPannel(page);
        form().hide_nav_bar(false);
        // Changing the page posts layout requests; they have to run before positions and sizes are
        // read.
        QCoreApplication::processEvents();
    }
    // Each of `controls` seen whole, one line per one that is not.
    QStringList not_whole(std::initializer_list<QWidget*> controls, const char* where)
    {
        QStringList out;
        for (QWidget* c : controls) {
            // A control not found becomes a fault line of its own, so a changed object name fails
            // the test instead of dropping the check.
            if (!c) {
                out << QStringLiteral("%1: a control is missing").arg(QLatin1String(where));
                continue;
            }
            const QString why = clipped(c);
            if (!why.isEmpty())
                out << QStringLiteral("%1: %2 %3").arg(QLatin1String(where), c->objectName(), why);
        }
        return out;
    }
    template <class T = QWidget> T* get(const char* name) { return w->get<T>(QLatin1String(name)); }

    // Made in SetUp(), because its arguments come from the test's parameter.
    std::unique_ptr<test::PagesWindow> w;
};

TEST_P(Shown, NamedControlsShowTheirTextsWhole)
{
    const Build build = GetParam().build;
    // The faults of all pages are gathered and compared at the end, so one run can list the texts
    // of several pages instead of stopping at the first.
    QStringList faults;

    // The home page: the lamps keep the window's margin, on the right as the bar has it on the left.
    show(0, 0);
    const char* lamps[] = {"Pan_NET", "Pan_min", "Pan_stabile", "Pan_czero"};
    for (const char* name : lamps) {
        QWidget* lamp = get(name);
        faults << not_whole({lamp}, "home");
        // The margin is taken off left and right and not off the height: in a window 800 wide the
        // lamp has to lie within x 8 to 791.
        if (lamp && !form().rect().adjusted(8, 0, -8, 0).contains(in_window(lamp, lamp->rect())))
            faults << QStringLiteral("home: %1 within 8 pixels of the window's edge").arg(QLatin1String(name));
    }

    // The calibration page under the information panel with its analogue line.
    show(1, 1);
    // These labels are empty until the instrument's values arrive, and an empty label would be
    // reported as having no text. On a timeout the test goes on, and the check below names the
    // label that stayed empty.
    EXPECT_TRUE(wait_until([&] { return !text_of(get("lbFirm2")).isEmpty() && !text_of(get("lbanalog2")).isEmpty(); },
                           10000));
    faults << not_whole({get("lbFirm2"), get("lbana2"), get("lbanalog2")}, "information panel");
    // The other builds are checked for their two ranges here, whose captions are found by their
    // place beside the field.
    if (build == Build::C)
        faults << not_whole({get("btsend"), get("LbCell1"), get("LbCell2"), get("LbCell3"), get("LbCell4")},
                            "calibration");
    else
        faults << not_whole({caption_of(get("lb_range1")), caption_of(get("lb_range2"))}, "multirange");

    // The filters page.
    show(1, 2);
    faults << not_whole({get("LbRate")}, "filters");

    // Eight cells: a second column of cells beside the firmware text.
    if (build == Build::C) {
        // The simulator gets a sensitivity for cells 5 to 8 before the count is read anew as 8, so
        // the values are there when the page takes up the new cells.
        for (int cell = 5; cell <= 8; ++cell)
            w->sim->control(QStringLiteral("set CAL_SENSIT%1 20000").arg(cell));
        w->reread("CAL_NCELLS", codes_c::CAL_NCELLS, QStringLiteral("8"));
        // The filters page was in front; a cell label on a page that is not shown would count as
        // not visible.
        show(1, 1);
        ASSERT_TRUE(wait_until([&] { return get("LbCell8")->isVisible(); }, 10000));
        faults << not_whole({get("lbFirm2"), get("lbana2"), get("lbanalog2"), get("LbCell1"), get("LbCell5"),
                             get("LbCell8")},
                            "eight cells");
    }
    // No faults join to an empty string. As a std::string the list is printed as text by gtest,
    // one fault on each line.
    EXPECT_EQ(faults.join(u'\n').toStdString(), "");
}

INSTANTIATE_TEST_SUITE_P(Builds, Shown,
                         test::every_build_and_language(), test::language_case_name);

// Two channels: six lamps under the display of the home window.
TEST(ShownTwoChannels, TheLampsOfBothChannelsShowTheirTextsWhole)
{
    struct Model {
        Build build;
        const char* family;
        int program;
        int release;
    };
    // Each model runs in both languages, so the program is started four times, with new settings
    // each time.
    for (const Model& m : {Model {Build::A, "KRV", 8, 12}, Model {Build::B, "RBQ", 6, 8}})
        for (const char* language : {"English", "Italiano"}) {
            SCOPED_TRACE(std::string(build_letter(m.build)) + " " + language);
            test::PagesWindow w(m.build, m.family, m.program, m.release, {});
            w.folder.write_settings_for(w.link, QString::fromLatin1(language));
            ASSERT_TRUE(w.start());
            TForm1& form = *w.configurator->form;
            form.show();
            form.form_style(0);
            form.AbilPannel(0);
            form.hide_nav_bar(false);
            // The panel of two channels shows once their weights came.
            ASSERT_TRUE(wait_until([&] { return w.get("Pan_NETB") && w.get("Pan_NETB")->isVisible(); }, 10000));
            QStringList faults;
            for (const char* name : {"Pan_NETA", "Pan_minA", "Pan_stabileA", "Pan_NETB", "Pan_minB", "Pan_stabileB"}) {
                auto* lamp = w.get<QLabel>(QLatin1String(name));
                // A lamp that does not exist ends the whole test, as ASSERT returns from it; one
                // that is cut is noted and the loop goes on to the next.
                ASSERT_TRUE(lamp) << name;
                if (const QString why = clipped(lamp); !why.isEmpty())
                    faults << QLatin1String(name) + u' ' + why;
            }
            EXPECT_EQ(faults.join(u'\n').toStdString(), "");
        }
}

TEST(ShownAbout, TheAboutBoxShowsItsTextsWholeInEitherLanguage)
{
    for (const char* language : {"English", "Italiano"}) {
        SCOPED_TRACE(language);
        test::AllWindows w(Build::A, QString::fromLatin1(language));
        ASSERT_TRUE(w.started);
        // The menu action is triggered as a click on it would do. The call comes back with the box
        // still open, so the box can be looked up and measured afterwards.
        w.form().findChild<QAction*>("About1")->trigger();
        auto* about = w.form().findChild<TFAbout*>("TFAbout");
        ASSERT_TRUE(about);
        ASSERT_TRUE(wait_until([&] { return about->isVisible(); }, 10000));
        QStringList faults;
        for (QWidget* c : std::initializer_list<QWidget*> {about->Label1, about->Label2, about->BitBtn1, about->LbVersion,
                                                           about->LbProgramFolder, about->LbDataFolder})
            if (const QString why = clipped(c); !why.isEmpty())
                faults << c->objectName() + u' ' + why;
        EXPECT_EQ(faults.join(u'\n').toStdString(), "");
        about->close();
    }
}

TEST(ShownCompare, TheCompareWindowShowsItsButtonsAndColumnTitlesWholeInEitherLanguage)
{
    for (const char* language : {"English", "Italiano"}) {
        SCOPED_TRACE(language);
        test::AllWindows w(Build::A, QString::fromLatin1(language));
        ASSERT_TRUE(w.started);
        // Opens the windows that are made on demand, the compare window among them. Its
        // counterpart at the end of the pass closes them before `w` goes.
        w.open_on_demand();
        auto* compare = w.form().findChild<TFcompare*>("TFcompare");
        ASSERT_TRUE(compare);
        ASSERT_TRUE(wait_until([&] { return compare->isVisible(); }, 10000));
        QStringList faults;
        for (QWidget* c : std::initializer_list<QWidget*> {compare->btRestoreFile, compare->btSaveList, compare->btClose})
            if (const QString why = clipped(c); !why.isEmpty())
                faults << c->objectName() + u' ' + why;
        // A title wider than its column would be cut to an ellipsis.
        QHeaderView* head = compare->Grid->horizontalHeader();
        for (int col = 0; col < compare->Grid->columnCount(); ++col) {
            const QString title = compare->Grid->horizontalHeaderItem(col)->text();
            // Measured in the header's font, which need not be that of the cells. The 8 pixels are
            // for the space beside the title: a title 60 wide needs a column of 68.
            const int needs = head->fontMetrics().horizontalAdvance(title) + 8;
            if (needs > head->sectionSize(col))
                faults << QStringLiteral("column %1 '%2' needs %3 of its %4").arg(col).arg(title).arg(needs).arg(head->sectionSize(col));
        }
        EXPECT_EQ(faults.join(u'\n').toStdString(), "");
        w.close_on_demand();
    }
}

// Why the box does not show `text` whole on a screen whose free area is
// `room`, empty when it does.
QString box_fault(TFbox& box, const QRect& room)
{
    // Unlike clipped(), this gathers every fault it finds, parted by semicolons, so one failure
    // tells the whole state of the box.
    QLabel* l = box.lbquery;
    QStringList out;
    // Only the size is compared here, so a box that was laid out but not placed or shown can be
    // checked too.
    if (box.width() > room.width())
        out << QStringLiteral("the box is %1 wide").arg(box.width());
    if (!box.rect().contains(l->geometry()))
        out << QStringLiteral("the message stands out of the box");
    // The label itself is asked how high its wrapped text gets at its present width, so its
    // margins are part of the answer.
    if (l->heightForWidth(l->width()) > l->height())
        out << QStringLiteral("the message needs %1 of its %2 pixels' height").arg(l->heightForWidth(l->width())).arg(l->height());
    // This is the width the label would ask a layout for, whatever width it has now; a wrapping
    // label must not ask for its whole line.
    if (l->sizeHint().width() > room.width())
        out << QStringLiteral("the message asks for %1 pixels' width").arg(l->sizeHint().width());
    if (box.btOK->y() < l->geometry().bottom())
        out << QStringLiteral("the button lies over the message");
    return out.join(QStringLiteral("; "));
}

TEST(MessageBox, ALineWiderThanTheScreenWrapsAndTheWholeMessageShows)
{
    test::ShellFolder folder(false);
    QWidget owner;
    const QString port = port_permission_message(QStringLiteral("/dev/ttyUSB0"));
    // Forty times 30 characters less the last blank: 1199 characters in one line, with blanks to
    // break at.
    const QString words = QStringLiteral("the instrument did not answer ").repeated(40).trimmed();
    struct Case {
        const char* what;
        QString text;
        // The free area in global coordinates. The screen beside another starts at x 1280 and is
        // 1024 wide, so its right edge is at 2303; a box laid out by that edge instead of the
        // width would come out too wide.
        QRect room;
        // True when the text's own width is more than the screen allows, so that the box is
        // narrowed and the text wraps.
        bool wraps;
    } cases[] = {
        {"a short question keeps its own width", QStringLiteral("Are you sure to continue?"), {0, 0, 1280, 800}, false},
        {"two lines, the longer one fits", QStringLiteral("Cell 1 Not loaded!\nNo answer from the instrument!"),
         {0, 0, 1280, 800}, false},
        {"the port message on a 1280 screen", port, {0, 0, 1280, 800}, true},
        {"the port message on a 1024 screen beside another", port, {1280, 0, 1024, 768}, true},
        {"a very long line", words, {0, 0, 1280, 800}, true},
        {"a very long line after a short one", QStringLiteral("Error!\n") + words, {0, 0, 1280, 800}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TFbox box(&owner);
        // Lays the box out for the given area without showing it, so screens can be tried that the
        // machine running the test does not have.
        box.prepara(c.text, kError, c.room);
        // The width the text alone would give the box, with no regard to the screen.
        const int own = larghezza_box(c.text, QFontMetrics(box.font()));
        // What fits keeps the box's own rule; a longer line wraps at the screen's width.
        EXPECT_EQ(box.width(), c.wraps ? larghezza_massima(c.room) : own);
        // The two widths must agree with the case: a box that wraps is narrower than its text
        // asks, one that does not is exactly as wide.
        EXPECT_EQ(own > box.width(), c.wraps);
        EXPECT_TRUE(box.lbquery->wordWrap());
        // The label wraps by itself; the text must not have line breaks put into it.
        EXPECT_EQ(box.lbquery->text(), c.text);
        EXPECT_EQ(box_fault(box, c.room).toStdString(), "");
    }
}

TEST(MessageBox, TheBoxStaysOnTheScreenOfItsOwner)
{
    test::ShellFolder folder(false);
    QScreen* screen = QGuiApplication::primaryScreen();
    ASSERT_TRUE(screen);
    const QRect room = screen->availableGeometry();
    QWidget owner;
    // With its left edge 320 pixels from the right one and a width of 300, the owner has its
    // centre 170 pixels from the edge. A box wider than 340 centred there would stand out.
    owner.resize(300, 200);
    // Near the right edge: centred on its owner the box would run off the screen.
    owner.move(room.right() - 320, room.top() + 20);
    owner.show();
    ASSERT_TRUE(wait_until([&] { return owner.windowHandle() && owner.windowHandle()->isExposed(); }, 10000));
    QRect shown;
    QString fault;
    // domanda() comes back only when its box is closed, so the box has to be measured and answered
    // from a timer started beforehand; without it the test would wait for ever.
    QTimer look;
    look.setInterval(5);
    QObject::connect(&look, &QTimer::timeout, [&] {
        auto* box = qobject_cast<TFbox*>(QApplication::activeModalWidget());
        // Ticks before the box is up are passed over, and so are those after it was measured, as
        // the timer may fire again before the box is gone.
        if (!box || !shown.isNull())
            return;
        // The frame belongs to what must stay on the screen, and frameGeometry() is in global
        // coordinates like `room`.
        shown = box->frameGeometry();
        fault = box_fault(*box, room);
        box->btOK->click();
    });
    look.start();
    domanda(&owner, port_permission_message(QStringLiteral("/dev/ttyUSB0")), kError, std::nullopt);
    // Still null means that the timer met no box; the fault would then be empty without anything
    // having been checked.
    ASSERT_FALSE(shown.isNull());
    EXPECT_TRUE(room.contains(shown)) << shown.x() << ',' << shown.y() << ' ' << shown.width() << 'x' << shown.height();
    EXPECT_EQ(fault.toStdString(), "");
}

// The font of each control of `controls`, to compare before and after.
QStringList fonts_of(std::initializer_list<QWidget*> controls)
{
    // Gives one text for each control in the order passed, such as "btsend: Sans 12px bold". A
    // font set in points has a pixel size of -1, which compares just as well.
    QStringList out;
    for (QWidget* c : controls)
        out << (c ? QStringLiteral("%1: %2 %3px%4")
                        .arg(c->objectName(), c->font().family())
                        .arg(c->font().pixelSize())
                        .arg(c->font().bold() ? " bold" : "")
                  : QStringLiteral("missing"));
    return out;
}

TEST(KeptFonts, TheCalibrationSendKeepsItsFontAsItChangesColour)
{
    struct Model {
        Build build;
        const char* family;
        int program;
        int release;
    };
    for (const Model& m : {Model {Build::A, "KRV", 1, 12}, Model {Build::B, "RBQ", 3, 10}, Model {Build::C, "HZL", 1, 6}}) {
        SCOPED_TRACE(build_letter(m.build));
        test::PagesWindow w(m.build, m.family, m.program, m.release, {});
        ASSERT_TRUE(w.start());
        TForm1& form = *w.configurator->form;
        form.show();
        form.form_style(1);
        form.AbilPannel(1);
        QCoreApplication::processEvents();
        auto* send = w.get<QPushButton>("btsend");
        ASSERT_TRUE(send);
        const QStringList before = fonts_of({send});
        // Red while a field differs from the instrument, orange once it is as the instrument has it.
        auto* fs = w.get<QLineEdit>("efs");
        // The value the page got from the instrument; typing it again is what brings the second
        // colour.
        const QString held = fs->text();
        QStringList sheets;
        // Two changes away from the held value and two back, so the button goes through both
        // colours twice.
        for (const QString& t : {QStringLiteral("12345"), held, QStringLiteral("54321"), held}) {
            fs->setText(t);
            QCoreApplication::processEvents();
            sheets << send->styleSheet();
        }
        // Four sheets in the order A, B, A, B leave two. A single one would mean that the colour
        // did not change, and the font check below would then prove nothing.
        sheets.removeDuplicates();
        EXPECT_EQ(sheets.size(), 2) << sheets.join(u'|').toStdString();
        EXPECT_EQ(fonts_of({send}), before);
    }
}

// A list keeps the window's font like any control, but its drop-down is
// built only when first opened, and then shows the list's font.
TEST(KeptFonts, AListsDropDownIsBuiltWhenOpenedAndShowsTheListsFont)
{
    // fonts_of() puts the object name in front, which differs between a list and its drop-down;
    // this text has the font alone, so the two can be compared.
    const auto font_of = [](const QWidget* c) {
        return QStringLiteral("%1 %2px%3").arg(c->font().family()).arg(c->font().pixelSize()).arg(c->font().bold() ? " bold" : "");
    };
    test::PagesWindow w(Build::A, "KRV", 1, 12, {});
    ASSERT_TRUE(w.start());
    TForm1& form = *w.configurator->form;
    form.show();
    form.form_style(1);
    form.AbilPannel(2);
    QCoreApplication::processEvents();
    auto* list = w.get<QComboBox>("CbFilter");
    ASSERT_TRUE(list && list->isVisible());
    EXPECT_EQ(font_of(list), font_of(&form));
    // Must come before view() is called, because QComboBox builds its drop-down in that call as
    // well as in showPopup().
    EXPECT_TRUE(list->findChildren<QAbstractItemView*>().isEmpty());
    list->showPopup();
    ASSERT_TRUE(wait_until([&] { return list->view()->isVisible(); }, 10000));
    EXPECT_EQ(font_of(list->view()), font_of(list));
    list->hidePopup();
}

TEST(KeptFonts, TheLinearisationTabsKeepTheirFontAfterTheBalancingWindow)
{
    test::PagesWindow w(Build::C, "HZL", 1, 6, {"CAL_NCELLS 4", "CFG_NCELLS 0"});
    ASSERT_TRUE(w.start());
    TForm1& form = *w.configurator->form;
    form.show();
    form.form_style(1);
    form.AbilPannel(1);
    QCoreApplication::processEvents();
    auto* tabs = w.get<QTabWidget>("Tab_Cal");
    ASSERT_TRUE(tabs);
    // Looks the controls up again on each call, so controls made anew by the page are the ones
    // compared, not pointers from before.
    auto controls = [&] {
        return fonts_of({tabs, tabs->tabBar(), tabs->findChild<QPushButton*>("Bt_zero_table"),
                         tabs->findChild<QLabel*>()});
    };
    const QStringList before = controls();

    auto* start = w.get<QPushButton>("BtStart");
    // click() does nothing on a disabled button, so the wait for the instrument's data comes
    // first.
    ASSERT_TRUE(wait_until([&] { return start->isEnabled(); }, 10000));
    start->click();
    ParameterPagesC& pages = *w.configurator->data->pages_c();
    ASSERT_TRUE(wait_until([&] { return pages.balancing_window() && pages.balancing_window()->isVisible(); }, 10000));
    pages.balancing_window()->close();
    // The pointer is cleared some time after close(), so events must run before the page is
    // changed further.
    ASSERT_TRUE(wait_until([&] { return !pages.balancing_window(); }, 10000));
    // The cells the instrument then reports lay the page out again.
    for (int cell = 5; cell <= 8; ++cell)
        w.sim->control(QStringLiteral("set CAL_SENSIT%1 20000").arg(cell));
    w.reread("CAL_NCELLS", codes_c::CAL_NCELLS, QStringLiteral("8"));
    // The eighth label in view shows that the page has been laid out again; compared earlier, the
    // fonts could still be those of the old layout.
    ASSERT_TRUE(wait_until([&] { return w.get("LbCell8")->isVisible(); }, 10000));
    EXPECT_EQ(controls(), before);
}

} // namespace
} // namespace qv
