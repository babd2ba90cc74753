#pragma once
// TFSearch: the technician picks the port or scans them all; the instrument
// found shows as a card with its picture and address, and its button
// connects. Made at start, only ever hidden.

#include "link/configurator_state.h"
#include "link/link.h"
#include "link/port_list.h"
#include "model/settings.h"

#include <QDialog>
#include <QFrame>
#include <QPointer>

#include <memory>

class QComboBox;
class QLabel;
class QProgressBar;
class QPushButton;

namespace qv {

class Connection;
class DeviceSearch;
class Link;
class PageHost;
class ParameterModel;

// A found instrument's card. The hidden template is "KRV" with "Image" and
// "Btsel"; the card shown carries the suffix "01" on every name.
class SearchCard : public QFrame {
    Q_OBJECT
public:
    SearchCard(const QString& suffix, QWidget* parent);
    QLabel* Image;
    QPushButton* Btsel;
};

class TFSearch : public QDialog {
    Q_OBJECT
public:
    // Centred on `owner`, on top of it; `host` answers the window's colour and questions.
    TFSearch(QWidget& owner, PageHost& host, ConfiguratorState& state, Impostazioni& settings, Connection& connection,
             Link& link, const ParameterModel& model);
    ~TFSearch() override;

    QComboBox* CBPorta;
    QComboBox* CBBaud;
    QPushButton* btsearch;
    QPushButton* btnetwork; // adds a network line to the list
    QWidget* Fpanel;
    SearchCard* KRV;
    QProgressBar* PBsearch;

    // "Connect" and F5: centred on the main window, on top.
    void open_centred();

    // Rebuilds the port list; returns what changed.
    QString cercacom();
    // The list the connection built, shown.
    void show_port_list(const PortListing& listing);
    // Probes the port open now.
    void Cerca();
    void add_panel(int num, int addr);
    void Delete_KRV();
    // The card shown, if any.
    SearchCard* card() const { return shown_card_.data(); }

    // True only while a port is being opened by a scan: no "not Available" then.
    bool search_running() const { return opening_port_; }
    // A probe or scan is under way.
    bool probing() const;

    void FormShow();
    void CBPortaChange();
    void btsearchClick();
    // Asks for a network line's address ("tcp://HOST:PORT", "rfc2217://HOST:PORT").
    void btnetworkClick();
    // Lists the network line `address` (for the scans too) and opens and
    // probes it as a port picked from the list; false, with the reason in
    // `why`, when it names no network line.
    bool add_network_line(const QString& address, QString* why = nullptr);
    void BtselClick();
    // False when the window must stay (a probe was only stopped).
    bool FormCloseQuery();

protected:
    void showEvent(QShowEvent* e) override;
    void closeEvent(QCloseEvent* e) override;
    void reject() override;

private:
    void start_search(const QStringList& ports);
    void search_finished();
    void open_port(const QString& port);
    void mark_not_allowed(const QString& port);
    QPixmap instrument_picture() const;
    int shown_address() const;

    QWidget& owner_;
    PageHost& host_;
    ConfiguratorState& state_;
    Impostazioni& settings_;
    Connection& connection_;
    Link& link_;
    TrafficHold hold_; // while the window is open the polls stay away
    const ParameterModel& model_;
    std::unique_ptr<DeviceSearch> search_;
    bool stop_ = true;      // no scan running, or one was asked to end
    bool selected_ = false; // a card was chosen
    bool opening_port_ = false;
    QStringList network_lines_; // the ones added while the program runs
    QPointer<SearchCard> shown_card_; // from add_panel until Delete_KRV
};

} // namespace qv
