#pragma once
// One link per build (engine and receive path, the port never opened),
// loaded with a shipped definition and alive for the whole fuzz run: the
// bytes come from the fuzzer instead of an instrument.

#include "link/configurator_state.h"
#include "link/engine.h"
#include "link/receive_path.h"
#include "model/messages.h"
#include "model/parameter_model.h"
#include "model/settings.h"
#include "platform/program_folder.h"
#include "platform/serial_port.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <memory>

namespace qv::fuzz {

struct QuietView : qv::LinkView {
    void applica_voce(int) override {}
    void update_live_panel(const qv::LiveData&) override {}
    void enable_pages() override {}
    void show_connection_state() override {}
    void stop_recover_timer() override {}
    void acknowledge_button(int) override {}
    void program_changed() override {}
    void logger_batch(QByteArray& b) override { b.clear(); }
};

// One link per build, loaded with a shipped definition, alive for the run.
struct Bench {
    explicit Bench(qv::Build build, const char* definition) : state(build), model(build, &sink, &state.version)
    {
        model.carica_config(qv::program_folder() + QStringLiteral("Config/") + QLatin1String(definition));
        engine = std::make_unique<qv::LinkEngine>(state, model, port);
        receive = std::make_unique<qv::ReceivePath>(state, model, port, *engine, view);
    }
    qv::RecordingSink sink;
    qv::ConfiguratorState state;
    qv::ParameterModel model;
    qv::SerialPort port; // never opened: the bytes come from the fuzzer
    QuietView view;
    std::unique_ptr<qv::LinkEngine> engine;
    std::unique_ptr<qv::ReceivePath> receive;
};

inline Bench& bench(int which)
{
    static int argc = 1;
    static char name[] = "link_fuzz";
    static char* argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    static QTemporaryDir dir;
    static const bool ready = [] {
        QDir(dir.path()).mkpath(QStringLiteral("Config"));
        for (const char* f : {"KRV01_12.def", "RBQ03_10.def", "HZL01_06.def"})
            QFile::copy(QStringLiteral(QV_SOURCE_DIR "/data/Config/") + QLatin1String(f),
                        dir.path() + QStringLiteral("/Config/") + QLatin1String(f));
        qv::set_program_folder(dir.path() + u'/');
        return true;
    }();
    (void)ready;
    static Bench a(qv::Build::A, "KRV01_12.def");
    static Bench b(qv::Build::B, "RBQ03_10.def");
    static Bench c(qv::Build::C, "HZL01_06.def");
    return which == 0 ? a : which == 1 ? b : c;
}

} // namespace qv::fuzz
