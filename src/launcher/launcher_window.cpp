/*
 * Shows the installation's programs as six picture tiles, starts the chosen one and stays hidden
 * until it has ended. The constructor builds the window from built-in pictures and names;
 * FormCreate() then puts the installation's own pictures, names, releases and language over them.
 * Mouse and keyboard events of the tiles pass through eventFilter(), which slides info panels in
 * and out or calls start_tile(). From there wait_ goes from None to Appearing to Running, driven
 * by the timer in watch(), and come_back() resets it and shows the window again. Tile numbers run
 * from 1 to 6 with 0 for no tile, while the arrays count from 0.
 */
#include "launcher/launcher_window.h"

#include "builds/profile.h"
#include "launcher/own_programs.h"
#include "platform/process_list.h"
#include "platform/version_marker.h"

#include <QApplication>
#include <QDir>
#include <QEvent>
#include <QFile>
#include <QFileInfo>
#include <QFrame>
#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QParallelAnimationGroup>
#include <QProcess>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <utility>
#include <vector>

// Resources of a static library are registered by hand.
static void init_launcher_resources()
{
    // The macro declares the resource's init function in the scope around it, so this function has
    // to stay outside namespace qv to link.
    Q_INIT_RESOURCE(launcher);
}

namespace qv {

namespace {

// The tiles' info panels and labels by tile, as the window names them.
struct TileNames {
    const char* panel;
    const char* name_label;
    const char* design_name;
};
constexpr TileNames kNames[kTileCount] = {
    {"Pa_Krv", "Lb_krv", "KRV 2250"}, {"Pa_PLM3N", "Lb_plm3n", "KRV 38"}, {"Pa_410", "Lb_410", "KRV 410"},
    {"Pa_rbq", "Lb_rbq", "RBQ 5204"}, {"Pa_Hzl", "Lb_hzl", "HZL 9015"},  {"Pa_VLTA", "Lb_VLTA", "JQ4"},
};

constexpr int kAnimationMs = 200;
// Relative to a tile of 200 by 200: the panel ends at 197 both across and down, just inside the
// picture's edge.
const QRect kInfoRect(5, 137, 192, 60);

QFont font_px(const char* family, int px, bool bold)
{
    QFont f {QString::fromLatin1(family)};
    // Sizes in pixels keep the text fitted to the fixed geometry whatever the screen's DPI.
    f.setPixelSize(px);
    f.setBold(bold);
    return f;
}

} // namespace

std::array<TileProgram, kTileCount> tile_programs()
{
    std::array<TileProgram, kTileCount> programs;
    for (Build b : {Build::A, Build::B, Build::C}) {
        const BuildProfile& p = profile(b);
        // Several tiles may lead to the same build and then share one path. A number outside 1 to
        // 6 is ignored, as it would index past the array.
        for (const LauncherTile& t : p.tiles)
            if (t.number >= 1 && t.number <= kTileCount)
                programs[std::size_t(t.number - 1)] = {QLatin1String(p.folder) + QStringLiteral("/Quantivera"),
                                                       QStringLiteral("Quantivera"), false};
    }
    // Written after the loop, so the sixth tile is this program whatever the profiles say.
    programs[5] = {QStringLiteral("JQ4/ZEBU02"), QStringLiteral("ZEBU02"), true};
    return programs;
}

TSplitForm::TSplitForm(const QString& folder, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::FramelessWindowHint), folder_(folder), programs_(tile_programs())
{
    // A static initialised by a comma expression: the resources are registered once per process,
    // and before build() loads pictures from them.
    static const bool resources = (init_launcher_resources(), true);
    (void)resources;
    setObjectName("TSplitForm");
    setWindowTitle(QStringLiteral("Quantivera Launcher"));
    setFixedSize(900, 640);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::black);
    pal.setColor(QPalette::WindowText, Qt::white);
    setPalette(pal);
    // Without this the child-capable window would not be sure to paint the palette's black itself.
    setAutoFillBackground(true);
    timer_.setInterval(kWatchIntervalMs);
    connect(&timer_, &QTimer::timeout, this, &TSplitForm::watch);
    build();
}

