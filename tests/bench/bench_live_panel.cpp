// The configurator's main thread while it polls the simulated instrument:
// the cost of one poll answer (assembly, checks, decoding, applying, the
// live panel and its graphs), the share of one core the whole configurator
// uses for it, and its resident high-water mark. Target: under 2 % of one core.
//
//   qv_bench_live_panel [seconds] [page] [--build A|B|C] [--load steady|ramp]
//                       [--ramp-step PERCENT] [--platform offscreen|xcb]
//                       [--sim process|thread] [--baud B]
//
// Defaults: 10 s, page 8 (the weight graph, as a technician watching it
// would), build A, a steady load, offscreen, 115200 baud. `ramp` changes the
// load after every answer, like a filling hopper: PERCENT (1) of the
// capacity more each time, back to zero past full. `xcb` is for a real X
// display (run under xvfb-run).
//
// The simulator runs as its own process (quantivera-sim) by default, so the
// process's CPU time and VmHWM are the configurator's alone; `--sim thread`
// runs it in this process as the older figures were taken (its thread's CPU
// is then left out; its memory cannot be). The control lines of the ramp
// are the benchmark's, not the configurator's: their CPU time is taken off.

#include "bench_support.h"
#include "link/pump.h"
#include "shell/app/configurator.h"
#include "shell/app/data_form.h"
#include "shell/window/main_window.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <cmath>
#include <cstring>

using namespace qv;

namespace {

struct Options {
    int seconds = 10;
    int page = 8;
    char build = 'A';
    bool ramp = false;
    double ramp_step = 1.0;
    QByteArray platform = "offscreen";
    bool sim_process = true;
    int baud = 115200;
};

int usage()
{
    std::fprintf(stderr, "usage: qv_bench_live_panel [seconds] [page] [--build A|B|C] [--load steady|ramp] "
                         "[--ramp-step PERCENT] [--platform offscreen|xcb] [--sim process|thread] [--baud B]\n");
    return 2;
}

std::optional<Options> parse(int argc, char** argv)
{
    Options o;
    int positional = 0;
    for (int i = 1; i < argc; ++i) {
        const char* a = argv[i];
        auto value = [&]() -> const char* { return i + 1 < argc ? argv[++i] : nullptr; };
        if (a[0] != '-') {
            const int n = atoi(a);
            if (positional == 0)
                o.seconds = std::max(2, n);
            else if (positional == 1)
                o.page = n;
            else
                return std::nullopt;
            ++positional;
            continue;
        }
        const char* v = value();
        if (!v)
            return std::nullopt;
        if (!std::strcmp(a, "--build") && std::strchr("ABC", v[0]) && v[0])
            o.build = v[0];
        else if (!std::strcmp(a, "--load") && (!std::strcmp(v, "steady") || !std::strcmp(v, "ramp")))
            o.ramp = !std::strcmp(v, "ramp");
        else if (!std::strcmp(a, "--ramp-step") && atof(v) > 0)
            o.ramp_step = atof(v);
        else if (!std::strcmp(a, "--platform"))
            o.platform = v;
        else if (!std::strcmp(a, "--sim") && (!std::strcmp(v, "process") || !std::strcmp(v, "thread")))
            o.sim_process = !std::strcmp(v, "process");
        else if (!std::strcmp(a, "--baud") && atoi(v) >= 1200)
            o.baud = atoi(v);
        else
            return std::nullopt;
    }
    return o;
}

} // namespace

