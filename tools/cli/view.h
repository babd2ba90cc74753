#pragma once
// What the connection and the procedures would have shown in the windows,
// on a terminal: their boxes as lines on stderr, the progress window as a
// bar, and their questions answered by what each question means: one that
// confirms the command given is YES; one that warns is a refusal unless
// --yes was given; "retry?" is NO (a script does not wait for a person).

#include "link/connection.h"
#include "link/live_data.h"
#include "progress.h"
#include "weighing/backup.h"

#include <QStringList>

#include <functional>
#include <optional>

namespace qv::cli {

enum class Question { ConfirmsCommand, WritesInstrument, Warns, Retries };
Question question_kind(const QString& text);

struct Answers {
    bool yes = false;     // --yes: a warning is answered YES
    bool dry_run = false; // restore --dry-run: the write on the instrument is answered NO
};

class CliView : public ConnectionView, public BackupView {
public:
    CliView(ConfiguratorState& state, Progress& progress);

    void set_answers(Answers a) { answers_ = a; }
    // --address: the instrument's own address for every request after its
    // identification (which any address answers).
    void set_address(std::optional<int> a) { address_ = a; }
    void set_connection(Connection* c) { connection_ = c; }

    // After each answered poll of a complete connection.
    std::function<void(const LiveData&)> on_live;
    // restore --dry-run: called as the restore would write the instrument,
    // with the file's values in the model.
    std::function<void()> on_write_question;

    // Whether a question went unanswered for want of --yes.
    bool refused_question() const { return refused_; }
    // The errors shown, in order.
    const QStringList& errors() const { return errors_; }

    // ---- LinkView -----------------------------------------------------------------
    void applica_voce(int) override {}
    void update_live_panel(const LiveData& live) override;
    void enable_pages() override;
    void show_connection_state() override {}
    void stop_recover_timer() override;
    void acknowledge_button(int) override {}
    void program_changed() override {}
    void logger_batch(QByteArray& buffer) override { buffer.clear(); }

    // ---- ConnectionView -----------------------------------------------------------
    void disable_pages() override {}
    void default_option_lists() override {}
    bool domanda(const QString& text, int tipo) override { return ask(text, tipo); }
    void update_caption() override {}
    void progress_show(int maximum) override;
    void progress_set(int value) override { progress_.step(value); }
    void progress_close() override { progress_.end(); }
    void barg_show(int maximum) override { progress_show(maximum); }
    void barg_set(int value) override { progress_.step(value); }
    void barg_hide() override { progress_.end(); }
    void busy_cursor(bool) override {}
    void paint_ack_buttons_white() override {}
    // No window to keep reconnecting for: a lost instrument ends the command.
    bool main_window_visible() const override { return false; }
    bool message_box_open() const override { return false; }
    bool search_running() const override { return search_running_; }
    bool search_window_exists() const override { return true; }
    void show_port_list(const PortListing&) override {}
    void set_connection_complete(bool) override {}
    void setup_read_done() override {}
    void connection_done() override {}
    void prepara_pagine_modello() override {}
    void set_connect_enabled(bool) override {}
    void set_update_enabled(bool) override {}
    void show_status(const QString&) override {}
    void show_plain(const QString& text) override { err_box(text); }

    // ---- BackupView -----------------------------------------------------------------
    bool ask(const QString& text, int kind) override;
    void show_setup() override {}
    void refill_pages() override {}
    void restored() override {}
    void stop_recover() override;
    void start_recover() override {}

    void set_search_running(bool on) { search_running_ = on; }

private:
    void err_box(const QString& text);

    ConfiguratorState& state_;
    Progress& progress_;
    Answers answers_;
    std::optional<int> address_;
    Connection* connection_ = nullptr;
    bool refused_ = false;
    bool search_running_ = false;
    QStringList errors_;
};

// The model's own boxes (a definition file missing, a catalogue miss).
class CliSink : public MessageSink {
public:
    void show_error(const QString& text) override;
    void show_plain(const QString& text) override;
};

} // namespace qv::cli
