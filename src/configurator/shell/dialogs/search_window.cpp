/*
 * Lets the technician choose a serial port or network line, probes it for an instrument, and hands
 * the choice back to the connection. A pick in the list goes through CBPortaChange() and
 * open_port() to start_search(); the search button starts the same search over the rows of the
 * list. A DeviceSearch then runs on its own and ends in search_finished(), which shows an
 * instrument it found as a card. The card's button sets selected_ and closes the window, and
 * FormCloseQuery() connects from there. FormShow() takes the traffic hold and FormCloseQuery()
 * gives it back, so both showing and closing must pass through them.
 */
#include "shell/dialogs/search_window.h"

#include "link/connection.h"
#include "link/link.h"
#include "model/parameter_model.h"
#include "platform/network_line.h"
#include "platform/program_folder.h"
#include "platform/serial_port.h"
#include "shell/kit/page_host.h"
#include "weighing/device_search.h"

#include <QApplication>
#include <QCloseEvent>
#include <QColor>
#include <QComboBox>
#include <QFile>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QInputDialog>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace qv {

namespace {
const QString kCardSuffix = QStringLiteral("01");
constexpr int kPictureSize = 96;

// The context "qv" is the one qv_text() uses for the pages, so translations of these strings are
// looked up there and not under the class name.
QString text(const char* s)
{
    return QCoreApplication::translate("qv", s);
}

// The help for naming a line behind a serial device server: its two forms
// and an example read the same in every language.
const QString kNetworkLineHelp = QStringLiteral("tcp://HOST:PORT\nrfc2217://HOST:PORT\n\ntcp://192.168.1.50:4001");
} // namespace

// With a picture of 96 the card measures 120 by 152. The margins of 8 leave 104 across for the
// picture, and 40 of the height for the button and the spacing.
SearchCard::SearchCard(const QString& suffix, QWidget* parent) : QFrame(parent)
{
    setObjectName(QStringLiteral("KRV") + suffix);
    setFrameShape(QFrame::StyledPanel);
    setFixedSize(kPictureSize + 24, kPictureSize + 56);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(8, 8, 8, 8);
    Image = new QLabel(this);
    Image->setObjectName(QStringLiteral("Image") + suffix);
    Image->setFixedSize(kPictureSize, kPictureSize);
    Image->setAlignment(Qt::AlignCenter);
    Btsel = new QPushButton(QStringLiteral("CH: 1"), this);
    Btsel->setObjectName(QStringLiteral("Btsel") + suffix);
    column->addWidget(Image, 0, Qt::AlignHCenter);
    column->addWidget(Btsel);
}

TFSearch::TFSearch(QWidget& owner, PageHost& host, ConfiguratorState& state, Impostazioni& settings,
                   Connection& connection, Link& link, const ParameterModel& model)
    : QDialog(&owner, Qt::Dialog | Qt::WindowStaysOnTopHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      owner_(owner), host_(host), state_(state), settings_(settings), connection_(connection), link_(link), model_(model)
{
    setObjectName(QStringLiteral("TFSearch"));
    setWindowTitle(text("Search"));
    setModal(false);
    resize(380, 330);

    auto* page = new QVBoxLayout(this);
    auto* serial = new QGroupBox(text("Serial"), this);
    serial->setObjectName(QStringLiteral("GBSerial"));
    auto* row = new QHBoxLayout(serial);
    CBPorta = new QComboBox(serial);
    CBPorta->setObjectName(QStringLiteral("CBPorta"));
    CBPorta->setMinimumWidth(180);
    CBBaud = new QComboBox(serial);
    CBBaud->setObjectName(QStringLiteral("CBBaud"));
    for (const char* b : kSearchBauds)
        CBBaud->addItem(QString::fromLatin1(b));
    // Hidden but still in use: CBPortaChange() copies its current text into the settings.
    CBBaud->hide();
    btsearch = new QPushButton(text("SEARCH"), serial);
    btsearch->setObjectName(QStringLiteral("btsearch"));
    btnetwork = new QPushButton(QStringLiteral("+"), serial);
    btnetwork->setObjectName(QStringLiteral("btnetwork"));
    btnetwork->setToolTip(kNetworkLineHelp);
    row->addWidget(CBPorta, 1);
    row->addWidget(btnetwork);
    row->addWidget(CBBaud);
    row->addWidget(btsearch);
    page->addWidget(serial);

    auto* scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("ScrollBox1"));
    scroll->setWidgetResizable(true);
    Fpanel = new QWidget(scroll);
    Fpanel->setObjectName(QStringLiteral("Fpanel"));
    auto* flow = new QHBoxLayout(Fpanel);
    flow->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // The template has no suffix and stays hidden in the layout. add_panel() puts the picture on
    // it first and copies it from there to the card shown.
    KRV = new SearchCard(QString(), Fpanel);
    KRV->hide();
    flow->addWidget(KRV);
    scroll->setWidget(Fpanel);
    page->addWidget(scroll, 1);

    PBsearch = new QProgressBar(this);
    PBsearch->setObjectName(QStringLiteral("PBsearch"));
    PBsearch->setRange(0, 4);
    PBsearch->setValue(0);
    PBsearch->setTextVisible(false);
    PBsearch->hide();
    page->addWidget(PBsearch);

    // activated comes from a user's choice only, and also when the same row is picked again, so
    // picking the current port once more probes it anew.
    connect(CBPorta, &QComboBox::activated, this, [this] { CBPortaChange(); });
    connect(CBBaud, &QComboBox::activated, this, [this] { CBPortaChange(); });
    connect(btsearch, &QPushButton::clicked, this, &TFSearch::btsearchClick);
    connect(btnetwork, &QPushButton::clicked, this, &TFSearch::btnetworkClick);
}

