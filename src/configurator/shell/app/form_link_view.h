#pragma once
// The main window as the link and the connection see it: every effect of the
// connection on the windows goes through here, by the controls' names.

#include "link/configurator_state.h"
#include "link/connection.h"

#include <QPointer>

#include <memory>

class QProgressBar;

namespace qv {

class LivePanel;
class PageSet;
class TFSearch;
class TForm1;

class FormLinkView : public ConnectionView {
public:
    FormLinkView(TForm1& form, ConfiguratorState& state);
    ~FormLinkView() override;

    void set_connection(Connection* c) { connection_ = c; }
    void set_live_panel(std::unique_ptr<LivePanel> panel);
    LivePanel* live_panel() const { return live_.get(); }
    // The parameter pages, where the build has them.
    void set_pages(PageSet* p) { pages_ = p; }
    bool connection_complete() const { return connection_complete_; }

    // LinkView
    void applica_voce(int entry) override;
    void update_live_panel(const LiveData& live) override;
    void enable_pages() override;
    void show_connection_state() override;
    void stop_recover_timer() override;
    void acknowledge_button(int mark) override;
    void program_changed() override;
    void logger_batch(QByteArray& buffer) override;

    // ConnectionView
    void disable_pages() override;
    void default_option_lists() override;
    bool domanda(const QString& text, int tipo) override;
    void update_caption() override;
    void progress_show(int maximum) override;
    void progress_set(int value) override;
    void progress_close() override;
    void barg_show(int maximum) override;
    void barg_set(int value) override;
    void barg_hide() override;
    void busy_cursor(bool busy) override;
    void paint_ack_buttons_white() override;
    bool main_window_visible() const override;
    bool message_box_open() const override;
    bool search_running() const override;
    bool search_window_exists() const override { return !search_.isNull(); }
    void show_port_list(const PortListing& listing) override;
    void set_search(TFSearch* search);
    void set_connection_complete(bool complete) override { connection_complete_ = complete; }
    void setup_read_done() override;
    void connection_done() override;
    void prepara_pagine_modello() override;
    void set_connect_enabled(bool enabled) override;
    void set_update_enabled(bool enabled) override;
    void show_status(const QString& text) override { status_text(text); }
    void show_plain(const QString& text) override;

    // The status line's first panel: the engine's text and colour.
    void status_text(const QString& text);
    void status_colour(int colour);
    // The second panel: unsaved data or not.
    void refresh_save_panel();

private:
    QProgressBar* barg();

    TForm1& form_;
    ConfiguratorState& state_;
    Connection* connection_ = nullptr;
    std::unique_ptr<LivePanel> live_;
    PageSet* pages_ = nullptr;
    QProgressBar* barg_ = nullptr;
    QPointer<TFSearch> search_;
    bool connection_complete_ = false;
    bool cursor_busy_ = false;
    int last_colour_ = 0;
};

} // namespace qv
