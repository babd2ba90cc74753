/*
 * Puts what the link and the connection report onto the main window: status texts and colours,
 * panels, progress bars and button states. Page, live-panel and search calls go on to objects
 * handed in through setters after construction; until then those calls do nothing. Widgets that
 * differ between builds are looked up by name and skipped when absent, except the bar `Barg`,
 * which is made on demand. Two members link the calls: `status_colour` leaves the last colour for
 * `update_live_panel` to put into words, and going offline in `show_connection_state` clears
 * `connection_complete_`, which holds those words back.
 */
#include "shell/app/form_link_view.h"

#include "shell/dialogs/search_window.h"

#include "link/link.h"

#include "shell/live/live_panel.h"
#include "shell/dialogs/logrx_window.h"
#include "shell/window/main_window.h"
#include "shell/kit/page_set.h"
#include "shell/window/status_line.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDateTime>
#include <QLinearGradient>
#include <QPalette>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTimer>

namespace qv {

namespace {

// Colours as the instrument-tool palette writes them: 0x00BBGGRR.
QColor bgr(quint32 v)
{
    // The lowest byte is red: 13421823 is 0xCCCCFF, which gives red 255, green 204, blue 204, a
    // light red.
    return QColor(int(v & 0xFF), int((v >> 8) & 0xFF), int((v >> 16) & 0xFF));
}

void set_button_colour(QWidget* w, const QColor& c)
{
    // Callers pass the result of a lookup by name straight in, so null here means the window has
    // no such widget.
    if (!w)
        return;
    w->setStyleSheet(QStringLiteral("background-color: %1;").arg(c.name()));
}

} // namespace

FormLinkView::FormLinkView(TForm1& form, ConfiguratorState& state) : form_(form), state_(state) {}

void FormLinkView::set_live_panel(std::unique_ptr<LivePanel> panel)
{
    live_ = std::move(panel);
}

FormLinkView::~FormLinkView()
{
    // Override cursors belong to the whole application, so a view destroyed while busy would leave
    // the wait cursor behind.
    if (cursor_busy_)
        QApplication::restoreOverrideCursor();
}

void FormLinkView::applica_voce(int entry)
{
    if (pages_)
        pages_->applica_voce(entry);
}

void FormLinkView::setup_read_done()
{
    if (pages_)
        pages_->setup_read_done();
}

void FormLinkView::connection_done()
{
    if (pages_)
        pages_->connection_done();
}

void FormLinkView::prepara_pagine_modello()
{
    if (pages_)
        pages_->prepara_pagine_modello();
}

void FormLinkView::update_live_panel(const LiveData& live)
{
    // The form gets the data even before the connection is complete; the status words and the live
    // panel wait for it.
    form_.set_live_data(live);
    if (!connection_complete_)
        return;
    // The first panel tells how the last request went.
    switch (StatusColour(last_colour_)) {
    // A success reads "Tx OK" only until `tstato` runs out and the colour returns to normal; an
    // error keeps its text until another colour is set.
    case StatusColour::Success: status_text(QApplication::translate("qv", "Status:Tx OK")); break;
    case StatusColour::Error: status_text(QApplication::translate("qv", "Status:Setting Error")); break;
    default:
        status_text(QApplication::translate("qv", "Status:Ready"));
        form_.tstato->stop();
        break;
    }
    refresh_save_panel();
    if (live_)
        live_->update_live_panel(live, QDateTime::currentMSecsSinceEpoch());
}

void FormLinkView::enable_pages()
{
    form_.enable_pages();
}

void FormLinkView::disable_pages()
{
    form_.disable_pages();
}

void FormLinkView::show_connection_state()
{
    const bool online = state_.connected.load();
    // Green header while an instrument answers, red while it does not. The
    // bars' palette carries it (a style sheet would restyle every control
    // on them); their children inherit it as they would a sheet's.
    const QColor a = online ? bgr(13434828) : bgr(13421823);
    const QColor b = online ? bgr(9300889) : bgr(10063339);
    QLinearGradient gradient(0, 0, 1, 0);
    // Coordinates are fractions of the painted area, so 0 to 1 spans a bar of any width from left
    // to right.
    gradient.setCoordinateMode(QGradient::ObjectBoundingMode);
    gradient.setStops({{0.0, a}, {0.5, b}, {1.0, a}});
    for (QWidget* bar : {static_cast<QWidget*>(form_.SP1), static_cast<QWidget*>(form_.SP2)})
        if (bar) {
            QPalette palette = bar->palette();
            for (QPalette::ColorRole role : {QPalette::Window, QPalette::Base, QPalette::Button})
                palette.setBrush(role, gradient);
            bar->setPalette(palette);
            // A plain child widget does not paint its palette's background unless asked to, and
            // the gradient would not show.
            bar->setAutoFillBackground(true);
        }
    for (const char* name : {"Pan_infoA", "Pan_infoB", "Pan_inout"})
        if (auto* w = form_.widgets().get<QWidget>(name))
            w->setVisible(online);
    // Going offline hides both weight panels, but coming online does not show them again here,
    // apart from the net-only case below.
    for (const char* name : {"Pan_peso", "Pan_Peso2"})
        if (auto* w = form_.widgets().get<QWidget>(name); w && !online)
            w->hide();
    // A single-channel instrument's weight panel simply follows the link.
    if (auto* w = form_.widgets().get<QWidget>("Pan_peso");
        w && online && state_.profile().live.weight_panel == WeightPanel::NetOnly)
        w->show();
    // The cross over the USB picture blinks while offline.
    if (online) {
        form_.Tlamp->stop();
    } else if (!form_.Tlamp->isActive()) {
        // Starting a running timer restarts its interval, so repeated offline calls leave the
        // blink alone.
        form_.Tlamp->start();
    }
    for (const char* name : {"Pan_offlineA", "Pan_offlineB"})
        if (auto* w = form_.widgets().get<QWidget>(name)) {
            w->setVisible(!online);
            // Raised above its siblings, so that it covers whatever shares its place.
            if (!online)
                w->raise();
        }
    for (const char* name : {"btReset", "BtBackup"})
        if (auto* w = form_.widgets().get<QWidget>(name))
            w->setEnabled(online);
    // Unlike the two buttons above, this one is enabled when online but not disabled when offline.
    if (auto* w = form_.widgets().get<QWidget>("btRestore"); w && online)
        w->setEnabled(true);
    if (online) {
        form_.enable_pages();
    } else {
        status_text(QCoreApplication::translate("qv", "Status: Offline"));
        form_.hide_nav_bar(false);
        // Live data that still arrives now stops short of the status line, so it cannot replace
        // the offline text.
        connection_complete_ = false;
        if (live_)
            live_->show_offline();
        if (pages_)
            pages_->went_offline();
    }
}

void FormLinkView::stop_recover_timer()
{
    if (connection_)
        connection_->TRecover().stop();
}

void FormLinkView::acknowledge_button(int mark)
{
    const auto names = state_.profile().ack_buttons;
    // Marks count from 1: mark 1 colours `names[0]`, while 0 or a mark past the list colours
    // nothing.
    if (mark >= 1 && mark <= int(names.size()))
        set_button_colour(form_.widgets().get<QWidget>(names[std::size_t(mark - 1)]), bgr(0x8000));
}

void FormLinkView::paint_ack_buttons_white()
{
    const auto names = state_.profile().ack_buttons;
    if (names.empty())
        return;
    for (const char* name : names)
        set_button_colour(form_.widgets().get<QWidget>(name), Qt::white);
    // The load button is whitened along with the list, but only in a profile that has acknowledge
    // buttons.
    set_button_colour(form_.widgets().get<QWidget>("bt_Load"), Qt::white);
}

void FormLinkView::program_changed()
{
    form_.AbilPannel(0);
    form_.form_style(0);
}

void FormLinkView::logger_batch(QByteArray& buffer)
{
    // The log window is found by its type among the open top-level windows, so no pointer to it
    // can go stale here; the first one found takes the batch.
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* logrx = qobject_cast<TFlogrx*>(w)) {
            logrx->ricevi(buffer);
            break;
        }
    // Emptied even when no log window took the bytes, otherwise they would pile up in the caller's
    // buffer.
    buffer.clear();
}

