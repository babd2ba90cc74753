/*
 * Draws the head of the main window and switches it between its styles. build_bars lays two bars
 * over each other in one rectangle, SP2 behind for the home window and SP1 in front with the page
 * buttons, and form_style then decides which buttons show, how large the window is and where the
 * lamps stand. Other code reaches the controls by object name, through buttons_ or registry_, and
 * tolerates most that were not built. load_logo shifts bars and pages and leaves logo_height for
 * form_style to add to the window's height, so it has to run after the bars exist and before a
 * style is applied.
 */
#include "shell/window/main_window.h"

#include "platform/program_folder.h"
#include "weighing/store.h"
#include "model/app_log.h"
#include "shell/window/message_box.h"
#include "shell/window/window_chrome.h"

#include <QColorDialog>
#include <QComboBox>
#include <QFile>
#include <QFontDatabase>
#include <QGraphicsOpacityEffect>
#include <QGridLayout>
#include <QGroupBox>
#include <QIcon>
#include <QImageReader>
#include <QLabel>
#include <QMessageBox>
#include <QPainter>
#include <QPainterPath>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QScreen>
#include <QStackedWidget>

// The window's chrome: the two bars and their page buttons, the styles that
// size the window and choose the buttons, the lamps beside the weight, the
// logo and the window colour.

namespace qv {

// ---- the page button and the bar ----------------------------------------------------------

void PageButton::set_colour(const QColor& c)
{
    // The palette's Button role is the only place the colour is kept: colour() reads it back from
    // there and paintEvent starts its fill from it.
    QPalette p = palette();
    p.setColor(QPalette::Button, c);
    setPalette(p);
    update();
}

// Paints the whole button without calling the base class, so nothing of the native style shows.
// Pressed, hovered and disabled looks exist only because they are worked out here.
void PageButton::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The pen is 1.2 wide and centred on the path, so an outline on the widget's edge would be cut
    // off. The inset of 1.5 leaves room for its outer half.
    const QRectF r = QRectF(rect()).adjusted(1.5, 1.5, -1.5, -1.5);
    QColor fill = colour();
    // The first match wins: disabled before pressed before hovered. White cannot be made lighter,
    // so a fill with lightness above 200 turns pale blue under the pointer. The green has
    // lightness 64 and does get lighter.
    if (!isEnabled())
        fill = fill.darker(108);
    else if (isDown())
        fill = fill.darker(115);
    else if (underMouse())
        fill = fill.lightness() > 200 ? QColor(0xe8, 0xf1, 0xfb) : fill.lighter(115);
    QPainterPath path;
    path.addRoundedRect(r, 7, 7);
    p.fillPath(path, fill);
    p.setPen(QPen(underMouse() && isEnabled() ? QColor(0x2f, 0x6f, 0xb3) : QColor(0x8a, 0x9b, 0xad), 1.2));
    p.drawPath(path);

    const QIcon::Mode mode = isEnabled() ? QIcon::Normal : QIcon::Disabled;
    // Asking for the pixmap at the screen's pixel ratio keeps the picture sharp on a scaled
    // display, while it still takes 42 by 42 logical pixels.
    QPixmap pm = icon().pixmap(QSize(42, 42), devicePixelRatioF(), mode);
    // Taken from the adjusted fill, not from colour(). The hovered green is still far below 110,
    // so the picture does not flicker between white and coloured as the pointer passes.
    const bool dark = fill.lightness() < 110;
    if (dark && isEnabled()) {
        // On the green of the visible page the picture turns white.
        QPainter tint(&pm);
        // SourceIn keeps the picture's transparency and replaces only its colour, so the shape
        // turns white and the surroundings stay clear. The painter ends with this block, before
        // the pixmap is drawn.
        tint.setCompositionMode(QPainter::CompositionMode_SourceIn);
        tint.fillRect(pm.rect(), Qt::white);
    }
    p.drawPixmap(QPointF((width() - 42) / 2.0, 9), pm);
    p.setPen(!isEnabled() ? QColor(0x9a, 0x9a, 0x9a) : dark ? Qt::white : QColor(0x1c, 0x2b, 0x3a));
    QFont f = font();
    f.setPixelSize(14);
    f.setBold(true);
    p.setFont(f);
    p.drawText(QRect(0, 54, width(), 26), Qt::AlignHCenter | Qt::AlignVCenter, text());
}