int main(int argc, char** argv)
{
    const auto opt = parse(argc, argv);
    if (!opt)
        return usage();
    qputenv("QT_QPA_PLATFORM", opt->platform);
    QTemporaryDir runtime(QDir::tempPath() + QStringLiteral("/qv-bench-runtime-XXXXXX"));
    qputenv("XDG_RUNTIME_DIR", runtime.path().toLocal8Bit());
    GuardedApplication app(argc, argv);

    bench::ProgramFolder folder;
    const QString link = folder.file("ttyQV0");
    const bench::Instrument in = bench::instrument_of(opt->build);
    std::unique_ptr<bench::Simulator> sim;
    if (opt->sim_process) {
        sim = bench::ProcessSimulator::start(bench::simulator_tool(), in, folder.dir.path(), link, opt->baud);
    } else if (auto s = test::start_simulator(in.family, in.program, in.release, 1, link)) {
        s->set_turnaround_ms(1.5);
        s->set_baud(opt->baud);
        sim = std::make_unique<bench::ThreadSimulator>(std::move(s));
    }
    if (!sim) {
        std::printf("simulator did not start\n");
        return 1;
    }
    const double capacity = [&] {
        bool ok = false;
        const double c = sim->ask(QStringLiteral("get CAL_CAPAC")).toDouble(&ok);
        return ok && c > 0 ? c : 10000.0;
    }();
    sim->control(QStringLiteral("load 2500"));
    QFile settings(folder.file("QSetup.dat"));
    settings.open(QIODevice::WriteOnly);
    settings.write((link + "\r\n" + QString::number(opt->baud) +
                    "\r\nEnglish\r\n10\r\n10\r\n0\r\n1\r\n\r\n\r\n\r\n15389113\r\n1.0\r\n0\r\n1000\r\n0\r\n")
                       .toLocal8Bit());
    settings.close();

    Configurator c(opt->build == 'C' ? Build::C : opt->build == 'B' ? Build::B : Build::A, false);
    if (!c.start() || !pump_until([&] { return c.state.connected.load() && c.state.read_complete.load(); }, 15000)) {
        std::printf("not connected\n");
        return 1;
    }
    c.form->AbilPannel(opt->page);

    // The ramp steps after every answer the configurator took.
    double driver_ms = 0;
    long long step = 0;
    QObject::connect(&c.data->link(), &Link::stopRecoverTimer, [&] {
        if (!opt->ramp)
            return;
        const double t0 = bench::thread_cpu_ms();
        const double share = std::fmod(++step * opt->ramp_step, 100.0);
        sim->control(QStringLiteral("load %1").arg(std::lround(capacity * share / 100.0)));
        driver_ms += bench::thread_cpu_ms() - t0;
    });
    {
        QEventLoop settle;
        QTimer::singleShot(1000, &settle, &QEventLoop::quit);
        settle.exec();
    }

    const auto counts_before = sim->counts();
    driver_ms = 0;
    const double thread_before = bench::thread_cpu_ms();
    const double process_before = bench::process_cpu_ms();
    const double sim_before = sim->cpu_ms();
    QElapsedTimer clock;
    clock.start();
    QEventLoop loop;
    QTimer::singleShot(opt->seconds * 1000, &loop, &QEventLoop::quit);
    loop.exec();
    const double wall_ms = double(clock.elapsed());
    const double main_ms = bench::thread_cpu_ms() - thread_before - driver_ms;
    double process_ms = bench::process_cpu_ms() - process_before - driver_ms;
    const double sim_ms = sim->cpu_ms() - sim_before;
    if (sim->in_process())
        process_ms -= sim_ms;
    const auto counts_after = sim->counts();
    const double hwm_mb = bench::status_mb("VmHWM");
    const double rss_mb = bench::status_mb("VmRSS");

    const long long polls = counts_after.polls - counts_before.polls;
    const long long answers = counts_after.all - counts_before.all;
    std::printf("live_panel build=%c page=%d load=%s platform=%s sim=%s baud=%d seconds=%d: "
                "polls=%lld answers=%lld polls/s=%.2f main_ms_per_answer=%.3f main_pct=%.2f configurator_pct=%.2f "
                "configurator_ms_per_answer=%.3f vmhwm_mb=%.1f vmrss_mb=%.1f sim_pct=%.2f\n",
                opt->build, opt->page, opt->ramp ? "ramp" : "steady", opt->platform.constData(),
                opt->sim_process ? "process" : "thread", opt->baud, opt->seconds, polls, answers, polls * 1000.0 / wall_ms,
                answers ? main_ms / double(answers) : 0.0, 100.0 * main_ms / wall_ms, 100.0 * process_ms / wall_ms,
                answers ? process_ms / double(answers) : 0.0, hwm_mb, rss_mb, 100.0 * sim_ms / wall_ms);
    std::fflush(stdout);
    c.finish();
    return 0;
}
