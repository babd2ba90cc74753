#include "shell/window/main_window.h"

#include "weighing/store.h"

#include "model/app_log.h"
#include "platform/program_folder.h"
#include "link/link.h"
#include "shell/window/message_box.h"
#include "shell/window/service_keys.h"
#include "shell/window/settings_store.h"
#include "shell/window/shutdown_session.h"
#include "weighing/output_test.h"
#include "shell/window/small_windows.h"
#include "shell/window/status_line.h"
#include "shell/window/localizer.h"
#include "shell/window/tool_box.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QCloseEvent>
#include <QDesktopServices>
#include <QScopeGuard>
#include <QUrl>
#include <QColorDialog>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFontDatabase>
#include <QGraphicsOpacityEffect>
#include <QGridLayout>
#include <QGroupBox>
#include <QIcon>
#include <QImageReader>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMenuBar>
#include <QMessageBox>
#include <QPainter>
#include <QPainterPath>
#include <QProcess>
#include <QProgressBar>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QScreen>
#include <QStackedWidget>
#include <QToolButton>

namespace qv {

// ---- the build's window geometry ------------------------------------------------------

// Which pages a build has and their captions are the window's layout itself.
std::vector<std::pair<int, QString>> pages_of(Build build)
{
    const bool a = build == Build::A;
    const bool c = build == Build::C;
    std::vector<std::pair<int, QString>> p{{0, {}},
                                           {1, "Calibration"},
                                           {2, "Filters"},
                                           {3, "Weight Parameters"}};
    if (build != Build::B)
        p.emplace_back(4, "In / Out");
    p.emplace_back(5, "Communications");
    p.emplace_back(6, "Analogic");
    p.emplace_back(7, "Functions");
    p.emplace_back(8, a ? "Weight" : "Weight graph");
    p.emplace_back(9, c ? "Restore" : "Backup / Restore");
    p.emplace_back(10, a ? "Documents" : "Files");
    p.emplace_back(11, a ? "TEST HARDWARE" : "Test Hardware");
    p.emplace_back(12, "Data Logger");
    p.emplace_back(13, c ? "Factory" : "Factory Settings");
    if (!c)
        p.emplace_back(21, "Calibration");
    return p;
}

// ---- the page button: picture above caption, its colour tells the visible page ----------

class PageButton : public QToolButton {
public:
    using QToolButton::QToolButton;

