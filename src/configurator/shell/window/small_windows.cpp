/*
 * Builds three small windows from fixed pixel geometry: a progress bar, an About box and a splash
 * screen. The progress window is made or reused by one placement function that centres it over the
 * main window or the splash. The About box fills its fields in the constructor, then lets
 * about.txt replace the link, whose caption and address are kept as the text and tooltip of one
 * label. The splash paints itself from a name and three colours; its fade and slide block the
 * caller but pump events, so other handlers can run before they return.
 */
#include "shell/window/small_windows.h"

#include "platform/program_folder.h"
#include "shell/window/app_version.h"

#include <QApplication>
#include <QDesktopServices>
#include <QElapsedTimer>
#include <QFile>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QThread>
#include <QUrl>

namespace qv {

// ---- progress window ---------------------------------------------------------

TPbar::TPbar() : QWidget(nullptr, Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::Tool)
{
    setObjectName("TPbar");
    // The window frees itself when closed, so a caller that keeps the pointer must drop it then.
    setAttribute(Qt::WA_DeleteOnClose);
    setFixedSize(363, 42);
    PB1 = new QProgressBar(this);
    PB1->setObjectName("PB1");
    PB1->setGeometry(0, 0, 363, 42);
    PB1->setTextVisible(false);
    PB1->setStyleSheet(QStringLiteral("QProgressBar { border: 1px solid #5a5a5a; background: #f4f4f4; }"
                                      "QProgressBar::chunk { background: #00ff00; }"));
}

TPbar* place_progress_window(TPbar* current, QWidget* main_window, QWidget* splash)
{
    TPbar* w = current ? current : new TPbar;
    const bool splash_showing = splash && splash->isVisible();
    // A hidden main window does not count, and the splash then serves for the position even if it
    // is hidden. With neither, the window is not moved.
    QWidget* over = (main_window && main_window->isVisible()) ? main_window : splash;
    if (over) {
        // Over a frame at left 100 and 800 wide, the 363 wide bar lands at 100 + 437 / 2 = 318.
        // Over a frame only 300 wide the offset is -63 / 2 = -31, so the bar sticks out on both
        // sides.
        const QRect g = over->frameGeometry();
        // Integer halves truncated toward zero, as the splash placement asks.
        w->move(g.left() + (g.width() - w->width()) / 2, g.top() + (g.height() - w->height()) / 2);
    }
    // activeWindow() is null while another application has the focus. This window stays on top of
    // everything, so showing it then would cover that application; it is still placed and
    // returned.
    if (QApplication::activeWindow() != nullptr || splash_showing)
        w->showNormal();
    return w;
}

// ---- About box ---------------------------------------------------------------

namespace {
// Shown until about.txt supplies its own caption and address.
const char* const kDefaultLinkCaption = "Quantivera S.r.l. - www.quantivera.com";
const char* const kDefaultLinkAddress = "https://www.quantivera.com";
}

TFAbout::TFAbout(QWidget* owner, const QString& version)
    : QDialog(owner, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint)
{
    setObjectName("TFAbout");
    setWindowTitle(QStringLiteral("About.."));
    setAttribute(Qt::WA_DeleteOnClose);
    // Below the original box: where the program is and where it writes.
    setFixedSize(420, 271);

    auto* panel = new QWidget(this);
    panel->setObjectName("Panel1");
    panel->setGeometry(0, 0, 420, 271);
    panel->setAutoFillBackground(true);

    Image1 = new QLabel(panel);
    Image1->setObjectName("Image1");
    Image1->setGeometry(4, 10, 200, 192);
    Image1->setAlignment(Qt::AlignCenter);
    Image1->setPixmap(QIcon(":/img/product.svg").pixmap(180, 172));

    Label1 = new QLabel(QStringLiteral("Quantivera\nWeighing Instrument Configurator"), panel);
    Label1->setObjectName("Label1");
    Label1->setGeometry(206, 24, 206, 60);
    Label1->setWordWrap(true);
    QFont tf = Label1->font();
    tf.setBold(true);
    tf.setPixelSize(15);
    Label1->setFont(tf);

    Label2 = new QLabel(panel);
    Label2->setObjectName("Label2");
    Label2->setGeometry(206, 94, 206, 40);
    Label2->setWordWrap(true);
    Label2->setCursor(Qt::PointingHandCursor);
    Label2->setStyleSheet(QStringLiteral("color: #1a4f9c; text-decoration: underline;"));
    Label2->setText(QString::fromLatin1(kDefaultLinkCaption));
    Label2->setToolTip(QString::fromLatin1(kDefaultLinkAddress));
    // QLabel has no clicked signal, so eventFilter() turns a mouse release on the label into
    // opening the link.
    Label2->installEventFilter(this);

    // The version a support call asks for, in all four parts as --version
    // prints it; a value like the paths below, which the technician can copy.
    QFont vf = panel->font();
    vf.setPixelSize(12);
    LbVersion = new QLabel(QStringLiteral("Version:"), panel);
    LbVersion->setObjectName("LbVersion");
    LbVersion->setGeometry(206, 138, 76, 22);
    LbVersion->setFont(vf);
    EVersion = new QLineEdit(version.isEmpty() ? GetAppVersion(4, program_version()) : version, panel);
    EVersion->setObjectName("EVersion");
    EVersion->setGeometry(282, 138, 130, 22);
    EVersion->setReadOnly(true);
    EVersion->setFrame(false);
    EVersion->setFont(vf);

    BitBtn1 = new QPushButton(QStringLiteral("&Close"), panel);
    BitBtn1->setObjectName("BitBtn1");
    BitBtn1->setGeometry(300, 164, 100, 32);
    // accept() ends in done(), which honours WA_DeleteOnClose, so the button frees the dialog just
    // as the title bar's close does.
    connect(BitBtn1, &QPushButton::clicked, this, &QDialog::accept);

    // The paths are values, not language: read-only fields the technician can copy from.
    const auto folder_row = [panel](const char* caption_name, const char* caption, const char* field_name, int top,
                                    const QString& path, QLabel*& label, QLineEdit*& field) {
        QFont f = panel->font();
        f.setPixelSize(10);
        // label and field are references to the member pointers, so each row's widgets are stored
        // in the class as they are made.
        label = new QLabel(QString::fromLatin1(caption), panel);
        label->setObjectName(caption_name);
        label->setGeometry(8, top, 126, 22); // "Cartella del programma:"
        label->setFont(f);
        field = new QLineEdit(path, panel);
        field->setObjectName(field_name);
        field->setGeometry(134, top, 278, 22);
        field->setReadOnly(true);
        field->setFrame(false);
        field->setFont(f);
        // Filling the field leaves the cursor at the end, which would scroll the start of a long
        // path out of sight.
        field->setCursorPosition(0);
        field->setToolTip(path);
    };
    folder_row("LbProgramFolder", "Program folder:", "EProgramFolder", 212, program_folder(), LbProgramFolder,
               EProgramFolder);
    folder_row("LbDataFolder", "Data folder:", "EDataFolder", 238, data_folder(), LbDataFolder, EDataFolder);

    if (owner)
        move(owner->frameGeometry().center() - QPoint(width() / 2, height() / 2));
    // Label2 must exist by now, because the file's lines overwrite its text and tooltip.
    read_about_file();
}

// Takes the lines in pairs, caption then address, each pair replacing the one before: lines A, B,
// C, D leave caption C with address D. A caption without a following line gets an empty address,
// which makes the link inert. A missing file keeps the defaults silently; one that cannot be
// opened keeps them after a warning.
void TFAbout::read_about_file()
{
    QFile f(program_folder() + QStringLiteral("about.txt"));
    if (!f.exists())
        return;
    if (!f.open(QIODevice::ReadOnly | QIODevice::Text)) {
        QMessageBox::warning(this, QStringLiteral("Warning"), f.errorString(), QMessageBox::Ok);
        return;
    }
    QStringList lines = QString::fromLatin1(f.readAll()).split(QLatin1Char('\n'));
    // A final newline yields an extra empty element, which would otherwise count as a caption and
    // blank the link. An empty file becomes an empty list here, so the defaults stay.
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    for (int i = 0; i < lines.size(); i += 2) {
        Label2->setText(lines[i].trimmed());
        Label2->setToolTip(i + 1 < lines.size() ? lines[i + 1].trimmed() : QString());
    }
}

QString TFAbout::link_caption() const { return Label2->text(); }
QString TFAbout::link_address() const { return Label2->toolTip(); }

bool TFAbout::eventFilter(QObject* o, QEvent* e)
{
    if (o == Label2 && e->type() == QEvent::MouseButtonRelease && !Label2->toolTip().isEmpty()) {
        // fromUserInput() also accepts an address without a scheme, so about.txt may hold a bare
        // host name.
        QDesktopServices::openUrl(QUrl::fromUserInput(Label2->toolTip()));
        return true;
    }
    return QDialog::eventFilter(o, e);
}

// ---- splash screen -------------------------------------------------------------

TSplashScreen::TSplashScreen() : QWidget(nullptr, Qt::FramelessWindowHint | Qt::SplashScreen)
{
    setObjectName("TSplashScreen");
    // Leaves the corners outside the rounded shape see-through; without it the window would show
    // as a full rectangle.
    setAttribute(Qt::WA_TranslucentBackground);
    setFixedSize(442, 202);

    // Four instrument pictures along the top of the rounded shape.
    const char* const pictures[] = {":/img/splash1.svg", ":/img/splash2.svg", ":/img/splash3.svg",
                                    ":/img/splash4.svg"};
    const int lefts[] = {32, 141, 250, 360};
    for (int i = 0; i < 4; ++i) {
        auto* l = new QLabel(this);
        l->setObjectName(QStringLiteral("Image%1").arg(i + 1));
        l->setGeometry(lefts[i], 24, 49, 49);
        l->setPixmap(QIcon(pictures[i]).pixmap(49, 49));
    }
    if (QScreen* s = QGuiApplication::primaryScreen())
        move(s->geometry().center() - QPoint(width() / 2, height() / 2));
}

void TSplashScreen::set_product_name(const QString& name)
{
    name_ = name;
    // update() only schedules the repaint, so several setters called in a row end in one paint.
    update();
}

void TSplashScreen::set_caption_colours(const QColor& from, const QColor& to)
{
    from_ = from;
    to_ = to;
    update();
}

void TSplashScreen::set_shape_colour(const QColor& c)
{
    shape_ = c;
    update();
}

void TSplashScreen::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(8, 8, 426, 186), 24, 24);
    p.fillPath(shape, shape_);
    p.setPen(QPen(shape_.darker(140), 2));
    p.drawPath(shape);

    QFont f(QStringLiteral("Arial"));
    f.setPixelSize(48);
    f.setBold(true);
    QFontMetrics fm(f);
    const QString text = name_.toUpper();
    const int tw = fm.horizontalAdvance(text);
    // The y value is the text's baseline. A name 300 pixels wide starts at (442 - 300) / 2 = 71,
    // and the gradient below then runs from 71 to 371, so both end colours fall on the name
    // whatever its length.
    const QPointF origin((width() - tw) / 2.0, 150);
    QPainterPath glyphs;
    glyphs.addText(origin, f, text);
    QLinearGradient g(origin.x(), 0, origin.x() + tw, 0);
    g.setColorAt(0, from_);
    g.setColorAt(1, to_);
    p.fillPath(glyphs, g);
}

