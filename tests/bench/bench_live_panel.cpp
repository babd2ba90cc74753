// The configurator's main thread while it polls the simulated instrument at
// 115200 baud, offscreen: the cost of one poll answer (assembly, checks,
// decoding, applying, the live panel and its graphs) and the share of one
// core the program uses for it. Target: under 2 % of one core.
//
//   QT_QPA_PLATFORM=offscreen qv_bench_live_panel [seconds]

#include "platform/program_folder.h"
#include "shell/app/configurator.h"
#include "shell/app/data_form.h"
#include "shell/app/form_link_view.h"
#include "shell/window/main_window.h"
#include "support/sim_factory.h"

#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>
#include <cstdio>
#include <ctime>
#include <unistd.h>

using namespace qv;

namespace {
double thread_cpu_ms()
{
    timespec ts {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return ts.tv_sec * 1000.0 + ts.tv_nsec / 1e6;
}

double process_cpu_ms()
{
    timespec ts {};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return ts.tv_sec * 1000.0 + ts.tv_nsec / 1e6;
}

// CPU time of the simulator's own thread, which shares this process.
double simulator_cpu_ms()
{
    double ms = 0;
    const long ticks = sysconf(_SC_CLK_TCK);
    for (const QString& tid : QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile comm(QStringLiteral("/proc/self/task/%1/comm").arg(tid));
        if (!comm.open(QIODevice::ReadOnly) || !comm.readAll().startsWith("qv-sim"))
            continue;
        QFile stat(QStringLiteral("/proc/self/task/%1/stat").arg(tid));
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        // Fields after the command name's closing parenthesis: utime is the 12th, stime the 13th.
        const QByteArray line = stat.readAll();
        const QList<QByteArray> f = line.mid(line.lastIndexOf(')') + 2).split(' ');
        if (f.size() > 12)
            ms += (f[11].toDouble() + f[12].toDouble()) * 1000.0 / double(ticks);
    }
    return ms;
}
} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    GuardedApplication app(argc, argv);
    const int seconds = argc > 1 ? std::max(2, atoi(argv[1])) : 10;

    QTemporaryDir folder;
    QTemporaryDir runtime;
    qputenv("XDG_RUNTIME_DIR", runtime.path().toLocal8Bit());
    QDir().mkpath(folder.filePath("Config"));
    for (const QFileInfo& f : QDir(QStringLiteral(QV_SOURCE_DIR "/data/Config")).entryInfoList({"*.def"}))
        QFile::copy(f.absoluteFilePath(), folder.filePath("Config/" + f.fileName()));
    set_program_folder(folder.path());

    const QString link = folder.filePath("ttyQV0");
    auto sim = test::start_simulator("KRV", 1, 12, 1, link);
    if (!sim) {
        std::printf("simulator did not start\n");
        return 1;
    }
    sim->set_turnaround_ms(1.5);
    sim->control("load 2500");
    QFile settings(folder.filePath("QSetup.dat"));
    settings.open(QIODevice::WriteOnly);
    settings.write((link + "\r\n115200\r\nEnglish\r\n10\r\n10\r\n0\r\n1\r\n\r\n\r\n\r\n15389113\r\n1.0\r\n0\r\n1000\r\n0\r\n").toLocal8Bit());
    settings.close();

    Configurator c(Build::A, false);
    if (!c.start() || !c.state.connected.load()) {
        std::printf("not connected\n");
        return 1;
    }
    const int page = argc > 2 ? atoi(argv[2]) : 8; // the weight graph page, as a technician watching it would
    c.form->AbilPannel(page);
    int polls = 0;
    QObject::connect(&c.data->link(), &Link::stopRecoverTimer, [&] { ++polls; });
    {
        QEventLoop settle;
        QTimer::singleShot(1000, &settle, &QEventLoop::quit);
        settle.exec();
    }
    polls = 0;
    const double thread_before = thread_cpu_ms();
    const double process_before = process_cpu_ms();
    const double sim_before = simulator_cpu_ms();
    QElapsedTimer clock;
    clock.start();
    QEventLoop loop;
    QTimer::singleShot(seconds * 1000, &loop, &QEventLoop::quit);
    loop.exec();
    const double wall_ms = double(clock.elapsed());
    const double main_ms = thread_cpu_ms() - thread_before;
    // The simulator runs in this process too; its thread is not the configurator's.
    const double process_ms = process_cpu_ms() - process_before;
    const double sim_ms = simulator_cpu_ms() - sim_before;
    std::printf("polls %d in %.1f s (%.1f/s); main thread %.3f ms per poll answer, %.2f %% of one core; "
                "configurator (every thread but the simulator's) %.2f %% of one core; simulator %.2f %%\n",
                polls, wall_ms / 1000.0, polls * 1000.0 / wall_ms, polls ? main_ms / polls : 0.0, 100.0 * main_ms / wall_ms,
                100.0 * (process_ms - sim_ms) / wall_ms, 100.0 * sim_ms / wall_ms);
    c.finish();
    return 0;
}