    void set_colour(const QColor& c)
    {
        QPalette p = palette();
        p.setColor(QPalette::Button, c);
        setPalette(p);
        update();
    }
    QColor colour() const { return palette().color(QPalette::Button); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF r = QRectF(rect()).adjusted(1.5, 1.5, -1.5, -1.5);
        QColor fill = colour();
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
        QPixmap pm = icon().pixmap(QSize(42, 42), devicePixelRatioF(), mode);
        const bool dark = fill.lightness() < 110;
        if (dark && isEnabled()) {
            // On the green of the visible page the picture turns white.
            QPainter tint(&pm);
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
    void enterEvent(QEnterEvent* e) override
    {
        QToolButton::enterEvent(e);
        update();
    }
    void leaveEvent(QEvent* e) override
    {
        QToolButton::leaveEvent(e);
        update();
    }
};

// A bar of the window head: a soft vertical gradient in the bar's colour.
class Bar : public QFrame {
public:
    using QFrame::QFrame;
    QColor top{0xfa, 0xfc, 0xfe};
    QColor bottom{0xd9, 0xe3, 0xee};

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QLinearGradient g(0, 0, 0, height());
        g.setColorAt(0, top);
        g.setColorAt(1, bottom);
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);
        p.fillPath(path, g);
        p.setPen(QPen(QColor(0x93, 0xa6, 0xba), 1));
        p.drawPath(path);
    }
};

namespace {

const QColor kWhite(0xff, 0xff, 0xff);
const QColor kGreen(0x00, 0x80, 0x00); // colour value 0x008000

QString icon_path(const char* name)
{
    return QStringLiteral(":/img/btn_%1.svg").arg(QLatin1String(name));
}

} // namespace

// ---- construction -----------------------------------------------------------------------

TForm1::TForm1(ConfiguratorState& state, Impostazioni& settings, Link& link, const Branding& branding, QWidget* parent)
    : QMainWindow(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                              Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint),
      state_(state), fdati_(settings), link_(link), registry_(std::make_unique<WidgetRegistry>(this)),
      branding_(branding), layout_(state.profile().window), version_(program_version()),
      settings_(std::make_unique<SettingsStore>(*this, state, settings, branding_)),
      keys_(std::make_unique<ServiceKeys>(*this, state, link)),
      shutdown_(std::make_unique<ShutdownSession>(*this, state, link)),
      output_test_(std::make_unique<OutputTest>(link, state.profile(), [this] {
          return OutputWords {live_.inout, live_.status[0]};
      }))
{
    localizer_ = std::make_unique<Localizer>();
    open_url = [](const QUrl& url) { return QDesktopServices::openUrl(url); };
    // An argument list, never a command line: nothing in the path is parsed.
    start_program = [](const QString& path) { return QProcess::startDetached(path, {}); };
    traffic_release_ = new QTimer(this);
    traffic_release_->setSingleShot(true);
    traffic_release_->setInterval(500);
    connect(traffic_release_, &QTimer::timeout, this, [this] {
        if (!toolbox_)
            tool_hold_.release();
    });

    setObjectName("TForm1");
    QFont f(QStringLiteral("Arial"));
    f.setPixelSize(16);
    f.setBold(true);
    setFont(f);

    auto* central = new QWidget(this);
    central->setObjectName("central");
    central->setAutoFillBackground(true);
    setCentralWidget(central);

    Pan_Logo = new QLabel(central);
    Pan_Logo->setObjectName("Pan_Logo");
    Pan_Logo->setGeometry(281, 8, 368, 94);
    Pan_Logo->setAlignment(Qt::AlignCenter);
    Pan_Logo->hide();

    build_menu();
    build_pages();
    build_bars();
    build_colour_group();

    SB1 = new StatusLine(this);
    setStatusBar(SB1);

    auto timer = [this](const char* name, int ms) {
        auto* t = new QTimer(this);
        t->setObjectName(name);
        t->setInterval(ms);
        return t;
    };
    Tlamp = timer("Tlamp", 500);
    connect(Tlamp, &QTimer::timeout, this, &TForm1::TlampTimer);
    tstato = timer("tstato", 3000);
    Tlog = timer("Tlog", 1000);

    colour_ = default_colour();
    set_window_colour(colour_);
    setFixedSize(924, 581 + menuBar()->sizeHint().height() + SB1->height());
    if (QScreen* s = QGuiApplication::primaryScreen())
        move(s->availableGeometry().center() - QPoint(width() / 2, height() / 2));
    qApp->installEventFilter(this);
    set_version_caption();
    build_documents_page();
    registry_->collect();
}

TForm1::~TForm1()
{
    qApp->removeEventFilter(this);
    if (font_id_ >= 0)
        QFontDatabase::removeApplicationFont(font_id_);
}

void TForm1::build_menu()
{
    QMenuBar* bar = menuBar();
    bar->setObjectName("Mainmenu");
    QFont mf = font();
    mf.setBold(false);
    mf.setPixelSize(14);
    bar->setFont(mf);

    Language1 = bar->addMenu(QStringLiteral("Language"));
    Language1->setObjectName("Language1");
    languages_ = new QActionGroup(this);
    languages_->setExclusive(true);

    QMenu* mode = bar->addMenu(QStringLiteral("Mode"));
    mode->setObjectName("Mode1");
    QAction* connect1 = mode->addAction(QStringLiteral("Connect"));
    connect1->setObjectName("Connect1");
    connect(connect1, &QAction::triggered, this, &TForm1::searchRequested);
    QAction* offline = mode->addAction(QStringLiteral("Offline"));
    offline->setObjectName("Offline1");
    offline->setCheckable(true);
    connect(offline, &QAction::toggled, this, &TForm1::offlineToggled);

    Tools1 = bar->addMenu(QStringLiteral("Tools"));
    Tools1->setObjectName("Tools1");
    N1 = Tools1->addSeparator();
    N1->setObjectName("N1");
    QAction* add = Tools1->addAction(QStringLiteral("Manage Tool"));
    add->setObjectName("AddTool1");
    connect(add, &QAction::triggered, this, &TForm1::AddTool1Click);

    // Desktops here have no window system menu to extend: "About.." sits
    // under Help, beside the manual.
    QMenu* help = bar->addMenu(QStringLiteral("Help"));
    help->setObjectName("Help1");
    QAction* manual = help->addAction(QStringLiteral("Manual"));
    manual->setObjectName("Manual1");
    connect(manual, &QAction::triggered, this, &TForm1::Help1Click);
    help->addSeparator();
    QAction* about = help->addAction(QStringLiteral("About.."));
    about->setObjectName("About1");
    connect(about, &QAction::triggered, this, [this] {
        static QPointer<QDialog> box;
        if (!box)
            box = new TFAbout(this);
        box->showNormal();
        box->raise();
    });

    QAction* exit = bar->addAction(QStringLiteral("Exit"));
    exit->setObjectName("Exit1");
    connect(exit, &QAction::triggered, this, &QWidget::close);
}

PageButton* TForm1::make_button(QWidget* parent, const QString& name, const QString& caption, const QString& icon,
                                int left)
{
    auto* b = new PageButton(parent);
    b->setObjectName(name);
    b->setText(caption);
    b->setIcon(QIcon(icon));
    b->setGeometry(left, 14, 90, 85);
    b->setFocusPolicy(Qt::NoFocus);
    b->set_colour(kWhite);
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

    PageButton* home = make_button(SP2, "Bthome", "Setup", icon_path("setup"), 5);
    connect(home, &QToolButton::clicked, this, &TForm1::BtSetupClick);

    // The live weight; the panel's content is filled by the live data.
    const auto display_panel = [this](const char* name) {
        auto* frame = new QFrame(SP2);
        frame->setObjectName(name);
        frame->setGeometry(102, 14, 262, 85);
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
        const char* names[] = {"LbPesoA", "LbPesoB", "LbPesoT"};
        const char* captions[] = {"CH1", "CH2", "TOT"};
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
    offline_panel("Pan_offlineA", "img_usbA", "img_xA", QRect(102, 14, 262, 85));
    offline_panel("Pan_offlineB", "img_usbB", "img_xB", QRect(460, 14, 440, 85))->hide();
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
    auto* effect = new QGraphicsOpacityEffect(SP1);
    effect->setOpacity(1.0);
    SP1->setGraphicsEffect(effect);

    PageButton* setup = make_button(SP1, "BtSetup", "Setup", icon_path("setup"), 5);
    connect(setup, &QToolButton::clicked, this, &TForm1::BtSetupClick);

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
            const int n = QString::fromLatin1(s.name) == "Button12a" ? 6 : QString(s.name).mid(6).toInt();
            left = layout_.setup_left[n];
            if (left == 0)
                continue; // not in this build
        }
        PageButton* b = make_button(SP1, s.name, s.caption, icon_path(s.icon), left);
        b->hide();
        connect(b, &QToolButton::clicked, this, [this, style = s.style, page = s.page] { page_button_clicked(style, page); });
    }