namespace {
// Calls step with the elapsed share of ms, from 0 to exactly 1, and returns only when done.
// Progress follows the clock, not a count of steps: with ms = 200, a pass at 50 ms gets 0.25, and
// slow repaints mean fewer steps, not a longer run. A zero or negative ms skips the loop, and with
// it the division, and goes straight to the end.
template <typename Step>
void animate(int ms, Step step)
{
    QElapsedTimer t;
    t.start();
    for (qint64 e = 0; e < ms; e = t.elapsed()) {
        step(double(e) / ms);
        // Lets the window repaint during the loop. It also delivers input and timers, so their
        // handlers can run inside the animation.
        QCoreApplication::processEvents();
        QThread::msleep(1);
    }
    // The loop stops short of 1, so this call puts the window exactly at its final state.
    step(1.0);
}
} // namespace

void TSplashScreen::fade_in(int ms)
{
    // Platforms without window opacity (offscreen) show the splash at once.
    const QString platform = QGuiApplication::platformName();
    if (platform == QLatin1String("offscreen") || platform == QLatin1String("minimal")) {
        show();
        return;
    }
    // Set before show(), or the splash would flash at full opacity first.
    setWindowOpacity(0.0);
    show();
    animate(ms, [this](double f) { setWindowOpacity(f); });
}

void TSplashScreen::slide_to(const QPoint& centre, int ms)
{
    const QPoint from = pos();
    const QPoint to = centre - QPoint(width() / 2, height() / 2);
    // Each position is computed from the fixed start, so rounding does not add up: from x 100 to
    // 300, a share of 0.25 gives 150.
    animate(ms, [&](double f) { move(from + (to - from) * f); });
}

} // namespace qv