// paintEvent reads underMouse(), so entering, and likewise leaving, must ask for a repaint or the
// hover colour would lag behind the pointer.
void PageButton::enterEvent(QEnterEvent* e)
{
    QToolButton::enterEvent(e);
    update();
}

void PageButton::leaveEvent(QEvent* e)
{
    QToolButton::leaveEvent(e);
    update();
}

void Bar::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient g(0, 0, 0, height());
    g.setColorAt(0, top);
    g.setColorAt(1, bottom);
    QPainterPath path;
    // The half-pixel inset puts the one-pixel outline on pixel centres, which keeps its straight
    // edges crisp.
    path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);
    p.fillPath(path, g);
    p.setPen(QPen(QColor(0x93, 0xa6, 0xba), 1));
    p.drawPath(path);
}

QString page_icon(const char* name)
{
    return QStringLiteral(":/img/btn_%1.svg").arg(QLatin1String(name));
}

namespace {

const QColor kWhite(0xff, 0xff, 0xff);
const QColor kGreen(0x00, 0x80, 0x00); // colour value 0x008000

} // namespace

// ---- the bars -----------------------------------------------------------------------

PageButton* TForm1::make_button(QWidget* parent, const QString& name, const QString& caption, const QString& icon,
                                int left)
{
    auto* b = new PageButton(parent);
    b->setObjectName(name);
    b->setText(caption);
    b->setIcon(QIcon(icon));
    b->setGeometry(left, 14, 90, 85);
    // A click leaves the keyboard focus in the field that had it, and Tab passes the buttons by.
    b->setFocusPolicy(Qt::NoFocus);
    b->set_colour(kWhite);
    // The parent widget owns the button and the map only points to it. Names must be unique: a
    // second button of the same name would replace the first here, and disable_pages would no
    // longer reach that one.
    buttons_[name] = b;
    return b;
}

