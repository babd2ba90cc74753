/*
 * Builds the main window and ties its parts together, with settings, service keys, output test and
 * shutdown handed to helper objects. The constructor builds the controls; FormCreate() then claims
 * the single instance and loads language, settings and logo, returning false if another copy runs;
 * FormShow() opens the home page. Page changes go through AbilPannel(), which first ends a running
 * test and recolours the page buttons. One event filter on the application serves keys, the
 * sliding bars and the fonts of controls.
 */
#include "shell/window/main_window.h"

#include "model/app_log.h"
#include "platform/program_folder.h"
#include "link/link.h"
#include "shell/window/localizer.h"
#include "shell/window/service_keys.h"
#include "shell/window/settings_store.h"
#include "shell/window/shutdown_session.h"
#include "shell/window/small_windows.h"
#include "shell/window/status_line.h"
#include "shell/window/tool_box.h"
#include "shell/window/window_chrome.h"
#include "weighing/output_test.h"
#include "weighing/store.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QDesktopServices>
#include <QFile>
#include <QFontDatabase>
#include <QGroupBox>
#include <QImageReader>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMenuBar>
#include <QProcess>
#include <QPushButton>
#include <QScreen>
#include <QStackedWidget>
#include <QUrl>

namespace qv {

namespace {
// The list whose font the polish is pinning (see TForm1::eventFilter).
const QObject* pinning_list = nullptr;
} // namespace

// The build's pages and their captions, as its profile lists them.
std::vector<std::pair<int, QString>> pages_of(Build build)
{
    std::vector<std::pair<int, QString>> p;
    for (const PageCaption& page : profile(build).pages)
        p.emplace_back(page.number, *page.caption ? QString::fromLatin1(page.caption) : QString());
    return p;
}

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
    // Half a second after the last start of the timer the hold ends, unless a tool box exists at
    // that moment; then it stays, as a single shot does not repeat.
    connect(traffic_release_, &QTimer::timeout, this, [this] {
        if (!toolbox_)
            tool_hold_.release();
    });

    setObjectName("TForm1");
    // Set before anything is built: build_menu() derives the menu font from it and the child
    // controls inherit it.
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
    // The two bars are added so that 581 pixels stay for the central widget; the pages, 430 high
    // from 120 down, end at 550 within them.
    setFixedSize(924, 581 + menuBar()->sizeHint().height() + SB1->height());
    if (QScreen* s = QGuiApplication::primaryScreen())
        move(s->availableGeometry().center() - QPoint(width() / 2, height() / 2));
    // Installed on the application because the filter must see the events of child controls, and
    // before the first show, when those controls are polished.
    qApp->installEventFilter(this);
    set_version_caption();
    build_documents_page();
    // Last, so that the controls built above are there to be gathered.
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
    // toggled also fires when code changes the state with setChecked(), which triggered would not.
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
        // One box for the whole run. QPointer turns null when the box is destroyed, for instance
        // with its window, so the next click makes a new one instead of using a dead pointer.
        static QPointer<QDialog> box;
        if (!box)
            box = new TFAbout(this, GetAppVersion(4));
        box->showNormal();
        box->raise();
    });

    QAction* exit = bar->addAction(QStringLiteral("Exit"));
    exit->setObjectName("Exit1");
    // Goes through close() and so through closeEvent(), with the same questions as the title bar's
    // button.
    connect(exit, &QAction::triggered, this, &QWidget::close);
}