TFSearch::~TFSearch() = default;

// The position is the owner's centre less half of this window's size: with the centre at (800,
// 500) and a size of 380 by 330 it goes to (610, 335). When the window is already visible, show()
// sends no show event, so FormShow() does not run a second time.
void TFSearch::open_centred()
{
    const QRect main = owner_.frameGeometry();
    move(main.center() - QPoint(width() / 2, height() / 2));
    show();
    raise();
    activateWindow();
}

QString TFSearch::cercacom()
{
    return connection_.cercacom();
}

void TFSearch::show_port_list(const PortListing& listing)
{
    // Filling the lists is no choice of the technician's.
    const QSignalBlocker block_ports(CBPorta);
    const QSignalBlocker block_baud(CBBaud);
    CBPorta->clear();
    // Rows added by hand go with clear() too, which is why the network lines are put back from
    // network_lines_ on each rebuild.
    CBPorta->addItems(listing.items);
    // Network lines are no ports of this machine: those added, and the one in use, follow them.
    QStringList lines = network_lines_;
    // The line in use joins the local copy only; network_lines_ keeps just those added through
    // add_network_line().
    if (is_network_line(settings_.porta) && !lines.contains(settings_.porta))
        lines << settings_.porta;
    for (const QString& line : lines)
        if (CBPorta->findText(line, Qt::MatchExactly | Qt::MatchCaseSensitive) < 0)
            CBPorta->addItem(line);
    const int in_use = CBPorta->findText(settings_.porta, Qt::MatchExactly | Qt::MatchCaseSensitive);
    // listing.selected counts within listing.items and cannot point at a network line, which comes
    // after them. With three ports listed and one network line in use, in_use is 3.
    CBPorta->setCurrentIndex(is_network_line(settings_.porta) ? in_use : listing.selected);
    for (const QString& port : listing.items)
        if (!may_open_port(port))
            mark_not_allowed(port);
    // A stored speed the list does not offer selects nothing.
    CBBaud->setCurrentIndex(search_baud_index(settings_.velocita));
}

// Called while the list is filled and again when a search reports a port it may not open. The
// colour and hint belong to the row, so a rebuilt list has to be marked afresh. A port without a
// row is passed over.
void TFSearch::mark_not_allowed(const QString& port)
{
    // Greyed with the way out as its hint; still listed, since joining the
    // group makes it usable at the next login.
    const int i = CBPorta->findText(port, Qt::MatchExactly | Qt::MatchCaseSensitive);
    if (i < 0)
        return;
    CBPorta->setItemData(i, port_permission_message(port), Qt::ToolTipRole);
    CBPorta->setItemData(i, QColor(Qt::gray), Qt::ForegroundRole);
}

bool TFSearch::probing() const
{
    // search_ is null before the first search and stays set after one has ended, so both tests are
    // needed.
    return search_ && search_->running();
}

// ---- showing and closing -------------------------------------------------------------

void TFSearch::showEvent(QShowEvent* e)
{
    QDialog::showEvent(e);
    // A spontaneous event comes from the window system, as when a minimised window is restored.
    // FormShow() must not run then: it would drop the card and take the hold again.
    if (!e->spontaneous())
        FormShow();
}

void TFSearch::FormShow()
{
    QPalette p = palette();
    p.setColor(QPalette::Window, host_.window_colour());
    setPalette(p);
    setAutoFillBackground(true);
    btsearch->setEnabled(false);
    connection_.set_search_open(true);
    // What is queued goes out first; then the polls pause while the window is open.
    link_.wait_queue_empty(1500);
    // hold_ lasts until FormCloseQuery() releases it, so a way of closing that went round that
    // method would leave the polls paused.
    hold_ = link_.hold_traffic();
    cercacom();
    Delete_KRV();
    // With "NO" chosen there is no line to keep. Otherwise an instrument already connected gets
    // its card at once, without a search.
    if (settings_.porta == QLatin1String("NO"))
        connection_.drop_connection();
    else if (state_.connected.load())
        add_panel(1, shown_address());
    btsearch->setEnabled(true);
    // Cleared on each showing, so that closing without pressing a card's button does not connect
    // because of an earlier choice.
    selected_ = false;
    stop_ = true;
}