void TForm1::build_bars()
{
    QWidget* central = centralWidget();
    // SP2 first so that SP1, created after it, lies in front.
    auto* sp2 = new Bar(central);
    SP2 = sp2;
    SP2->setObjectName("SP2");
    SP2->setGeometry(8, layout_.sp1_top, layout_.sp1_width, 113);

    // This button and BtSetup on the other bar stand at the same spot and call the same slot, so a
    // click there does the same whichever bar is in front.
    PageButton* home = make_button(SP2, "Bthome", "Setup", page_icon("setup"), 5);
    connect(home, &QToolButton::clicked, this, &TForm1::BtSetupClick);

    // The live weight; the panel's content is filled by the live data.
    const auto display_panel = [this](const char* name) {
        auto* frame = new QFrame(SP2);
        frame->setObjectName(name);
        frame->setGeometry(102, 14, 262, 85);
        // The "#name" selector limits background and border to the frame itself. Without it the
        // labels inside would inherit both.
        frame->setStyleSheet(QStringLiteral("#%1 { background: #1d2a22; border: 2px solid #5d6d63; border-radius: 6px; }")
                                 .arg(QLatin1String(name)));
        return frame;
    };
    auto* lcd = display_panel("Pan_peso");
    LbPeso = new QLabel(QStringLiteral("------"), lcd);
    LbPeso->setObjectName("LbPeso");
    LbPeso->setGeometry(8, 6, 246, 73);
    LbPeso->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    LbPeso->setStyleSheet(QStringLiteral("color: #7dff9a; background: transparent;"));
    // Two channels: one row each, and their total under them where it is shown.
    if (const WeightPanel kind = state_.profile().live.weight_panel; kind != WeightPanel::NetOnly) {
        auto* lcd2 = display_panel("Pan_Peso2");
        const int rows = kind == WeightPanel::ChannelRowsAndTotal ? 3 : 2;
        // register_font and arrange_lamps find the rows by these names. When LbPesoT is absent,
        // arrange_lamps takes it that there are two rows.
        const char* names[] = {"LbPesoA", "LbPesoB", "LbPesoT"};
        const char* captions[] = {"CH1", "CH2", "TOT"};
        // The rows get no geometry here; arrange_lamps divides the panel's height among them.
        for (int r = 0; r < rows; ++r) {
            auto* caption = new QLabel(QLatin1String(captions[r]), lcd2);
            caption->setObjectName(QStringLiteral("lbcaption%1").arg(r));
            caption->setStyleSheet(QStringLiteral("color: #7dff9a; background: transparent; font-size: 11px;"));
            auto* weight = new QLabel(QStringLiteral("------"), lcd2);
            weight->setObjectName(names[r]);
            weight->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        }
        lcd2->hide(); // shown for a two-channel instrument while connected
    }

    // Offline: the USB picture with a blinking cross where the weight and
    // the information would be.
    const auto offline_panel = [this](const char* name, const char* usb, const char* cross, QRect r) {
        auto* frame = new QFrame(SP2);
        frame->setObjectName(name);
        frame->setGeometry(r);
        frame->setStyleSheet(QStringLiteral("#%1 { background: #f3e3e3; border: 2px solid #b05050; border-radius: 6px; }")
                                 .arg(QLatin1String(name)));
        auto* picture = new QLabel(frame);
        picture->setObjectName(usb);
        picture->setGeometry(10, 3, 60, 60);
        picture->setPixmap(QIcon(QStringLiteral(":/img/usb.svg")).pixmap(56, 56));
        auto* x = new QLabel(frame);
        x->setObjectName(cross);
        x->setGeometry(10, 3, 60, 60);
        x->setPixmap(QIcon(QStringLiteral(":/img/cross.svg")).pixmap(56, 56));
        auto* caption = new QLabel(QStringLiteral("OFFLINE"), frame);
        caption->setGeometry(80, 3, r.width() - 90, 60);
        caption->setAlignment(Qt::AlignCenter);
        caption->setStyleSheet(QStringLiteral("color: #b03030; background: transparent; font-weight: bold; font-size: 24px;"));
        return frame;
    };
    // Same rectangle as Pan_peso and created after it, so while it shows it hides the weight. Its
    // partner B likewise shares the place of Pan_infoB.
    offline_panel("Pan_offlineA", "img_usbA", "img_xA", QRect(102, 14, 262, 85));
    offline_panel("Pan_offlineB", "img_usbB", "img_xB", QRect(460, 14, 440, 85))->hide();
    // LbPeso is used there without a check, so it has to exist by now. Panels not found by name
    // are skipped.
    arrange_lamps(false);

    auto* lbaddress = new QLabel(SP2);
    lbaddress->setObjectName("lbaddress");
    lbaddress->setGeometry(372, 14, 70, 24);
    lbaddress->setAlignment(Qt::AlignCenter);
    lbaddress->setStyleSheet(QStringLiteral("color: #30465c; background: transparent;"));

    Pan_infoB = new QFrame(SP2);
    Pan_infoB->setObjectName("Pan_infoB");
    Pan_infoB->setGeometry(460, 14, 440, 85);
    Pan_infoB->hide();

    auto* sp1 = new Bar(central);
    SP1 = sp1;
    SP1->setObjectName("SP1");
    SP1->setGeometry(8, layout_.sp1_top, layout_.sp1_width, 113);
    // show_nav_bar and hide_nav_bar fade the bar through this effect and cast to its type
    // unchecked, so SP1 must keep an effect of exactly this class. SP1 owns it.
    auto* effect = new QGraphicsOpacityEffect(SP1);
    effect->setOpacity(1.0);
    SP1->setGraphicsEffect(effect);

    PageButton* setup = make_button(SP1, "BtSetup", "Setup", page_icon("setup"), 5);
    connect(setup, &QToolButton::clicked, this, &TForm1::BtSetupClick);

    // A left of 0 means the place comes from layout_.setup_left. Style and page are handed to
    // page_button_clicked unchanged.
    struct BarButton {
        const char* name;
        const char* caption;
        const char* icon;
        int left;
        int style;
        int page;
    };
    const BarButton bar_buttons[] = {
        {"Button10", "Docu", "docu", 95, 0, 10},       {"Button11", "Test", "test", 185, 2, 11},
        {"Button12", "Logger", "logger", 275, 2, 12},  {"Button13", "Factory", "factory", 275, 2, 13},
        {"Button1", "Calibra", "calibra", 0, -1, 1},   {"Button2", "Filter", "filter", 0, -1, 2},
        {"Button3", "Param", "param", 0, -1, 3},       {"Button4", "In/Out", "inout", 0, -1, 4},
        {"Button5", "Comm", "comm", 0, -1, 5},         {"Button6", "Analog", "analog", 0, -1, 6},
        {"Button12a", "Logger", "logger", 0, 1, 12},   {"Button7", "Function", "function", 0, -1, 7},
        {"Button8", "Weight", "weight", 0, -1, 8},     {"Button9", "Backup", "backup", 0, -1, 9},
    };
    for (const BarButton& s : bar_buttons) {
        int left = s.left;
        if (left == 0) {
            // "Button" has six letters, so "Button7" gives slot 7. "12a" is not a number, hence
            // its own case: it shares slot 6 with Button6, and form_style shows at most one of the
            // two.
            const int n = QString::fromLatin1(s.name) == "Button12a" ? 6 : QString(s.name).mid(6).toInt();
            // A slot of 0 means the button is never created, so later lookups by name must expect
            // null.
            left = layout_.setup_left[n];
            if (left == 0)
                continue; // not in this build
        }
        PageButton* b = make_button(SP1, s.name, s.caption, page_icon(s.icon), left);
        // Hidden until form_style picks the buttons of the current style.
        b->hide();
        // Style and page are captured by value, because the table is gone by the time a click
        // arrives.
        connect(b, &QToolButton::clicked, this, [this, style = s.style, page = s.page] { page_button_clicked(style, page); });
    }

    SP1->installEventFilter(this);
    SP2->installEventFilter(this);
}