void TSplitForm::build()
{
    auto* pan1 = new QWidget(this);
    pan1->setObjectName("Pan1");
    pan1->setGeometry(0, 0, 900, 110);
    auto* title = new QLabel(QStringLiteral("QUANTIVERA"), pan1);
    title->setObjectName("Lbtitle");
    title->setGeometry(0, 0, 900, 110);
    title->setAlignment(Qt::AlignCenter);
    QFont tf = font_px("Segoe UI Light", 56, true);
    tf.setStyleHint(QFont::SansSerif);
    title->setFont(tf);
    title->setStyleSheet(QStringLiteral("color: #e8e8e8;"));

    auto* sb1 = new QScrollArea(this);
    sb1->setObjectName("SB1");
    sb1->setGeometry(0, 110, 900, 640 - 110 - 75);
    sb1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    sb1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    sb1->setFrameShape(QFrame::NoFrame);
    // A style sheet here would reach every tile; the palette stays with the box.
    QPalette black = sb1->palette();
    black.setColor(QPalette::Window, Qt::black);
    sb1->setPalette(black);
    sb1->viewport()->setPalette(black);
    auto* host = new QWidget;
    host->setObjectName("SB1_host");
    host->resize(900, 455);
    auto* gpmain = new QWidget(host);
    gpmain->setObjectName("GPmain");
    gpmain->setGeometry(50, 0, 800, 450);
    fp1_ = new QWidget(gpmain);
    fp1_->setObjectName("FP1");
    fp1_->setGeometry(0, 0, 800, 450);
    // The scroll area takes ownership of host, which was made without a parent. It is not set to
    // resize its widget, so host keeps its 900 by 455, exactly the room between title and bottom
    // bar.
    sb1->setWidget(host);

    int sep = 0;
    for (int i = 0; i < kTileCount; ++i) {
        auto* gp = new QWidget(fp1_);
        gp->setObjectName(QStringLiteral("gp%1").arg(i + 1));
        gp->resize(200, 200);
        auto* im = new QLabel(gp);
        im->setObjectName(QStringLiteral("Im%1").arg(i + 1));
        im->setGeometry(0, 0, 200, 200);
        im->setScaledContents(true);
        im->setPixmap(QIcon(QStringLiteral(":/launcher/tile%1.svg").arg(i + 1)).pixmap(200, 200));
        auto* info = new QWidget(gp);
        info->setObjectName(QLatin1String(kNames[i].panel));
        info->setGeometry(kInfoRect);
        info->setAttribute(Qt::WA_StyledBackground);
        info->setStyleSheet(QStringLiteral("#%1 { background: #a0a0a0; }").arg(QLatin1String(kNames[i].panel))); // button shadow
        auto* name = new QLabel(QLatin1String(kNames[i].design_name), info);
        name->setObjectName(QLatin1String(kNames[i].name_label));
        name->setGeometry(0, 0, 192, 32);
        name->setAlignment(Qt::AlignCenter);
        name->setFont(font_px("Segoe UI", 30, true));
        name->setStyleSheet(QStringLiteral("color: black;"));
        auto* ver = new QLabel(QStringLiteral("Rel.1.0.0"), info);
        ver->setObjectName(QStringLiteral("Lbver%1").arg(i + 1));
        ver->setGeometry(0, 31, 192, 28);
        ver->setAlignment(Qt::AlignCenter);
        ver->setFont(font_px("Tahoma", 25, false));
        ver->setStyleSheet(QStringLiteral("color: black;"));
        info->hide();
        // The keyboard's place among the tiles: a frame over the picture.
        auto* frame = new QFrame(gp);
        frame->setObjectName(QStringLiteral("Focus%1").arg(i + 1));
        frame->setGeometry(0, 0, 200, 200);
        frame->setAttribute(Qt::WA_TransparentForMouseEvents);
        frame->setStyleSheet(QStringLiteral("QFrame { border: 4px solid #3daee9; background: transparent; }"));
        frame->hide();
        gp->setFocusPolicy(Qt::StrongFocus);
        focus_frame_[std::size_t(i)] = frame;
        gp_[std::size_t(i)] = gp;
        im_[std::size_t(i)] = im;
        info_[std::size_t(i)] = info;
        name_[std::size_t(i)] = name;
        version_[std::size_t(i)] = ver;
        // Each part of a tile is watched, because the mouse reaches whichever child lies under it;
        // tile_of() leads them all back to one number. The focus frame needs no filter, as it lets
        // the mouse through.
        for (QObject* o : {static_cast<QObject*>(gp), static_cast<QObject*>(im), static_cast<QObject*>(info),
                           static_cast<QObject*>(name), static_cast<QObject*>(ver)})
            o->installEventFilter(this);
        gp->setCursor(Qt::PointingHandCursor);
        // Separators follow tiles 1, 2, 4 and 5; the third and sixth end a row. Being created
        // right after its tile is what gives a separator its place in reflow().
        if (i == 2 || i == 5 || sep >= 4)
            continue;
        auto* s = new QWidget(fp1_);
        s->setObjectName(QStringLiteral("P_separator%1").arg(sep + 1));
        s->resize(90, 220);
        s->installEventFilter(this);
        separators_[std::size_t(sep++)] = s;
    }

    auto* appbar = new QWidget(this);
    appbar->setObjectName("AppBar");
    appbar->setGeometry(0, 640 - 75, 900, 75);
    close_ = new QPushButton(appbar);
    close_->setObjectName("CloseButton");
    close_->setGeometry((900 - 89) / 2, 0, 89, 76);
    close_->setFlat(true);
    close_->setIcon(QIcon(QStringLiteral(":/launcher/close.svg")));
    close_->setIconSize(QSize(64, 64));
    // Tab reaches it from the tiles; the arrows stay among the tiles.
    close_->setFocusPolicy(Qt::TabFocus);
    close_->setStyleSheet(QStringLiteral("QPushButton { border: none; background: transparent; }"
                                         "QPushButton:focus { border: 3px solid #3daee9; }"));
    connect(close_, &QPushButton::clicked, this, &TSplitForm::CloseButtonClick);

    // Outside the tiles the shown info panels go away.
    for (QObject* o : {static_cast<QObject*>(sb1), static_cast<QObject*>(gpmain), static_cast<QObject*>(fp1_),
                       static_cast<QObject*>(pan1), static_cast<QObject*>(title), static_cast<QObject*>(appbar),
                       static_cast<QObject*>(close_)})
        o->installEventFilter(this);
    reflow();
}