// The address held by the parameter model comes first; the link state's address serves when the
// profile's code has no entry or the entry has no value yet.
int TFSearch::shown_address() const
{
    const auto e = model_.voce_di_codice(state_.profile().address_code);
    const auto v = e ? model_.value(*e) : std::nullopt;
    return v ? int(v->as_integer()) : state_.device_address.load();
}

void TFSearch::closeEvent(QCloseEvent* e)
{
    // Never destroyed: the window only hides.
    e->ignore();
    FormCloseQuery();
}

// Escape arrives here and not in closeEvent(). QDialog's own reject() would hide the window with
// the hold still taken.
void TFSearch::reject()
{
    FormCloseQuery();
}

bool TFSearch::FormCloseQuery()
{
    if (probing()) {
        // The first close only stops the probe.
        search_->cancel();
        return false;
    }
    // The hold and the search flag are given up before connect_instrument(), so the new connection
    // does not start under them. It is called only after a card was chosen, with nothing connected
    // and no shutdown begun.
    hide();
    hold_.release();
    connection_.set_search_open(false);
    if (!state_.connected.load() && selected_ && !link_.shutdown_begun())
        connection_.connect_instrument();
    return true;
}

// ---- choosing a port and searching -------------------------------------------------------

void TFSearch::open_port(const QString& port)
{
    {
        const QSignalBlocker block(CBPorta);
        CBPorta->setCurrentIndex(CBPorta->findText(port, Qt::MatchExactly | Qt::MatchCaseSensitive));
    }
    // Leaving a port ends its connection before anything goes out on the next.
    connection_.drop_connection();
    // impostacom() is given no port, so the new one must be stored before the call.
    state_.set_porta(settings_, port);
    state_.line_override.picked = true; // the technician's own choice is saved
    // search_running() is true just for the length of impostacom(), for a picked port as well as
    // for a scanned one.
    opening_port_ = true;
    connection_.impostacom();
    opening_port_ = false;
}

void TFSearch::CBPortaChange()
{
    // A pick made during a probe changes neither the settings nor the port.
    if (probing())
        return;
    Delete_KRV();
    btsearch->setEnabled(false);
    const QString port = CBPorta->currentText();
    // No row is selected when the stored speed is not on offer; that speed then stays in the
    // settings as it was.
    if (CBBaud->currentIndex() >= 0)
        settings_.velocita = CBBaud->currentText();
    if (port != QLatin1String("NO")) {
        open_port(port);
        Cerca();
        return; // the probe's end enables the button again
    }
    state_.set_porta(settings_, port);
    state_.line_override.picked = true;
    connection_.drop_connection();
    btsearch->setEnabled(true);
    stop_ = true;
}

void TFSearch::Cerca()
{
    // An empty list means no change of port: only the one open now is probed.
    start_search({});
}

void TFSearch::btsearchClick()
{
    // The same button starts and stops. Stopping only asks the search to cancel; the caption and
    // cursor come back in search_finished().
    if (probing()) {
        stop_ = true;
        search_->cancel();
        return;
    }
    QStringList ports;
    // The rows are copied when the scan starts, so a network line added during it waits for the
    // next one. Greyed ports are passed on as well, with may_open_port for the search to judge
    // them by.
    for (int i = 0; i < CBPorta->count(); ++i)
        ports << CBPorta->itemText(i);
    start_search(ports);
}

void TFSearch::btnetworkClick()
{
    QString why;
    QString typed = QStringLiteral("tcp://");
    for (;;) {
        bool ok = false;
        // Asks again until the address is accepted or the user cancels, keeping the typed text for
        // correction and putting the reason above the help. The dialog runs its own event loop, so
        // a shutdown may have begun by the time it returns; that is tested before the line is
        // added.
        typed = QInputDialog::getText(this, windowTitle(), why.isEmpty() ? kNetworkLineHelp : why + "\n\n" + kNetworkLineHelp,
                                      QLineEdit::Normal, typed, &ok);
        if (!ok || link_.shutdown_begun() || add_network_line(typed, &why))
            return;
    }
}