void TForm1::show_nav_bar(bool animated)
{
    auto* effect = static_cast<QGraphicsOpacityEffect*>(SP1->graphicsEffect());
    SP1->show();
    SP1->raise();
    if (!animated) {
        effect->setOpacity(1.0);
        return;
    }
    auto* anim = new QPropertyAnimation(effect, "opacity", SP1);
    anim->setDuration(100);
    // A bar caught halfway through a fade goes on from its present opacity, for example from 0.4.
    // One standing at 1.0 starts from 0.
    anim->setStartValue(effect->opacity() < 1.0 ? effect->opacity() : 0.0);
    anim->setEndValue(1.0);
    anim->start(QAbstractAnimation::DeleteWhenStopped);
}

void TForm1::hide_nav_bar(bool animated)
{
    auto* effect = static_cast<QGraphicsOpacityEffect*>(SP1->graphicsEffect());
    // With nothing to fade, the bar is hidden at once. The opacity still goes back to 1.0, so a
    // later show without animation and covered() both see a solid bar.
    if (!animated || !SP1->isVisible()) {
        SP1->hide();
        effect->setOpacity(1.0);
        return;
    }
    auto* anim = new QPropertyAnimation(effect, "opacity", SP1);
    anim->setDuration(100);
    anim->setStartValue(1.0);
    anim->setEndValue(0.0);
    connect(anim, &QPropertyAnimation::finished, SP1, [this, effect] {
        // Unless the pointer came back meanwhile.
        if (!SP1->underMouse()) {
            SP1->hide();
        }
        // Reset whether the bar was hidden or kept. A hidden bar then holds 1.0, which makes the
        // next animated show start from 0.
        effect->setOpacity(1.0);
    });
    anim->start(QAbstractAnimation::DeleteWhenStopped);
}

// Tells whether a control of the home bar is completely hidden behind the page bar. Each doubtful
// case, such as a partly covered control or a bar still fading, answers false.
bool TForm1::covered(const QWidget* control) const
{
    // The page bar lies in front of the home bar, in the same place, and its
    // gradient is opaque but for the rounded corners; while it fades in or
    // out the home bar shows through.
    if (!SP1->isVisible() || !control || !SP2->isAncestorOf(control))
        return false;
    if (auto* effect = qobject_cast<QGraphicsOpacityEffect*>(SP1->graphicsEffect());
        effect && effect->isEnabled() && effect->opacity() < 1.0)
        return false;
    // Siblings are stacked in child order and raise() moves a widget to the end of the list, so
    // the index tells which bar is in front at this moment.
    const QObjectList& order = SP1->parentWidget()->children(); // back to front
    if (order.indexOf(SP1) < order.indexOf(SP2))
        return false;
    const QRect at(control->mapTo(SP1->parentWidget(), QPoint(0, 0)), control->size());
    // The margin of 6 equals the corner radius. Within the bar the covered range runs from 6 to
    // 107 in height, so a panel at 14 with height 85, ending at 99, counts as covered.
    return SP1->geometry().adjusted(6, 6, -6, -6).contains(at);
}

void TForm1::lock_bars(bool locked)
{
    // Disabling a bar disables its children without touching their own setting. Buttons that
    // disable_pages switched off therefore stay off after unlocking.
    SP1->setEnabled(!locked);
    SP2->setEnabled(!locked);
}