// The tiles flow in the panel's order and wrap, so a hidden tile leaves no hole.
void TSplitForm::reflow()
{
    int x = 0, y = 0, row = 0;
    // Children come in creation order, which is the order of the flow. Calling raise() on a tile
    // or separator would move it to the end of that order.
    for (QWidget* w : fp1_->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        // isHidden() is true only for what was hidden on purpose. isVisible() would be false for
        // every tile here while the window itself is not yet shown.
        if (w->isHidden())
            continue;
        // With all tiles shown, three of 200 and two separators of 90 take 780 of the 800 pixels,
        // so the fourth tile would reach 980 and wraps to y = 220, the separators' height. The x >
        // 0 test keeps a widget wider than the panel from wrapping for ever onto new rows.
        if (x > 0 && x + w->width() > fp1_->width()) {
            x = 0;
            y += row;
            row = 0;
        }
        w->move(x, y);
        x += w->width();
        row = std::max(row, w->height());
    }
}

// Runs on top of the built window. If the list can't be opened, the built-in pictures and names
// stay and no tile is hidden; the texts and the layout are done either way.
void TSplitForm::FormCreate()
{
    const QDir dir(folder_);
    QFile list(dir.filePath(QStringLiteral("img/list.dat")));
    if (list.open(QIODevice::ReadOnly)) {
        // Nothing else in the installation is this big; the lines are short names.
        const auto lines = read_picture_list(list.read(64 * 1024));
        for (int i = 0; i < kTileCount; ++i) {
            const QString& line = lines[std::size_t(i)];
            name_[std::size_t(i)]->setText(tile_name(line));
            const QString picture = dir.filePath(QStringLiteral("img/") + line);
            const bool present = !line.isEmpty() && QFileInfo(picture).isFile();
            // Only the third and sixth tiles vanish without a picture of their own; the others
            // fall back on the built-in one.
            if (present)
                im_[std::size_t(i)]->setPixmap(QPixmap(picture));
            else if (i == 2 || i == 5)
                gp_[std::size_t(i)]->hide();
        }
    }
    fill_texts();
    // Comes after the hiding above, so that the gaps close.
    reflow();
}