bool TFSearch::add_network_line(const QString& address, QString* why)
{
    const QString line = address.trimmed();
    if (!parse_network_line(line, why))
        return false;
    if (!network_lines_.contains(line))
        network_lines_ << line;
    {
        const QSignalBlocker block(CBPorta);
        if (CBPorta->findText(line, Qt::MatchExactly | Qt::MatchCaseSensitive) < 0)
            CBPorta->addItem(line);
        if (probing())
            return true; // listed; the scan under way goes on undisturbed
        // CBPortaChange() reads the port from the list's current text, so the line must be
        // selected first.
        CBPorta->setCurrentIndex(CBPorta->findText(line, Qt::MatchExactly | Qt::MatchCaseSensitive));
    }
    // Chosen as a port from the list is: opened, probed, saved with the settings.
    CBPortaChange();
    // Nobody serves the address: said at once, not left to a search that finds nothing.
    if (!link_.port_open() && !link_.shutdown_begun())
        host_.ask(line + QStringLiteral(" ") + text("not Available"), 1);
    return true;
}

void TFSearch::start_search(const QStringList& ports)
{
    Delete_KRV();
    // Nothing to probe without a port. CBPortaChange() and btsearchClick() may have come here with
    // the button off or on, so it is enabled before leaving. A scan goes on even with "NO" stored,
    // since it brings its own ports.
    if (ports.isEmpty() && settings_.porta == QLatin1String("NO")) {
        btsearch->setEnabled(true);
        return;
    }
    stop_ = false;
    // Assigning destroys the previous search, so both click handlers test probing() before they
    // get here.
    search_ = std::make_unique<DeviceSearch>(link_, model_, state_.profile().address_code);
    search_->set_try_wait(search_try_wait_ms(search_baud_index(settings_.velocita)));
    if (!ports.isEmpty())
        search_->set_ports(ports, [this](const QString& p) { open_port(p); }, may_open_port);
    connect(search_.get(), &DeviceSearch::portNotAllowed, this, &TFSearch::mark_not_allowed);
    // Only the first number is used, against the fixed range of 0 to 4 set in the constructor.
    connect(search_.get(), &Procedure::progress, PBsearch, [this](int done, int) { PBsearch->setValue(done); });
    connect(search_.get(), &Procedure::finished, this, [this] { search_finished(); });
    btsearch->setText(text("STOP"));
    btsearch->setEnabled(true);
    KRV->hide();
    PBsearch->setValue(0);
    PBsearch->show();
    // Override cursors stack: each one set here needs the single restore in search_finished(). The
    // signals are connected before start(), so an end reported during that call is not missed.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    search_->start();
}

void TFSearch::search_finished()
{
    PBsearch->hide();
    btsearch->setText(text("Search"));
    btsearch->setEnabled(true);
    QApplication::restoreOverrideCursor();
    stop_ = true;
    // search_ is the sender of the signal being handled, so it is not destroyed here but kept
    // until the next search replaces it.
    if (search_->found())
        add_panel(1, search_->address());
}

void TFSearch::BtselClick()
{
    if (probing())
        search_->cancel();
    connection_.forget_instrument();
    // Must be set before close(), which reaches FormCloseQuery() through closeEvent() while the
    // call is still running.
    selected_ = true;
    close();
}

// ---- the card --------------------------------------------------------------------------

QPixmap TFSearch::instrument_picture() const
{
    const SearchPicture& pic = state_.profile().search_picture(state_.model_prefix);
    const QString own = program_folder() + QStringLiteral("img/") + QLatin1String(pic.file);
    QPixmap picture;
    // A picture in the program's img folder takes precedence; the built-in one is used when that
    // file is missing or cannot be read.
    if (!QFile::exists(own) || !picture.load(own))
        picture.load(QStringLiteral(":/instruments/") + QLatin1String(pic.resource));
    return picture;
}

void TFSearch::add_panel(int num, int addr)
{
    Q_UNUSED(num); // one card at a time
    // The old card gives up its names here, before the new one takes the same ones.
    Delete_KRV();
    const QPixmap picture = instrument_picture();
    KRV->Image->setPixmap(picture.scaled(kPictureSize, kPictureSize, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    auto* shown = new SearchCard(kCardSuffix, Fpanel);
    shown->Image->setPixmap(KRV->Image->pixmap());
    shown->Btsel->setText(QStringLiteral("CH: ") + QString::number(addr));
    Fpanel->layout()->addWidget(shown);
    shown->show();
    shown_card_ = shown;
    connect(shown->Btsel, &QPushButton::clicked, this, &TFSearch::BtselClick);
}

void TFSearch::Delete_KRV()
{
    SearchCard* shown = card();
    if (!shown)
        return;
    // The card may be the one whose button is being handled: it goes once
    // the event is over, but loses its names now so only the next card has them.
    shown->hide();
    shown->setObjectName(QString());
    shown->Image->setObjectName(QString());
    shown->Btsel->setObjectName(QString());
    Fpanel->layout()->removeWidget(shown);
    shown->deleteLater();
    shown_card_ = nullptr;
}

} // namespace qv