void TForm1::enable_pages()
{
    // Names the buttons one by one, while disable_pages takes all but three. A new page button is
    // thus disabled without further work but must be added here to come back.
    for (int n = 1; n <= 9; ++n)
        if (auto* b = button(QStringLiteral("Button%1").arg(n)))
            b->setEnabled(true);
    if (auto* b = button(QStringLiteral("Button12a")))
        b->setEnabled(true);
    // In offline mode the setup pages can be used, but test, logger, factory and tare stay
    // disabled.
    if (!state_.offline_mode.load()) {
        for (const char* name : {"Button11", "Button12", "Button13"})
            if (auto* b = button(QLatin1String(name)))
                b->setEnabled(true);
        if (auto* tara = registry_->get<QWidget>("btTara"))
            tara->setEnabled(true);
        arrange_info_panels();
    }
}

void TForm1::arrange_info_panels()
{
    // The setup windows' panel stands where the information and in/out
    // panels are: while it shows they step aside, so none covers another.
    const bool online = state_.connected.load() && !state_.offline_mode.load();
    // isHidden() reads the panel's own flag and so is right even before the window itself is
    // shown, when isVisible() would be false for everything.
    for (const char* name : {"Pan_inout", "Pan_infoA"})
        if (auto* w = registry_->get<QWidget>(name))
            w->setVisible(online && Pan_infoB->isHidden());
}

void TForm1::disable_pages()
{
    // Setup, home and the documents page need no instrument here and stay reachable.
    for (const auto& [name, b] : buttons_)
        if (name != QLatin1String("BtSetup") && name != QLatin1String("Bthome") && name != QLatin1String("Button10"))
            b->setEnabled(false);
    if (auto* tara = registry_->get<QWidget>("btTara"))
        tara->setEnabled(false);
    for (const char* name : {"Pan_inout", "Pan_infoA"})
        if (auto* w = registry_->get<QWidget>(name))
            w->hide();
}

// ---- the weight display, its lamps and the logo -------------------------------------

void TForm1::register_font()
{
    // A failed load gives -1 and therefore an empty family list. The weight then keeps its
    // ordinary font and only the log tells.
    font_id_ = QFontDatabase::addApplicationFont(QStringLiteral(":/fonts/DSEG7Classic-Bold.ttf"));
    const QStringList families = font_id_ >= 0 ? QFontDatabase::applicationFontFamilies(font_id_) : QStringList();
    if (families.isEmpty()) {
        scrivi_log(QStringLiteral("Errore: Font digitale"));
        return;
    }
    QFont digital(families.first());
    digital.setPixelSize(46);
    LbPeso->setFont(digital);
    if (state_.profile().live.digital_channel_rows)
        for (const char* name : {"LbPesoA", "LbPesoB", "LbPesoT"})
            if (auto* l = registry_->get<QLabel>(name)) {
                // Only the family changes and the size stays as it is. arrange_lamps in turn
                // starts from the label's font and changes the size alone, so neither undoes the
                // other.
                QFont f(families.first());
                f.setPixelSize(l->font().pixelSize());
                l->setFont(f);
            }
}