// Called at the start and again by come_back(), so it reads language and releases afresh from disk
// and sets every text anew.
void TSplitForm::fill_texts()
{
    const QDir dir(folder_);
    const LauncherLanguage language = configurators_language(folder_);
    language_ = language.name;
    const LauncherTexts texts = launcher_texts(language);
    setWindowTitle(texts.title);
    close_->setToolTip(texts.close);
    close_->setAccessibleName(texts.close);
    for (int i = 0; i < kTileCount; ++i) {
        const TileProgram& p = programs_[std::size_t(i)];
        const QString path = dir.filePath(p.path);
        QString text;
        if (!QFileInfo(path).isFile()) {
            text = texts.not_installed;
        } else if (const auto v = read_file_version(path)) {
            // A program with a four-part version is formatted in full first and then cut by
            // last_three(); the others are formatted with three parts at once.
            text = QStringLiteral("Rel.") + (p.four_parts ? last_three(format_version(v, 4)) : format_version(v, 3));
        } else {
            text = QStringLiteral("Rel.?"); // a program without a version marker
        }
        version_[std::size_t(i)]->setText(text);
        // What a screen reader says of the tile: the model and its release.
        gp_[std::size_t(i)]->setAccessibleName(name_[std::size_t(i)]->text());
        gp_[std::size_t(i)]->setAccessibleDescription(text);
    }
}

// Turns any part of a tile into its number, 1 to 6. Separators, backgrounds and the focus frames
// give 0.
int TSplitForm::tile_of(QObject* o) const
{
    for (int i = 0; i < kTileCount; ++i)
        if (o == gp_[std::size_t(i)] || o == im_[std::size_t(i)] || o == info_[std::size_t(i)] ||
            o == name_[std::size_t(i)] || o == version_[std::size_t(i)])
            return i + 1;
    return 0;
}

bool TSplitForm::eventFilter(QObject* o, QEvent* e)
{
    const int on_tile = tile_of(o);
    // Keys and focus belong to the tile widget alone, since it is the one part given a focus
    // policy. A key that tile_key() declines goes on its normal way.
    if (on_tile > 0 && o == gp_[std::size_t(on_tile - 1)]) {
        // The tiles sit in a scroll box, which would take the arrows for itself.
        if (e->type() == QEvent::KeyPress && tile_key(on_tile, static_cast<QKeyEvent*>(e)))
            return true;
        if (e->type() == QEvent::FocusIn) {
            focus_frame_[std::size_t(on_tile - 1)]->show();
            focus_frame_[std::size_t(on_tile - 1)]->raise();
            // The old panels go first: the other way round, deselect() would also shrink the panel
            // just shown.
            deselect();
            show_panel(on_tile);
        } else if (e->type() == QEvent::FocusOut) {
            focus_frame_[std::size_t(on_tile - 1)]->hide();
        }
    }
    if (e->type() == QEvent::Enter) {
        const int tile = tile_of(o);
        // Only entering the picture slides the panel in. Entering the panel or its labels does
        // nothing, so a pointer moving from the picture onto them doesn't restart the slide.
        if (tile > 0 && o == im_[std::size_t(tile - 1)])
            show_panel(tile);
        else if (tile == 0)
            deselect();
    } else if (e->type() == QEvent::MouseButtonRelease) {
        if (const int tile = tile_of(o); tile > 0) {
            start_tile(tile);
            return true;
        }
    }
    return QWidget::eventFilter(o, e);
}

bool TSplitForm::tile_key(int tile, QKeyEvent* e)
{
    switch (e->key()) {
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_Up:
    case Qt::Key_Down:
        // Arrows on the numeric keypad carry KeypadModifier and are let through; with Ctrl, Shift
        // or Alt the key is not ours.
        if (e->modifiers() & ~Qt::KeypadModifier)
            return false;
        focus_tile(neighbour(tile, e->key()));
        return true;
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
        // A key held down starts nothing more by repeating, but the repeats are still taken, so
        // they don't travel on to other widgets.
        if (e->isAutoRepeat())
            return true;
        start_tile(tile);
        return true;
    default:
        return false;
    }
}

