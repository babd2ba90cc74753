#pragma once
// The configurator's link (port, engine, receive path) wired to a simulated
// instrument over a real pseudo-terminal, with a view that records what the
// windows would have been asked to do.

#include "engine/simulated_instrument.h"
#include "link/configurator_state.h"
#include "link/engine.h"
#include "link/frames.h"
#include "link/link_view.h"
#include "link/receive_path.h"
#include "model/parameter_model.h"
#include "platform/program_folder.h"
#include "platform/serial_port.h"
#include "support/qt_wait.h"
#include "support/scratch_folder.h"
#include "support/sim_factory.h"

#include <QTemporaryDir>
#include <functional>
#include <memory>

namespace qv::test {

struct RecordingView : LinkView {
    void applica_voce(int) override { ++applied; }
    void update_live_panel(const LiveData& d) override
    {
        ++live_updates;
        live = d;
    }
    void enable_pages() override { ++pages_enabled; }
    void show_connection_state() override { ++state_shown; }
    void stop_recover_timer() override { ++recover_stops; }
    void acknowledge_button(int mark) override { acked = mark; }
    void program_changed() override { ++program_changes; }
    void logger_batch(QByteArray& b) override { logger += b; b.clear(); }
    int applied = 0, live_updates = 0, pages_enabled = 0, state_shown = 0, recover_stops = 0, acked = 0,
        program_changes = 0;
    QByteArray logger;
    LiveData live; // what the last answered poll said
};

class LinkRig {
public:
    // `prepare` runs before the instrument starts (definition files of the test's own).
    LinkRig(const char* family, int program, int release, Build build,
            const std::function<void(ScratchFolder&)>& prepare = {},
            sim::rtu::AnswerMode answers = sim::rtu::AnswerMode::Echo)
        : state(build), model(build, &sink, &state.version)
    {
        if (prepare)
            prepare(folder);
        sim = start_simulator(family, program, release, 1, {}, true, {answers, 1});
        if (!sim)
            return;
        if (build == Build::B)
            model.set_reg_config(9500);
        port.setDeviceName(sim->slave_path());
        port.open();
        state.set_porta(settings, sim->slave_path());
        engine = std::make_unique<LinkEngine>(state, model, port);
        receive = std::make_unique<ReceivePath>(state, model, port, *engine, view);
        receive->set_silence_ms(3);
        // The engine lives on this thread: with it as context the worker's
        // signals arrive queued, as they do in the program.
        QObject::connect(engine.get(), &LinkEngine::statusText, engine.get(), [this](const QString& t) { status_texts << t; });
        QObject::connect(engine.get(), &LinkEngine::retryStatus, engine.get(),
                         [this] { status_texts << engine->last_retry_text(); });
        QObject::connect(engine.get(), &LinkEngine::instrumentLost, engine.get(), [this] { ++lost; });
        QObject::connect(engine.get(), &LinkEngine::identificationFailed, engine.get(), [this] { ++ident_failed; });
    }
    ~LinkRig()
    {
        if (engine) {
            engine->request_shutdown();
            engine->wait_worker_stopped(3000);
        }
        receive.reset();
        engine.reset();
        port.close();
        sim.reset();
    }
    bool ok() const { return sim && port.isOpen(); }

    // Identification, configuration read and setup records, as the connection does.
    bool connect()
    {
        engine->start_worker();
        engine->enqueue_request(kind::Identify, frame_read_holding(1, quint16(model.reg_config()), 1));
        if (!engine->wait_link_quiet(10000) || !state.connected)
            return false;
        engine->read_configuration();
        engine->wait_link_quiet(10000);
        const int setup = model.fine_byte(SETUP);
        for (int r = 0; 32 * r < setup;) {
            engine->set_extra_timeout(500);
            engine->enqueue_request(kind::RecordRead, frame_read_record(1, quint16(r), quint8(std::min(32, setup - 32 * r))), r);
            engine->wait_link_quiet(10000);
            if (engine->answer_flag())
                ++r;
        }
        engine->clear_current_kind();
        return true;
    }
    int seen(sim::RequestKind k) { return sim->with([k](sim::Instrument& in) { return in.requests_seen(k); }); }
    void fault(const char* faults) { sim->add_faults(*sim::parse_faults(faults, nullptr)); }

    ScratchFolder folder; // first: the log and the definition files live here
    RecordingSink sink;
    ConfiguratorState state;
    Impostazioni settings;
    ParameterModel model;
    SerialPort port;
    RecordingView view;
    std::unique_ptr<sim::SimulatedInstrument> sim;
    std::unique_ptr<LinkEngine> engine;
    std::unique_ptr<ReceivePath> receive;
    QStringList status_texts;
    int lost = 0;
    int ident_failed = 0;
};

} // namespace qv::test