// Lays out the display and its lamps, either side by side or with the lamps in a row below. It can
// be called repeatedly, as form_style does at each style change.
void TForm1::arrange_lamps(bool in_row)
{
    // The lower display ends at 14 + 66 = 80, which leaves room for the lamp row from 84 to 106
    // within the bar's 113.
    const int height = in_row ? 66 : 85;
    for (const char* name : {"Pan_peso", "Pan_Peso2", "Pan_offlineA"})
        if (auto* panel = registry_->get<QWidget>(QLatin1String(name)))
            panel->setGeometry(102, 14, 262, height);
    LbPeso->setGeometry(8, in_row ? 2 : 6, 246, height - 12);
    if (registry_->get<QWidget>(QStringLiteral("Pan_Peso2"))) {
        const QList<QLabel*> weights = {registry_->get<QLabel>("LbPesoA"), registry_->get<QLabel>("LbPesoB"),
                                        registry_->get<QLabel>("LbPesoT")};
        const int rows = weights[2] ? 3 : 2;
        // Three rows beside the lamps get (85 - 8) / 3 = 25 pixels each and a font of 19; with the
        // lamps below it is 19 and 13.
        const int row_height = (height - 8) / rows;
        for (int r = 0; r < rows; ++r) {
            if (auto* caption = registry_->get<QLabel>(QStringLiteral("lbcaption%1").arg(r)))
                caption->setGeometry(6, 4 + r * row_height, 34, row_height);
            if (QLabel* weight = weights[r]) {
                weight->setGeometry(40, 4 + r * row_height, 214, row_height);
                QFont f = weight->font();
                f.setPixelSize(row_height - 6);
                weight->setFont(f);
                weight->setStyleSheet(QStringLiteral("color: #7dff9a; background: transparent;"));
            }
        }
    }
    for (const char* name : {"Pan_lamps", "Pan_lampsAB"}) {
        auto* frame = registry_->get<QFrame>(QLatin1String(name));
        auto* grid = frame ? qobject_cast<QGridLayout*>(frame->layout()) : nullptr;
        if (!grid)
            continue;
        // The lamps in the order they were laid out, row by row.
        const bool pairs = QLatin1String(name) == QLatin1String("Pan_lampsAB");
        // Collected before any is removed, because removal shifts the layout's indices. Removing
        // takes a lamp out of the grid only; the widget lives on. Adding them back in the same
        // order keeps that order for the next call.
        QList<QWidget*> lamps;
        for (int i = 0; i < grid->count(); ++i)
            if (QWidget* w = grid->itemAt(i)->widget())
                lamps << w;
        for (QWidget* w : lamps)
            grid->removeWidget(w);
        // Pairs fill downwards, three to a column: index 4 goes to row 1, column 1. Single lamps
        // fill across, two to a row: index 3 goes to row 1, column 1. lb_range spans both columns
        // of the third row.
        for (int i = 0; i < lamps.size(); ++i) {
            if (in_row)
                grid->addWidget(lamps[i], 0, i);
            else if (pairs)
                grid->addWidget(lamps[i], i % 3, i / 3);
            else if (lamps[i]->objectName() == QLatin1String("lb_range"))
                grid->addWidget(lamps[i], 2, 0, 1, 2);
            else
                grid->addWidget(lamps[i], i / 2, i % 2);
        }
        // Beside the display the lamps end at 366 + 82 = 448 in the bar, or 456 in the window,
        // since the bar starts at 8. The width limit in form_style rests on this and must change
        // with it.
        frame->setGeometry(in_row ? QRect(102, 84, 262, 22) : QRect(366, 42, 82, 58));
    }
}

// Each tick flips the crosses. Inside a hidden panel isVisible() is false, so the cross stays
// marked as shown and is there at once when the panel appears.
void TForm1::TlampTimer()
{
    for (const char* name : {"img_xA", "img_xB"})
        if (auto* x = registry_->get<QWidget>(QLatin1String(name)))
            x->setVisible(!x->isVisible());
}

void TForm1::load_logo()
{
    // Stays 0 when the picture is absent, which is normal and silent, or unreadable, which is
    // shown. In both cases nothing moves.
    logo_height = 0;
    const QString path = program_folder() + QStringLiteral("img/logo.png");
    if (!QFile::exists(path))
        return;
    QImageReader reader(path, "png");
    const QImage img = reader.read();
    if (img.isNull()) {
        QMessageBox::warning(this, QStringLiteral("Warning"), reader.errorString(), QMessageBox::Ok);
        return;
    }
    // boundedTo equals the picture's size only when it fits in both directions; then it is used as
    // it is. A larger one is scaled down in proportion, and a small one is never enlarged.
    Pan_Logo->setPixmap(QPixmap::fromImage(img.size().boundedTo(Pan_Logo->size()) == img.size()
                                               ? img
                                               : img.scaled(Pan_Logo->size(), Qt::KeepAspectRatio,
                                                            Qt::SmoothTransformation)));
    Pan_Logo->show();
    logo_height = 100;
    // The moves are relative to the present positions, so this may run only once per window. A
    // second call would push everything down by another 100.
    SP1->move(SP1->x(), SP1->y() + logo_height);
    SP2->move(SP2->x(), SP2->y() + logo_height);
    // Every page moves down and gets shorter by the logo's height.
    pages->setGeometry(pages->x(), pages->y() + logo_height, pages->width(), pages->height() - logo_height);
}

// ---- styles -------------------------------------------------------------------------

void TForm1::colour_page_button(int number, bool selected)
{
    const QColor c = selected ? kGreen : kWhite;
    if (auto* b = static_cast<PageButton*>(button(QStringLiteral("Button%1").arg(number))))
        b->set_colour(c);
    // Page 12 has a button in the home window and another in the setup bar, and both carry its
    // colour.
    if (number == 12)
        if (auto* b = static_cast<PageButton*>(button(QStringLiteral("Button12a"))))
            b->set_colour(c);
}