void FormLinkView::default_option_lists()
{
    for (const DefaultItem& d : state_.profile().default_items) {
        auto* box = form_.widgets().get<QComboBox>(d.box);
        // A choice already made is kept, and a default past the end is skipped: index 2 in a list
        // of two items changes nothing.
        if (!box || box->currentIndex() >= 0 || d.index >= box->count())
            continue;
        // Filling a list is no edit: nothing may reach the instrument.
        const QSignalBlocker quiet(box);
        box->setCurrentIndex(d.index);
    }
}

bool FormLinkView::domanda(const QString& text, int tipo)
{
    return form_.domanda(text, tipo);
}

void FormLinkView::update_caption()
{
    form_.update_caption();
    // The port has been configured: the firmware can be updated (again).
    if (state_.port_configured.load() || state_.profile().update_button.enabled_at_start)
        set_update_enabled(true);
}

void FormLinkView::set_update_enabled(bool enabled)
{
    if (auto* b = form_.widgets().get<QWidget>(QLatin1String(state_.profile().update_button.name)))
        b->setEnabled(enabled);
}

void FormLinkView::show_plain(const QString& text)
{
    form_.show_plain(text);
}

void FormLinkView::progress_show(int maximum)
{
    form_.progress_show(maximum);
}

void FormLinkView::progress_set(int value)
{
    form_.progress_set(value);
}