    SP1->installEventFilter(this);
    SP2->installEventFilter(this);
}

void TForm1::build_pages()
{
    pages = new QStackedWidget(centralWidget());
    pages->setObjectName("Pages");
    pages->setGeometry(8, 120, layout_.page_width, 430);
    for (const auto& [n, caption] : pages_of(state_.build)) {
        auto* gb = new QGroupBox(caption);
        gb->setObjectName(QStringLiteral("GB_%1").arg(n));
        pages->addWidget(gb);
        page_boxes_[n] = gb;
    }
    pages->setCurrentWidget(page_boxes_.at(0));

    // The firmware update starts from the home page.
    const UpdateButton& update = state_.profile().update_button;
    auto* bt_update = new QPushButton(QStringLiteral("Update"), page_boxes_.at(0));
    bt_update->setObjectName(QLatin1String(update.name));
    bt_update->setGeometry(update.left, update.top, 90, 30);
    bt_update->setEnabled(update.enabled_at_start);
    connect(bt_update, &QPushButton::clicked, this, &TForm1::updateRequested);

    // The instrument address: shown on the Communications page, copied to
    // the bar's address label.
    auto* addr_caption = new QLabel(QStringLiteral("Address"), page_boxes_.at(5));
    addr_caption->setGeometry(16, 36, 90, 26);
    auto* eaddress = new QLineEdit(page_boxes_.at(5));
    eaddress->setObjectName("Eaddress");
    eaddress->setGeometry(110, 34, 70, 28);

    // Keyboard-lock pictures of the Functions page.
    if (state_.profile().key_lock_pictures) {
        for (int k = 1; k <= 4; ++k) {
            auto* img = new QLabel(page_boxes_.at(7));
            img->setObjectName(QStringLiteral("Img_key%1").arg(k));
            img->setGeometry(16 + (k - 1) * 56, 36, 48, 48);
            img->setPixmap(QIcon(QStringLiteral(":/img/key%1.svg").arg(k)).pixmap(44, 44));
        }
    }
}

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
        Cs1->addItem(QIcon(sw), QStringLiteral("#%1").arg(v, 6, 16, QLatin1Char('0')).toUpper(), v);
    }
    Cs1->addItem(QStringLiteral("More Color"));
    connect(Cs1, &QComboBox::activated, this, &TForm1::Cs1Select);

    auto* reset = new QPushButton(QStringLiteral("Reset Default"), group);
    reset->setObjectName("ResColor");
    reset->setGeometry(14, 68, 150, 32);
    connect(reset, &QPushButton::clicked, this, &TForm1::ResColorClick);
}