// Elsewhere in the window (the close button) an arrow goes back to the tiles.
void TSplitForm::keyPressEvent(QKeyEvent* e)
{
    // A push button outside a dialog reacts to Space by itself but not to Enter, which therefore
    // arrives here.
    if (close_->hasFocus() && (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter)) {
        close_->click();
        return;
    }
    if (e->key() == Qt::Key_Left || e->key() == Qt::Key_Right || e->key() == Qt::Key_Up || e->key() == Qt::Key_Down) {
        // A tile that has the focus keeps it; otherwise tile 0, which is never among the shown
        // ones, makes neighbour() return the first shown tile.
        focus_tile(focused_tile() > 0 ? focused_tile() : neighbour(0, Qt::Key_Right));
        return;
    }
    QWidget::keyPressEvent(e);
}

void TSplitForm::showEvent(QShowEvent* e)
{
    QWidget::showEvent(e);
    // When the window comes back after a program, the tile used last still holds the focus and is
    // left alone.
    if (focused_tile() == 0 && !close_->hasFocus())
        focus_tile(neighbour(0, Qt::Key_Right));
}

int TSplitForm::focused_tile() const
{
    // The window's own focusWidget() remembers the child even while the window is inactive or
    // hidden, which hasFocus() would not.
    QWidget* f = focusWidget();
    for (int i = 0; i < kTileCount; ++i)
        if (f && f == gp_[std::size_t(i)])
            return i + 1;
    return 0;
}

void TSplitForm::focus_tile(int tile)
{
    if (tile >= 1 && tile <= kTileCount)
        gp_[std::size_t(tile - 1)]->setFocus(Qt::OtherFocusReason);
}

// Left and right go along the tiles in their order; up and down to the
// other row, to the tile whose middle is nearest. From tile 0: the first one.
int TSplitForm::neighbour(int tile, int key) const
{
    std::vector<int> shown;
    for (int i = 0; i < kTileCount; ++i)
        if (!gp_[std::size_t(i)]->isHidden())
            shown.push_back(i + 1);
    if (shown.empty())
        return tile;
    const auto at = std::find(shown.begin(), shown.end(), tile);
    // Covers tile 0 and a hidden tile. Beyond this point tile is a shown one, so the index below
    // is in range.
    if (at == shown.end())
        return shown.front();
    // At either end the tile itself is returned: the arrows don't wrap round.
    if (key == Qt::Key_Left)
        return at == shown.begin() ? tile : *(at - 1);
    if (key == Qt::Key_Right)
        return at + 1 == shown.end() ? tile : *(at + 1);
    const QWidget* from = gp_[std::size_t(tile - 1)];
    int best = tile;
    std::pair<int, int> best_distance {INT_MAX, INT_MAX};
    for (int t : shown) {
        const QWidget* w = gp_[std::size_t(t - 1)];
        // Skips the tile itself and whatever isn't strictly above or below it. If nothing is left,
        // best is still the starting tile.
        if (key == Qt::Key_Up ? w->y() >= from->y() : w->y() <= from->y())
            continue;
        // The nearest row first, then the nearest tile in it.
        const std::pair<int, int> distance {std::abs(w->y() - from->y()),
                                            std::abs(w->geometry().center().x() - from->geometry().center().x())};
        // Pairs compare rows first. Down from tile 2 in the full layout gives (220, 290) for tile
        // 4, (220, 0) for tile 5 and (220, 290) for tile 6, so 5 wins; on a tie the earlier tile
        // stays.
        if (distance < best_distance) {
            best = t;
            best_distance = distance;
        }
    }
    return best;
}

void TSplitForm::show_panel(int tile)
{
    QWidget* info = info_[std::size_t(tile - 1)];
    // Set before the slide starts, so that a shrinking still under way doesn't hide the panel when
    // it finishes. The tile must be 1 to 6.
    panel_shown_[std::size_t(tile - 1)] = true;
    // Slides in from the tile's bottom edge, moving up.
    auto* anim = new QPropertyAnimation(info, "geometry", info);
    anim->setDuration(kAnimationMs);
    anim->setStartValue(QRect(kInfoRect.x(), 200, kInfoRect.width(), kInfoRect.height()));
    anim->setEndValue(kInfoRect);
    // Placed at the start before it is shown, or it would flash at its resting place. At y = 200
    // it lies just below the tile, which clips it.
    info->setGeometry(anim->startValue().toRect());
    info->show();
    info->raise();
    anim->start(QAbstractAnimation::DeleteWhenStopped);
}