bool TForm1::factory_marker() const
{
    // Only the file's presence counts, nothing is loaded from it. form_style asks anew each time,
    // so a change shows at the next style change.
    return QFile::exists(program_folder() + QStringLiteral("Ovilamp.dll"));
}

// Applies a window style: 0 is home, 1 is setup with its page buttons, and other values take the
// setup size but keep the home buttons.
void TForm1::form_style(int tipo)
{
    auto show = [this](const char* name, bool on) {
        if (auto* b = button(QLatin1String(name)))
            b->setVisible(on);
    };
    const bool factory = factory_marker();
    const int h_extra = logo_height;
    const bool home = tipo == 0;
    const bool setup = tipo == 1;

    // Button12 and Button13 stand at the same place, so exactly one of them may show.
    show("Button13", factory && !setup);
    show("Button12", !factory && !setup);

    // A home window too narrow for the lamps beside the display puts them in
    // a row under a lower display. Beside it they end 456 pixels in, and the
    // window keeps its margin of 8 beyond them.
    arrange_lamps(home && layout_.home[0] < 472);
    if (home) {
        setFixedSize(layout_.home[0], layout_.home[1] + h_extra);
        Pan_infoB->hide();
    } else {
        setFixedSize(layout_.setup[0], layout_.setup[1] + h_extra);
        Pan_infoB->setVisible(state_.connected.load());
        // Several panels share this rectangle, among them Pan_offlineB, so the visible one has to
        // be brought to the front.
        Pan_infoB->raise();
        // Only a cell view's pages have this group.
        if (setup && state_.connected.load())
            if (auto* cells = registry_->get<QWidget>("GB_cells"))
                cells->show();
    }

    show("Button10", !setup);
    show("Button11", !setup);
    if (!setup) {
        for (int n = 1; n <= 9; ++n) {
            colour_page_button(n, false);
            show(QStringLiteral("Button%1").arg(n).toLatin1().constData(), false);
        }
        colour_page_button(12, false); // also Button12a
        show("Button12a", false);
    } else {
        for (int n = 1; n <= 5; ++n)
            show(QStringLiteral("Button%1").arg(n).toLatin1().constData(), true);
        const auto& left = layout_.setup_left;
        auto place = [this](const char* name, int x) {
            if (auto* b = button(QLatin1String(name)))
                b->move(x, b->y());
        };
        // Without the button in slot 6, the last three move up by one: Button7 takes slot 6,
        // Button8 slot 7 and Button9 slot 8.
        if (layout_.two_channel_bar && two_channel_model()) {
            show("Button6", false);
            show("Button12a", false);
            place("Button9", left[8]);
            place("Button8", left[7]);
            place("Button7", left[6]);
        } else {
            // Put back explicitly, as an earlier call for a two-channel model may have moved them.
            place("Button7", left[7]);
            place("Button8", left[8]);
            place("Button9", left[9]);
            // Slot 6 holds the analog page when an analog option past the first is selected,
            // otherwise the logger. With no such list the logger shows.
            auto* analog = registry_->get<QComboBox>("CBanalog");
            const bool has_analog = analog && analog->currentIndex() > 0;
            show("Button6", has_analog);
            show("Button12a", !has_analog);
        }
        show("Button7", true);
        show("Button8", true);
        show("Button9", true);
    }

    if (!home) {
        // Keep the whole window on the screen.
        if (QScreen* s = screen()) {
            const QRect sg = s->geometry();
            const QRect fg = frameGeometry();
            QPoint p = pos();
            // bottom() is the last row inside, hence the + 1. On a screen of 1080 rows a frame 800
            // high goes to 1080 - 800 - 50 = 230 and leaves 50 free below.
            if (layout_.pulls_back_from_edge) {
                // Measured on the window's own screen, and never past its top or left edge.
                if (fg.bottom() > sg.bottom())
                    p.setY(std::max(sg.top(), sg.bottom() + 1 - fg.height() - 50));
                if (fg.right() > sg.right())
                    p.setX(std::max(sg.left(), sg.right() + 1 - fg.width() - 50));
            } else {
                if (fg.bottom() > sg.height())
                    p.setY(0);
                if (fg.right() > sg.width())
                    p.setX(0);
            }
            move(p);
        }
    }

    // Comes after Pan_infoB was shown or hidden above, because arrange_info_panels decides by that
    // panel.
    if (state_.connected.load())
        arrange_info_panels();
    current_style = tipo;
    if (layout_.analog_controls_every_style || !two_channel_model())
        steps_->analog_controls_update();
}