QGroupBox* TForm1::page(int n) const
{
    auto it = page_boxes_.find(n);
    return it == page_boxes_.end() ? nullptr : it->second;
}

QToolButton* TForm1::button(const QString& name) const
{
    // Buttons are looked up by name without regard to case.
    for (const auto& [key, b] : buttons_)
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return b;
    return nullptr;
}

// ---- start-up ---------------------------------------------------------------------------

bool TForm1::FormCreate()
{
    // Before anything is read or written: a second copy only says so.
    if (!instance_.acquire(state_.product_name + QStringLiteral("_SEM"))) {
        state_.duplicate_instance = true;
        // No language is loaded yet: the message shows in English.
        show_plain(QCoreApplication::translate("qv", "Program is already running"));
        return false;
    }
    scrivi_log(QStringLiteral("Applicazione: Avvio"));
    set_version_caption();

    const QString updater = program_folder() + QStringLiteral("Update");
    if (QFile::exists(updater))
        QProcess::startDetached(updater, {state_.product_name});

    register_font();
    LngSearch();
    Loadfile();
    if (state_.profile().reads_system_decimal_separator) {
        bool comma = false;
        QLocale::system().toDouble(QStringLiteral("1234,567"), &comma);
        state_.system_decimal_separator = comma ? QLatin1Char(',') : QLatin1Char('.');
    }
    // The program's own numbers use "." whatever the desktop's region says.
    QLocale::setDefault(QLocale::c());
    load_logo();
    if (state_.profile().key_lock_pictures) {
        for (int k = 1; k <= 4; ++k)
            if (const QString why = ChangePNG(k); !why.isEmpty()) {
                // Logged as the global handler would; later keys keep theirs.
                scrivi_log(QStringLiteral("Application: Global error ") + why);
                break;
            }
    }
    return true;
}

void TForm1::register_font()
{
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
                QFont f(families.first());
                f.setPixelSize(l->font().pixelSize());
                l->setFont(f);
            }
}

void TForm1::LngSearch()
{
    QStringList names;
    for (const QString& file : QDir(program_folder()).entryList({QStringLiteral("*.lng")}, QDir::Files))
        names << file.chopped(4);
    std::sort(names.begin(), names.end(),
              [](const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) < 0; });
    QFont f = Language1->font();
    for (const QString& name : names) {
        QAction* a = Language1->addAction(name);
        // The file found, so that choosing it never builds a path from a text.
        a->setData(name + QStringLiteral(".lng"));
        a->setCheckable(true);
        languages_->addAction(a);
        const int before = int(Imglist1.size());
        Loadlngimg(name);
        if (Imglist1.size() > before)
            a->setIcon(Imglist1.last());
        connect(a, &QAction::triggered, this, [this, a] { langClick(a); });
    }
    if (flag_size_.isValid())
        Language1->setStyleSheet(QStringLiteral("QMenu::icon { width: %1px; height: %2px; }")
                                     .arg(flag_size_.width())
                                     .arg(flag_size_.height()));
    registry_->collect(Language1);
}

void TForm1::Loadlngimg(const QString& name)
{
    QString path = program_folder() + name + QStringLiteral(".bmp");
    if (!QFile::exists(path))
        path = program_folder() + QStringLiteral("noflag.bmp");
    if (!QFile::exists(path))
        return;
    QImage img(path);
    if (img.isNull()) {
        scrivi_log(QStringLiteral("Errore: Bandiera ") + QFileInfo(path).fileName());
        return;
    }
    // Every flag at the size of the first one.
    if (Imglist1.isEmpty())
        flag_size_ = img.size();
    QPixmap pm = QPixmap::fromImage(img.size() == flag_size_ ? img
                                                              : img.scaled(flag_size_, Qt::IgnoreAspectRatio,
                                                                           Qt::SmoothTransformation));
    QIcon icon;
    icon.addPixmap(pm, QIcon::Normal, QIcon::Off);
    icon.addPixmap(pm, QIcon::Normal, QIcon::On);
    Imglist1.append(icon);
}

void TForm1::apply_start_language()
{
    QAction* chosen = languages_->checkedAction();
    if (!chosen) {
        localizer_->set_auto_translate(false);
        return;
    }
    const QString path = program_folder() + chosen->data().toString();
    if (QFile::exists(path) && localizer_->load(path))
        return;
    localizer_->set_auto_translate(false);
}