void TSplitForm::deselect()
{
    for (int i = 0; i < kTileCount; ++i) {
        if (!panel_shown_[std::size_t(i)])
            continue;
        // Cleared at once, so that further calls during the 200 ms don't start the shrinking
        // again.
        panel_shown_[std::size_t(i)] = false;
        QWidget* info = info_[std::size_t(i)];
        // Shrinks to its centre, then hides and takes its place back.
        auto* anim = new QPropertyAnimation(info, "geometry", info);
        anim->setDuration(kAnimationMs);
        anim->setStartValue(kInfoRect);
        anim->setEndValue(QRect(kInfoRect.center(), QSize(0, 0)));
        // The flag is read again at the end, as the pointer or the focus may have brought the
        // panel back meanwhile. With info as context, the call is dropped if the panel is
        // destroyed first.
        connect(anim, &QPropertyAnimation::finished, info, [this, info, i] {
            if (!panel_shown_[std::size_t(i)]) {
                info->hide();
                info->setGeometry(kInfoRect);
            }
        });
        anim->start(QAbstractAnimation::DeleteWhenStopped);
    }
}

void TSplitForm::start_tile(int tile)
{
    // One program at a time: while wait_ is set a further release or key does nothing, nor does
    // one that arrives during closing.
    if (tile < 1 || tile > kTileCount || wait_ != Wait::None || closing_)
        return;
    const TileProgram& p = programs_[std::size_t(tile - 1)];
    const QString path = QDir(folder_).filePath(p.path);
    // The file is looked up at this moment, not taken from the tile's text, so a program installed
    // or removed since then is treated as it is now.
    if (!QFileInfo(path).isFile())
        return;
    qint64 pid = 0;
    // No shell and no arguments; a start that fails leaves the Launcher where it is.
    if (!QProcess::startDetached(path, {}, {}, &pid) || pid <= 0)
        return;
    started_pid_ = pid_t(pid);
    // Every program of this installation that shares the watched name: a
    // second build started by hand counts, as it holds the same lock.
    watched_.clear();
    // For a tile of a build this gathers the program paths of all tiles with the same watched
    // name. Tiles of one build give the same path, hence the removal of duplicates.
    for (const TileProgram& other : programs_)
        if (other.watched == p.watched)
            watched_ << QDir(folder_).filePath(other.path);
    watched_.removeDuplicates();
    // From here the timer owns the way back: the window is hidden, and watch() is what calls
    // come_back().
    wait_ = Wait::Appearing;
    since_start_.start();
    hide();
    timer_.start();
}

// Every 200 ms: has the program appeared, has it ended?
void TSplitForm::watch()
{
    if (closing_) {
        timer_.stop();
        return;
    }
    // Ours only: the same name run by another user or from another folder
    // must not keep the Launcher hidden.
    const bool running = !own_processes(watched_).isEmpty();
    if (wait_ == Wait::Appearing) {
        if (running) {
            wait_ = Wait::Running;
        } else if (!pid_alive(started_pid_) || since_start_.elapsed() > kAppearLimitMs) {
            // It ended before it was seen, or never showed up.
            come_back();
        }
        return;
    }
    // Once seen, the process id no longer matters. The Launcher returns when no watched program
    // runs, including one that was started by hand.
    if (!running)
        come_back();
}

void TSplitForm::come_back()
{
    timer_.stop();
    // Back to None before the window is shown, so that the tiles can start a program again.
    wait_ = Wait::None;
    started_pid_ = 0;
    watched_.clear();
    // The technician may have changed the language or the programs meanwhile.
    fill_texts();
    show();
    raise();
    activateWindow();
}

void TSplitForm::CloseButtonClick()
{
    // Goes first: a timer tick or a tile event still on its way then neither shows the window nor
    // starts a program.
    closing_ = true;
    timer_.stop();
    close();
    QCoreApplication::quit();
}

} // namespace qv