void FormLinkView::progress_close()
{
    form_.progress_close();
}

QProgressBar* FormLinkView::barg()
{
    // An existing `Barg` registered with the form is preferred; one made here is registered too,
    // so later lookups by name find the same bar. The form is its parent and deletes it.
    if (!barg_) {
        barg_ = form_.widgets().get<QProgressBar>("Barg");
        if (!barg_) {
            barg_ = new QProgressBar(&form_);
            barg_->setObjectName("Barg");
            barg_->setTextVisible(false);
            // With a form 600 high and a status line of 20, the bar runs from 558 to 574, just
            // above the line.
            barg_->setGeometry(8, form_.height() - form_.SB1->height() - 22, form_.width() - 16, 16);
            barg_->hide();
            form_.widgets().add(barg_);
        }
    }
    return barg_;
}

void FormLinkView::barg_show(int maximum)
{
    QProgressBar* bar = barg();
    // A range of 0 to 0 would turn the bar into Qt's endless busy indicator, so the maximum is at
    // least 1.
    bar->setRange(0, std::max(1, maximum));
    bar->setValue(0);
    bar->show();
    bar->raise();
}

void FormLinkView::barg_set(int value)
{
    barg()->setValue(value);
}

void FormLinkView::barg_hide()
{
    barg()->hide();
}

void FormLinkView::busy_cursor(bool busy)
{
    // Override cursors stack, so a repeated call must not push or pop a second time; each set is
    // matched by one restore.
    if (busy == cursor_busy_)
        return;
    cursor_busy_ = busy;
    if (busy)
        QApplication::setOverrideCursor(Qt::WaitCursor);
    else
        QApplication::restoreOverrideCursor();
}

bool FormLinkView::main_window_visible() const
{
    return form_.isVisible();
}

bool FormLinkView::message_box_open() const
{
    return form_.message_box_open();
}

void FormLinkView::set_connect_enabled(bool enabled)
{
    if (auto* a = form_.widgets().get<QAction>("Connect1"))
        a->setEnabled(enabled);
}

void FormLinkView::status_text(const QString& text)
{
    form_.SB1->set_text(0, text);
}

void FormLinkView::status_colour(int colour)
{
    last_colour_ = colour;
    switch (StatusColour(colour)) {
    case StatusColour::Success:
        form_.SB1->set_colour(0, QColor(0xC8, 0xEE, 0xC8));
        // Another success restarts the wait, so the green lasts a full interval from the latest
        // one.
        form_.tstato->start(); // back to normal after a while
        break;
    case StatusColour::Error:
        form_.SB1->set_colour(0, QColor(0xE0, 0x30, 0x30));
        // A timeout still pending from an earlier success would otherwise wipe the red away.
        form_.tstato->stop();
        break;
    default: form_.SB1->set_colour(0, QColor()); break;
    }
}

void FormLinkView::refresh_save_panel()
{
    // Either flag alone is enough to show the warning.
    const bool unsaved = state_.setup_changed.load() || state_.config_changed.load();
    form_.SB1->set_text(1, unsaved ? QApplication::translate("qv", "Some data are not saved! (Click Here)")
                                   : QApplication::translate("qv", "Data saved successfully"));
    form_.SB1->set_colour(1, unsaved ? bgr(4769262) : QColor());
}

void FormLinkView::set_search(TFSearch* search)
{
    search_ = search;
}

bool FormLinkView::search_running() const
{
    // The search window is set only after the data form's start-up, which already opens the port;
    // until then no search counts as running.
    return search_ && search_->search_running();
}

void FormLinkView::show_port_list(const PortListing& listing)
{
    if (search_)
        search_->show_port_list(listing);
}

} // namespace qv