void TForm1::langClick(QAction* item)
{
    // A click while a change is under way (events run during the wait) is ignored.
    if (changing_language_ || !item)
        return;
    changing_language_ = true;
    link_.wait_transaction_over();
    // Released on every way out of here.
    const TrafficHold hold = link_.hold_traffic();
    const auto changed = qScopeGuard([this] { changing_language_ = false; });

    fdati_.lingua = item->text();
    item->setChecked(true);
    const QString path = program_folder() + item->data().toString();
    if (QFile::exists(path))
        localizer_->load(path);
    if (!state_.connected.load() && default_option_lists)
        default_option_lists();
    if (refresh_pages)
        refresh_pages();
    const QString caption = QCoreApplication::translate("qv", current_page != 0 ? "Home" : "Setup");
    for (const char* name : {"BtSetup", "Bthome"})
        buttons_.at(name)->setText(caption);
    // While connected every poll writes the status line anew; offline it
    // keeps its one text, shown here in the new language.
    if (!state_.connected.load())
        SB1->set_text(0, QCoreApplication::translate("qv", "Status: Offline"));
}

void TForm1::Loadfile()
{
    settings_->load();
}

bool TForm1::Savefile()
{
    return settings_->save();
}

QList<QAction*> TForm1::language_actions() const
{
    return languages_->actions();
}

void TForm1::FormShow()
{
    loadtool();
    // After the start's language, which may carry captions of its own.
    if (loadcallog)
        loadcallog();
    state_.decimal_update_on = true;
    AbilPannel(0);
}

void TForm1::load_logo()
{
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
    Pan_Logo->setPixmap(QPixmap::fromImage(img.size().boundedTo(Pan_Logo->size()) == img.size()
                                               ? img
                                               : img.scaled(Pan_Logo->size(), Qt::KeepAspectRatio,
                                                            Qt::SmoothTransformation)));
    Pan_Logo->show();
    logo_height = 100;
    SP1->move(SP1->x(), SP1->y() + logo_height);
    SP2->move(SP2->x(), SP2->y() + logo_height);
    // Every page moves down and gets shorter by the logo's height.
    pages->setGeometry(pages->x(), pages->y() + logo_height, pages->width(), pages->height() - logo_height);
}

QString TForm1::ChangePNG(int Key)
{
    const QString path = program_folder() + QStringLiteral("img/key%1.png").arg(Key);
    auto* img = registry_->get<QLabel>(QStringLiteral("Img_key%1").arg(Key));
    if (!img || !QFile::exists(path))
        return {};
    QImageReader reader(path, "png");
    const QImage picture = reader.read();
    if (picture.isNull())
        return QStringLiteral("img/key%1.png: ").arg(Key) + reader.errorString();
    img->setPixmap(QPixmap::fromImage(picture));
    return {};
}

void TForm1::set_version_caption()
{
    setWindowTitle(state_.product_name + QStringLiteral(" Ver.") + GetAppVersion(3));
}

void TForm1::update_caption()
{
    setWindowTitle(state_.product_name + QStringLiteral(" - ") + fdati_.porta + QStringLiteral(" - Rev.") +
                   GetAppVersion(3));
}

// ---- pages and styles -------------------------------------------------------------------

bool TForm1::two_channel_model() const
{
    return state_.profile().two_channel(state_.model_prefix, state_.versione.program_number);
}

void TForm1::colour_page_button(int number, bool selected)
{
    const QColor c = selected ? kGreen : kWhite;
    if (auto* b = static_cast<PageButton*>(button(QStringLiteral("Button%1").arg(number))))
        b->set_colour(c);
    if (number == 12)
        if (auto* b = static_cast<PageButton*>(button(QStringLiteral("Button12a"))))
            b->set_colour(c);
}

void TForm1::test_analogico(int level)
{
    link_.command(quint32(level), 6);
    analog_test_active = true;
}

bool TForm1::release_tests()
{
    bool sent = false;
    if (analog_test_active) {
        analog_test_active = false;
        link_.command(0, ShutdownCommands::kEndAnalogTest);
        sent = true;
    }
    return output_test_->release() || sent;
}

void TForm1::AbilPannel(int Numero)
{
    // Leaving any page ends a forced analogue level or forced outputs.
    release_tests();
    const int target = (Numero == 1 && two_channel_model()) ? 21 : Numero;
    if (target == current_page)
        return;
    if (Numero == 5 && state_.profile().snapshots_address)
        if (auto* e = registry_->get<QLineEdit>("Eaddress"))
            comm_address_snapshot = e->text();
    QGroupBox* next = page(target);
    if (!next)
        return; // no such page in this build
    pages->setCurrentWidget(next);

    if (Numero != 0)
        colour_page_button(Numero, true);
    if (current_page != 0)
        colour_page_button(current_page > 20 ? current_page - 20 : current_page, false);

    current_page = target;
    const QString caption = QCoreApplication::translate("qv", target != 0 ? "Home" : "Setup");
    const QIcon icon(icon_path(target != 0 ? "home" : "setup"));
    for (const char* name : {"BtSetup", "Bthome"}) {
        buttons_.at(name)->setText(caption);
        buttons_.at(name)->setIcon(icon);
    }
}