void TForm1::build_pages()
{
    pages = new QStackedWidget(centralWidget());
    pages->setObjectName("Pages");
    pages->setGeometry(8, 120, layout_.page_width, 430);
    // The profile must list pages 0 and 5, and 7 if it has the key-lock pictures: at() below
    // throws for a page that was not made. The stack takes ownership of each group box in
    // addWidget().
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

QGroupBox* TForm1::page(int n) const
{
    // Null tells AbilPannel() that this build lacks the page; other callers must test for it too.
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
        // The lock's name contains the product name, so two different products can run side by
        // side. This method has logged, loaded and saved nothing up to here.
        state_.duplicate_instance = true;
        // No language is loaded yet: the message shows in English.
        show_plain(QCoreApplication::translate("qv", "Program is already running"));
        return false;
    }
    scrivi_log(QStringLiteral("Applicazione: Avvio"));
    set_version_caption();

    // Optional: started only if it lies in the program folder, with the product name as its one
    // argument, and not waited for.
    const QString updater = program_folder() + QStringLiteral("Update");
    if (QFile::exists(updater))
        QProcess::startDetached(updater, {state_.product_name});

    register_font();
    LngSearch();
    Loadfile();
    if (state_.profile().reads_system_decimal_separator) {
        bool comma = false;
        // Four digits before the comma decide the test. Where the comma is the decimal sign this
        // reads as 1234.567; where it groups thousands, a leading group of four is malformed and
        // the read fails, so the point is chosen.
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

void TForm1::Loadfile()
{
    settings_->load();
}

bool TForm1::Savefile()
{
    return settings_->save();
}

void TForm1::FormShow()
{
    loadtool();
    // After the start's language, which may carry captions of its own.
    steps_->loadcallog();
    state_.decimal_update_on = true;
    AbilPannel(0);
}

QString TForm1::ChangePNG(int Key)
{
    const QString path = program_folder() + QStringLiteral("img/key%1.png").arg(Key);
    auto* img = registry_->get<QLabel>(QStringLiteral("Img_key%1").arg(Key));
    // A missing file is no error and leaves the built-in picture from build_pages(). Only a file
    // that exists but cannot be read gives a message, so an empty result does not prove that the
    // picture was replaced.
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

// ---- page switching ---------------------------------------------------------------------

bool TForm1::two_channel_model() const
{
    return state_.profile().two_channel(state_.model_prefix, state_.version.program_number);
}

void TForm1::test_analogico(int level)
{
    // The level goes out as an unsigned number, so it must not be negative: -1 would be sent as
    // 4294967295. The flag set below is what makes release_tests() send the end command later.
    link_.command(quint32(level), 6);
    analog_test_active = true;
}

bool TForm1::release_tests()
{
    bool sent = false;
    if (analog_test_active) {
        // Cleared along with the command, so that further calls send nothing until
        // test_analogico() runs again.
        analog_test_active = false;
        link_.command(0, ShutdownCommands::kEndAnalogTest);
        sent = true;
    }
    // release() must stay on the left: after an analogue test `sent` is true, and with the order
    // turned round the forced outputs would not be released.
    return output_test_->release() || sent;
}

void TForm1::AbilPannel(int Numero)
{
    // Leaving any page ends a forced analogue level or forced outputs.
    release_tests();
    // Page 21 takes the place of page 1 on a two-channel model; callers keep asking for 1.
    const int target = (Numero == 1 && two_channel_model()) ? 21 : Numero;
    if (target == current_page)
        return;
    // Keeps the address as it was on entering the page, before any editing there.
    if (Numero == 5 && state_.profile().snapshots_address)
        if (auto* e = registry_->get<QLineEdit>("Eaddress"))
            comm_address_snapshot = e->text();
    QGroupBox* next = page(target);
    if (!next)
        return; // no such page in this build
    pages->setCurrentWidget(next);

    // The button goes by the number asked for, not by the page shown, so page 21 lights button 1.
    // On leaving, the number is mapped back, 21 - 20 = 1. Page 0 has no button to colour.
    if (Numero != 0)
        colour_page_button(Numero, true);
    if (current_page != 0)
        colour_page_button(current_page > 20 ? current_page - 20 : current_page, false);

    // Only now, because the lines above still need the page being left.
    current_page = target;
    // The caption names where the button leads, not where the user is: "Setup" on the home page,
    // "Home" elsewhere.
    const QString caption = QCoreApplication::translate("qv", target != 0 ? "Home" : "Setup");
    const QIcon icon(page_icon(target != 0 ? "home" : "setup"));
    for (const char* name : {"BtSetup", "Bthome"}) {
        buttons_.at(name)->setText(caption);
        buttons_.at(name)->setIcon(icon);
    }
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
        // y() counts the frame, so 0 brings a title bar that was above the screen's edge back into
        // reach.
        if (y() < 0)
            move(x(), 0);
        AbilPannel(0);
        form_style(0);
    } else {
        form_style(1);
        // With neither a connection nor offline mode, page 7 opens instead of page 1. AbilPannel()
        // still turns 1 into 21 where needed.
        AbilPannel(state_.connected.load() || state_.offline_mode.load() ? 1 : 7);
    }
    if (auto* lb = registry_->get<QLabel>("lbaddress"))
        if (auto* e = registry_->get<QLineEdit>("Eaddress"))
            lb->setText(e->text());
    SB1->update();
}

// ---- events: keys go to the service keys, the pointer moves the bars ------------------

bool TForm1::eventFilter(QObject* o, QEvent* e)
{
    switch (e->type()) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease: {
        // The application filter also meets keys meant for dialogs and for Qt's QWindow objects;
        // the cast and the window test leave those alone. A key that the service keys consume goes
        // no further.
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
    case QEvent::Polish:
        // A control that inherits the window's font loses it when its style
        // sheet is set a second time (a button turning orange, a pager turning
        // grey): Qt resolves it anew against the application's font, and so do
        // the controls under it. Each keeps the font it was first shown with.
        if (auto* w = qobject_cast<QWidget*>(o); w && w != this && w->window() == this) {
            // setFont() with the unchanged font makes it the control's own instead of an inherited
            // one. It sends FontChange at once, back into this filter, where pinning_list marks
            // the list to hold back. For other controls the cast gives null, and their event
            // passes.
            pinning_list = qobject_cast<QComboBox*>(w);
            w->setFont(w->font());
            pinning_list = nullptr;
        }
        break;
    case QEvent::FontChange:
        // The font a list already has: told of it, the list would build its
        // drop-down now, for every list of every page, at some kilobytes each.
        // Built when first opened, the drop-down takes the list's font then.
        if (o == pinning_list)
            return true;
        break;
    default:
        break;
    }
    return QMainWindow::eventFilter(o, e);
}

// ---- shutdown ---------------------------------------------------------------------------

void TForm1::closeEvent(QCloseEvent* e)
{
    // The questions and the shutdown run inside this event. A refusal must reach Qt through
    // ignore(), or the window would close all the same.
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

// ---- what the pages and the live panel read of the window --------------------------------

QString TForm1::status_text() const
{
    return SB1->text(0);
}

} // namespace qv