// ---- colour -------------------------------------------------------------------------

void TForm1::build_colour_group()
{
    auto* group = new QGroupBox(QStringLiteral("Application Color"), page_boxes_.at(7));
    group->setObjectName("GB_Color");
    group->setGeometry(layout_.page_width - 290, 300, 270, 110);
    Cs1 = new QComboBox(group);
    Cs1->setObjectName("Cs1");
    Cs1->setGeometry(14, 32, 242, 30);
    Cs1->addItem(QStringLiteral("Automatic"));
    // A palette of 40 colours, as 0x00BBGGRR values, then "More Color" (41).
    static const int palette_values[40] = {
        0x000000, 0x003399, 0x003333, 0x003300, 0x663300, 0x800000, 0x993333, 0x333333,
        0x000080, 0x0066FF, 0x008080, 0x008000, 0x808000, 0xFF0000, 0x996666, 0x808080,
        0x0000FF, 0x0099FF, 0x00CC99, 0x669933, 0xCCCC33, 0xFF6633, 0x800080, 0x999999,
        0xFF00FF, 0x00CCFF, 0x00FFFF, 0x00FF00, 0xFFFF00, 0xFFCC00, 0x663399, 0xC0C0C0,
        0xCC99FF, 0x99CCFF, 0x99FFFF, 0xCCFFCC, 0xFFFFCC, 0xFFCC99, 0xFF99CC, 0xFFFFFF};
    for (int v : palette_values) {
        QPixmap sw(16, 16);
        sw.fill(from_colour_value(v));
        // The text is the stored value, blue first: "#003399" stands beside a swatch of red 0x99
        // and green 0x33. The value also goes in as item data, which Cs1Select reads and
        // set_window_colour searches.
        Cs1->addItem(QIcon(sw), QStringLiteral("#%1").arg(v, 6, 16, QLatin1Char('0')).toUpper(), v);
    }
    // Carries no value. "Automatic" is index 0 and the palette 1 to 40, so this is 41, the number
    // Cs1Select tests for; changing the palette's length changes it.
    Cs1->addItem(QStringLiteral("More Color"));
    // activated comes only from the user's choice, so set_window_colour can move the selector
    // without calling Cs1Select again.
    connect(Cs1, &QComboBox::activated, this, &TForm1::Cs1Select);

    auto* reset = new QPushButton(QStringLiteral("Reset Default"), group);
    reset->setObjectName("ResColor");
    reset->setGeometry(14, 68, 150, 32);
    connect(reset, &QPushButton::clicked, this, &TForm1::ResColorClick);
}

QColor TForm1::default_colour() const
{
    // A branding colour that is missing or cannot be read as a colour falls through to the
    // built-in default.
    if (branding_.formcolor)
        if (auto c = colour_from_text(*branding_.formcolor))
            return *c;
    return from_colour_value(kDefaultFormColour);
}

QColor TForm1::window_colour() const
{
    return colour_;
}

void TForm1::set_window_colour(const QColor& c)
{
    colour_ = c;
    QPalette p = palette();
    p.setColor(QPalette::Window, c);
    setPalette(p);
    centralWidget()->setPalette(p);
    if (Cs1) {
        // A colour outside the palette is not found and the selector falls back to "Automatic",
        // though the window keeps that colour. Cs1 may still be null when the colour is set before
        // the group is built.
        const int idx = Cs1->findData(int(to_colour_value(c)));
        Cs1->setCurrentIndex(idx >= 0 ? idx : 0);
    }
}

void TForm1::Cs1Select(int index)
{
    QColor chosen;
    if (index == 0) {
        chosen = default_colour();
    } else if (index == 41) {
        chosen = QColorDialog::getColor(window_colour(), this);
        if (!chosen.isValid()) {
            // A cancelled dialog leaves the selector on "More Color". Setting the present colour
            // again changes nothing in the window but puts the selector back.
            set_window_colour(colour_);
            return;
        }
    } else {
        chosen = from_colour_value(Cs1->itemData(index).toInt());
    }
    // Catches black from the dialog as well as from the palette, whose first entry is 0x000000.
    if (to_colour_value(chosen) == 0) {
        domanda(QCoreApplication::translate("qv", "Black is not a color!"), kError);
        set_window_colour(colour_); // the selector goes back too
        return;
    }
    set_window_colour(chosen);
}

void TForm1::ResColorClick()
{
    set_window_colour(default_colour());
}

} // namespace qv