bool TForm1::factory_marker() const
{
    return QFile::exists(program_folder() + QStringLiteral("Ovilamp.dll"));
}

void TForm1::TlampTimer()
{
    for (const char* name : {"img_xA", "img_xB"})
        if (auto* x = registry_->get<QWidget>(QLatin1String(name)))
            x->setVisible(!x->isVisible());
}

void TForm1::arrange_lamps(bool in_row)
{
    const int height = in_row ? 66 : 85;
    for (const char* name : {"Pan_peso", "Pan_Peso2", "Pan_offlineA"})
        if (auto* panel = registry_->get<QWidget>(QLatin1String(name)))
            panel->setGeometry(102, 14, 262, height);
    LbPeso->setGeometry(8, in_row ? 2 : 6, 246, height - 12);
    if (registry_->get<QWidget>(QStringLiteral("Pan_Peso2"))) {
        const QList<QLabel*> weights = {registry_->get<QLabel>("LbPesoA"), registry_->get<QLabel>("LbPesoB"),
                                        registry_->get<QLabel>("LbPesoT")};
        const int rows = weights[2] ? 3 : 2;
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
        QList<QWidget*> lamps;
        for (int i = 0; i < grid->count(); ++i)
            if (QWidget* w = grid->itemAt(i)->widget())
                lamps << w;
        for (QWidget* w : lamps)
            grid->removeWidget(w);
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
        frame->setGeometry(in_row ? QRect(102, 84, 262, 22) : QRect(366, 42, 82, 58));
    }
}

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

    show("Button13", factory && !setup);
    show("Button12", !factory && !setup);

    // A home window too narrow for the lamps beside the display puts them in
    // a row under a lower display.
    arrange_lamps(home && layout_.home[0] < 460);
    if (home) {
        setFixedSize(layout_.home[0], layout_.home[1] + h_extra);
        Pan_infoB->hide();
    } else {
        setFixedSize(layout_.setup[0], layout_.setup[1] + h_extra);
        Pan_infoB->setVisible(state_.connected.load());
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
        if (layout_.two_channel_bar && two_channel_model()) {
            show("Button6", false);
            show("Button12a", false);
            place("Button9", left[8]);
            place("Button8", left[7]);
            place("Button7", left[6]);
        } else {
            place("Button7", left[7]);
            place("Button8", left[8]);
            place("Button9", left[9]);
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

    if (state_.connected.load())
        arrange_info_panels();
    current_style = tipo;
    if ((layout_.analog_controls_every_style || !two_channel_model()) && analog_controls_update)
        analog_controls_update();
}

void TForm1::page_button_clicked(int style, int page_number)
{
    if (style >= 0)
        form_style(style);
    AbilPannel(page_number);
}

void TForm1::BtSetupClick()
{
    if (current_page != 0) {
        if (y() < 0)
            move(x(), 0);
        AbilPannel(0);
        form_style(0);
    } else {
        form_style(1);
        AbilPannel(state_.connected.load() || state_.offline_mode.load() ? 1 : 7);
    }
    if (auto* lb = registry_->get<QLabel>("lbaddress"))
        if (auto* e = registry_->get<QLineEdit>("Eaddress"))
            lb->setText(e->text());
    SB1->update();
}

void TForm1::enable_pages()
{
    for (int n = 1; n <= 9; ++n)
        if (auto* b = button(QStringLiteral("Button%1").arg(n)))
            b->setEnabled(true);
    if (auto* b = button(QStringLiteral("Button12a")))
        b->setEnabled(true);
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
    for (const char* name : {"Pan_inout", "Pan_infoA"})
        if (auto* w = registry_->get<QWidget>(name))
            w->setVisible(online && Pan_infoB->isHidden());
}

void TForm1::disable_pages()
{
    for (const auto& [name, b] : buttons_)
        if (name != QLatin1String("BtSetup") && name != QLatin1String("Bthome") && name != QLatin1String("Button10"))
            b->setEnabled(false);
    if (auto* tara = registry_->get<QWidget>("btTara"))
        tara->setEnabled(false);
    for (const char* name : {"Pan_inout", "Pan_infoA"})
        if (auto* w = registry_->get<QWidget>(name))
            w->hide();
}

// ---- the two bars -------------------------------------------------------------------------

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
    anim->setStartValue(effect->opacity() < 1.0 ? effect->opacity() : 0.0);
    anim->setEndValue(1.0);
    anim->start(QAbstractAnimation::DeleteWhenStopped);
}

