/*
 * Builds the port, engine, receive path, port watcher and connection for one test around a shared
 * state and model, and takes them down in reverse. The constructor starts the simulator and the
 * watcher but does not begin connecting. A test checks ok() first, then calls open(), and follows
 * progress through online(), the request counts of the simulator and the counters and lists in the
 * view.
 */
#pragma once
// The whole headless connection stack against a simulated instrument on a
// pseudo-terminal reached through a symbolic link, with a view that records
// what the windows were asked to do and answers questions as told.

#include "engine/simulated_instrument.h"
#include "link/configurator_state.h"
#include "link/connection.h"
#include "link/engine.h"
#include "link/receive_path.h"
#include "model/parameter_model.h"
#include "platform/port_watcher.h"
#include "platform/serial_port.h"
#include "support/qt_wait.h"
#include "support/scratch_folder.h"
#include "support/sim_factory.h"

#include <QStringList>
#include <functional>
#include <memory>

namespace qv::test {

struct FakeConnectionView : ConnectionView {
    explicit FakeConnectionView(ConfiguratorState& s) : state(s) {}
    void applica_voce(int) override { ++applied; }
    void update_live_panel(const LiveData&) override { ++live_updates; }
    void enable_pages() override { pages_enabled = true; }
    void show_connection_state() override { online = state.connected.load(); ++state_shown; }
    // The view exists before the connection does, so the pointer is null until the rig's
    // constructor has set it, and a call that comes earlier does nothing.
    void stop_recover_timer() override { if (connection) connection->TRecover().stop(); }
    void acknowledge_button(int) override {}
    void program_changed() override {}
    void logger_batch(QByteArray& b) override
    {
        if (logger)
            logger(b);
        // The caller's own buffer is emptied, with or without a logger, so text handed over once
        // does not stay in it.
        b.clear();
    }
    void disable_pages() override { pages_enabled = false; }
    void default_option_lists() override { ++option_defaults; }
    bool domanda(const QString& text, int tipo) override
    {
        questions << text;
        // Only a question with tipo 0 takes an answer from the queue; other kinds get false and
        // leave it untouched. With answers {true, false}, three tipo 0 questions return true,
        // false and false, the last because the queue has run out.
        return tipo == 0 && !answers.isEmpty() ? answers.takeFirst() : false;
    }
    void update_caption() override { ++captions; }
    // Clearing the values here means the list covers the latest progress display only, while
    // progress_closed keeps counting across them.
    void progress_show(int maximum) override { progress_max = maximum; progress_values.clear(); }
    void progress_set(int v) override { progress_values << v; }
    void progress_close() override { ++progress_closed; }
    void barg_show(int) override {}
    void barg_set(int) override {}
    void barg_hide() override {}
    void busy_cursor(bool) override {}
    void paint_ack_buttons_white() override {}
    bool main_window_visible() const override { return true; }
    bool message_box_open() const override { return false; }
    bool search_running() const override { return false; }
    bool search_window_exists() const override { return true; }
    void show_port_list(const PortListing& l) override { shown_ports = l; }
    void set_connection_complete(bool c) override { complete = c; }
    void setup_read_done() override { ++setup_reads; }
    void connection_done() override { ++connections_done; }
    void prepara_pagine_modello() override {}
    void set_connect_enabled(bool e) override { connect_enabled = e; }
    void set_update_enabled(bool e) override { update_enabled = e; }
    void show_status(const QString& t) override { status = t; }
    void show_plain(const QString& t) override { plain << t; }

    ConfiguratorState& state;
    Connection* connection = nullptr;
    // A progress_max of -1 means that no progress display has been asked for yet, which a maximum
    // of 0 could not tell.
    int applied = 0, live_updates = 0, state_shown = 0, option_defaults = 0, captions = 0, progress_max = -1,
        progress_closed = 0, setup_reads = 0, connections_done = 0;
    bool pages_enabled = false, online = false, complete = false, connect_enabled = true, update_enabled = true;
    QString status;
    QStringList plain;
    QList<int> progress_values;
    PortListing shown_ports;
    QStringList questions;
    QList<bool> answers;
    std::function<void(const QByteArray&)> logger; // where a logger download's text goes
};

class ConnectionRig {
public:
    // The model takes the addresses of sink and state.version, and the view binds to state, so
    // those members have to be declared ahead of the ones that use them.
    ConnectionRig(const char* family, int program, int release, Build build, int address = 1,
                  sim::rtu::AnswerShapes answers = {})
        : state(build), model(build, &sink, &state.version), view(state)
    {
        if (build == Build::B)
            model.set_reg_config(9500);
        link = folder.file("ttyQV0");
        sim = start_simulator(family, program, release, address, link, true, answers);
        // Without a simulator the engine, receive path, watcher and connection stay null. ok()
        // then returns false, and open() must not be called.
        if (!sim)
            return;
        engine = std::make_unique<LinkEngine>(state, model, port);
        receive = std::make_unique<ReceivePath>(state, model, port, *engine, view);
        watcher = std::make_unique<PortWatcher>();
        watcher->set_configured_port(link);
        watcher->start();
        connection = std::make_unique<Connection>(state, settings, model, port, *engine, *receive, view, watcher.get());
        view.connection = connection.get();
        // The receive path is both sender and context, so this hookup ends with it, before the
        // counter the lambda writes to is gone.
        QObject::connect(receive.get(), &ReceivePath::stored, receive.get(), [this] { ++stores_acknowledged; });
    }
    ~ConnectionRig()
    {
        // The null checks here and below cover a constructor that returned early.
        if (connection)
            connection->set_shutting_down();
        if (engine) {
            // The worker is asked to stop and given up to 3000 ms while the port, model and state
            // it was built on still exist.
            engine->request_shutdown();
            engine->wait_worker_stopped(3000);
        }
        // Users go before what they were given: the connection before the watcher and receive
        // path, the receive path before the engine, and the port is closed before the simulator
        // ends.
        connection.reset();
        watcher.reset();
        receive.reset();
        engine.reset();
        port.close();
        sim.reset();
    }
    bool ok() const { return sim != nullptr; }

    // What start-up does with a settings file pointing at the simulator.
    void open(const QString& velocita = "115200")
    {
        state.set_porta(settings, link);
        settings.velocita = velocita;
        connection->impostacom();
    }
    // Being connected is not enough: the read must be complete too, so waiting on this covers both
    // stages.
    bool online() const { return state.connected.load() && state.read_complete.load(); }
    // Counted by the instrument, so a request that never reached it is not included.
    int seen(sim::RequestKind k) { return sim->with([k](sim::Instrument& in) { return in.requests_seen(k); }); }
    void fault(const char* faults) { sim->add_faults(*sim::parse_faults(faults, nullptr)); }

    // Declared first, so the program folder is set before the other members are built and is
    // removed after they are destroyed.
    ScratchFolder folder;
    RecordingSink sink;
    ConfiguratorState state;
    Impostazioni settings;
    ParameterModel model;
    SerialPort port;
    FakeConnectionView view;
    QString link;
    int stores_acknowledged = 0;
    std::unique_ptr<sim::SimulatedInstrument> sim;
    std::unique_ptr<LinkEngine> engine;
    std::unique_ptr<ReceivePath> receive;
    std::unique_ptr<PortWatcher> watcher;
    std::unique_ptr<Connection> connection;
};

} // namespace qv::test