void TForm1::hide_nav_bar(bool animated)
{
    auto* effect = static_cast<QGraphicsOpacityEffect*>(SP1->graphicsEffect());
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
        effect->setOpacity(1.0);
    });
    anim->start(QAbstractAnimation::DeleteWhenStopped);
}

// ---- colour -----------------------------------------------------------------------------

QColor TForm1::default_colour() const
{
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
            set_window_colour(colour_);
            return;
        }
    } else {
        chosen = from_colour_value(Cs1->itemData(index).toInt());
    }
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

// ---- messages ---------------------------------------------------------------------------

QString TForm1::choose_file(bool save, const QString& folder, const QString& filter, const QString& extension)
{
    if (file_choice)
        return file_choice(save, folder, filter, extension);
    // "Name(*.ext)|*.ext" names the filter before the bar.
    QFileDialog dialog(this);
    dialog.setObjectName(save ? "Save1" : "Open1");
    dialog.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    dialog.setFileMode(save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    // The overwrite question is the program's own.
    dialog.setOption(QFileDialog::DontConfirmOverwrite, true);
    if (!filter.isEmpty())
        dialog.setNameFilter(filter.section(u'|', 0, 0));
    dialog.setDefaultSuffix(extension);
    if (!folder.isEmpty())
        dialog.setDirectory(folder);
    else if (!writes_beside_program())
        dialog.setDirectory(data_folder()); // installed: the user's own folder, not wherever the menu started us
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    return dialog.selectedFiles().first();
}

bool TForm1::domanda(const QString& S1, int tipo)
{
    std::optional<QColor> colour;
    if (state_.profile().message_boxes_in_window_colour)
        colour = window_colour();
    return qv::domanda(this, S1, tipo, colour);
}

void TForm1::show_plain(const QString& text)
{
    QMessageBox box(QMessageBox::NoIcon, state_.product_name, text, QMessageBox::Ok, isVisible() ? this : nullptr);
    box.setObjectName("PlainBox");
    box.exec();
}

// ---- progress window ---------------------------------------------------------------------

void TForm1::progress_show(int maximum)
{
    progress_ = place_progress_window(progress_, this, splash_);
    progress_->PB1->setRange(0, maximum);
    progress_->PB1->setValue(0);
}

void TForm1::progress_set(int value)
{
    if (progress_)
        progress_->PB1->setValue(value);
}

void TForm1::progress_close()
{
    if (progress_) {
        // Freed even when it was never shown (the program was not in front).
        progress_->hide();
        progress_->deleteLater();
    }
}

bool TForm1::message_box_open() const
{
    return qobject_cast<TFbox*>(QApplication::activeModalWidget()) != nullptr;
}

// ---- events: keys go to the service keys, the pointer moves the bars ------------------

bool TForm1::eventFilter(QObject* o, QEvent* e)
{
    switch (e->type()) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease: {
        auto* w = qobject_cast<QWidget*>(o);
        if (w && w->window() == this)
            if (keys_->handle(static_cast<QKeyEvent*>(e), e->type() == QEvent::KeyPress))
                return true;
        break;
    }
    case QEvent::Leave:
        if (o == SP1 || o == this)
            hide_nav_bar();
        break;
    case QEvent::Enter:
        if (o == SP2 && SP2->isEnabled())
            show_nav_bar();
        break;
    default:
        break;
    }
    return QMainWindow::eventFilter(o, e);
}

// ---- documents ----------------------------------------------------------------------------

void TForm1::build_documents_page()
{
    QGroupBox* page10 = page(10);
    if (!page10)
        return;
    auto group = [page10](const char* name, const char* caption, int top, const char* button) {
        auto* g = new QGroupBox(QLatin1String(caption), page10);
        g->setObjectName(name);
        g->setGeometry(16, top, 300, 90);
        auto* b = new QPushButton(QStringLiteral("Open"), g);
        b->setObjectName(button);
        b->setGeometry(16, 38, 120, 36);
        return std::pair {g, b};
    };
    auto [manuals, btManual] = group("GB_Manual", "Manuals", 36, "btManual");
    connect(btManual, &QPushButton::clicked, this, &TForm1::btManualClick);
    auto [profi, btGSD] = group("GB_Profi", "File Fieldbus", 140, "btGSD");
    connect(btGSD, &QPushButton::clicked, this, &TForm1::btGSDClick);
    // Shown only while the hardware list selects PROFIBUS.
    profi->hide();
}

bool TForm1::open_document(const QString& path)
{
    if (open_url && open_url(QUrl::fromLocalFile(path)))
        return true;
    scrivi_log(QStringLiteral("Errore: Apertura documento (") + path + QLatin1Char(')'));
    domanda(QCoreApplication::translate("qv", "The document could not be opened:") + QLatin1Char(' ') + path, kError);
    return false;
}

void TForm1::Help1Click()
{
    // The name comes from the menu's own list, so it is a file name, never a path.
    QString path = program_folder() + QStringLiteral("Manual/") + fdati_.lingua + QStringLiteral(".pdf");
    if (fdati_.lingua.contains(u'/') || !QFileInfo(path).isFile())
        path = program_folder() + QStringLiteral("Manual/Italiano.pdf");
    if (!QFileInfo(path).isFile()) {
        domanda(QCoreApplication::translate("qv", "Help file was not found!"), kError);
        return;
    }
    open_document(path);
}

void TForm1::btManualClick()
{
    const QString folder = program_folder() + QStringLiteral("Manual");
    if (!QFileInfo(folder).isDir()) {
        domanda(QCoreApplication::translate("qv", "File not Found!"), kError);
        return;
    }
    open_document(folder);
}

void TForm1::btGSDClick()
{
    const QString folder = program_folder() + QStringLiteral("Fieldbus");
    if (!QFileInfo(folder).isDir()) {
        domanda(QCoreApplication::translate("qv", "File not Found!"), kError);
        return;
    }
    open_document(folder);
}

// ---- tools --------------------------------------------------------------------------------

TToolbox* TForm1::tool_box() const
{
    return toolbox_.data();
}

void TForm1::loadtool()
{
    const ToolFileRead read = read_tool_file(own_or_installed(QStringLiteral("Tools.txt")));
    if (!read.error.isEmpty()) {
        scrivi_log(QStringLiteral("Errore: Lettura Tools.txt (") + read.error + QLatin1Char(')'));
        domanda(QCoreApplication::translate("qv", "The tool list could not be read!"), kError);
        return;
    }
    if (!read.rows)
        return; // no file: the menu keeps what it has
    for (QAction* a : Tools1->actions())
        if (a->objectName().startsWith(QLatin1String("mytool")))
            delete a;
    tools_ = tool_entries(*read.rows, state_.profile().tools_close_com);
    // In file order before the separator, each naming its line.
    for (const ToolEntry& t : tools_) {
        auto* a = new QAction(t.name, Tools1);
        a->setObjectName(QStringLiteral("mytool%1").arg(t.line));
        a->setFont(Tools1->font());
        connect(a, &QAction::triggered, this, [this, line = t.line] { Toolclick(line); });
        Tools1->insertAction(N1, a);
    }
}

void TForm1::Toolclick(int line)
{
    const auto it = std::find_if(tools_.cbegin(), tools_.cend(), [line](const ToolEntry& t) { return t.line == line; });
    if (it == tools_.cend() || !QFileInfo(it->program).isFile())
        return; // a tool whose program is gone does nothing
    const ToolEntry tool = *it;
    if (tool.close_com && release_port_for_tool)
        release_port_for_tool();
    if (QFileInfo(tool.program).isExecutable()) {
        if (!start_program || !start_program(tool.program)) {
            scrivi_log(QStringLiteral("Errore: Avvio strumento (") + tool.program + QLatin1Char(')'));
            domanda(QCoreApplication::translate("qv", "The program could not be started:") + QLatin1Char(' ') +
                        tool.program,
                    kError);
        }
        return;
    }
    open_document(tool.program);
}

void TForm1::AddTool1Click()
{
    if (!toolbox_) {
        // The polls stay away while the list is edited.
        traffic_release_->stop();
        if (!tool_hold_.holding())
            tool_hold_ = link_.hold_traffic();
        toolbox_ = new TToolbox(this, state_.profile().tools_close_com, [this](const QString& folder) {
            return choose_file(false, folder, QString(), QString());
        });
        connect(toolbox_, &TToolbox::closed, this, &TForm1::loadtool);
        // Released a moment after the window went, not by a wait inside it.
        connect(toolbox_, &QObject::destroyed, traffic_release_, qOverload<>(&QTimer::start));
    }
    toolbox_->showNormal();
    toolbox_->raise();
    toolbox_->activateWindow();
}

// ---- shutdown ---------------------------------------------------------------------------

void TForm1::closeEvent(QCloseEvent* e)
{
    if (shutdown_->close())
        e->accept();
    else
        e->ignore();
}

void TForm1::shutdown_unattended()
{
    shutdown_->unattended();
}

bool TForm1::shutdown_done() const
{
    return shutdown_->done();
}

} // namespace qv
