// Idle polling against the simulated instrument with the line's timing.
// Prints polls per second as a ratio to the bound one poll cycle allows:
//   1 / (50 ms pause + request and answer wire time + turnaround)
// (a poll's answer ends at its own length on a quiet line; the ratio to the
// bound with the receive silence on top is printed beside it) and the main
// thread's CPU time per poll (assembly, checks, decoding).
//
//   qv_bench_polling [seconds per rate]

#include "platform/baud_table.h"
#include "support/link_rig.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>
#include <cstdio>
#include <ctime>

using namespace qv;

namespace {

double thread_cpu_ms()
{
    timespec ts {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return ts.tv_sec * 1000.0 + ts.tv_nsec / 1e6;
}

void run(int baud, const char* velocita, int seconds)
{
    test::LinkRig rig("KRV", 1, 6, Build::A);
    if (!rig.ok()) {
        std::printf("%d baud: simulator did not start\n", baud);
        return;
    }
    constexpr double kTurnaroundMs = 1.5;
    rig.sim->set_baud(baud);
    rig.sim->set_turnaround_ms(kTurnaroundMs);
    LineSpeed speed;
    speed.apply(velocita);
    rig.port.setBaudRate(baud);
    rig.receive->set_silence_ms(speed.silence_ms());
    if (!rig.connect()) {
        std::printf("%d baud: no connection\n", baud);
        return;
    }
    test::wait_until([&] { return rig.view.live_updates > 2; }, 5000);

    const int data_bytes = rig.model.fine_byte(DATA) - rig.model.fine_byte(CONFIG);
    const double wire_ms = (8 + 5 + data_bytes) * 10.0 * 1000.0 / baud;
    const double bound_ms = LinkEngine::kCyclePauseMs + wire_ms + kTurnaroundMs;
    const double silent_bound_ms = bound_ms + speed.silence_ms();

    const int polls_before = rig.view.live_updates;
    const double cpu_before = thread_cpu_ms();
    QElapsedTimer clock;
    clock.start();
    // A plain event loop: the main thread only works when the port has bytes.
    QEventLoop loop;
    QTimer::singleShot(seconds * 1000, &loop, &QEventLoop::quit);
    loop.exec();
    const double elapsed_s = clock.elapsed() / 1000.0;
    const int polls = rig.view.live_updates - polls_before;
    const double cpu_ms = thread_cpu_ms() - cpu_before;

    const double rate = polls / elapsed_s;
    const double bound_rate = 1000.0 / bound_ms;
    std::printf("%6d baud: %6.2f polls/s, bound %6.2f polls/s (cycle %.1f ms = 50 + wire %.1f + turnaround %.1f), "
                "ratio %.3f (%.3f with silence %d); main-thread CPU %.3f ms per poll (%.2f%% of one core)\n",
                baud, rate, bound_rate, bound_ms, wire_ms, kTurnaroundMs, rate / bound_rate, rate * silent_bound_ms / 1000.0,
                speed.silence_ms(), polls ? cpu_ms / polls : 0.0, 100.0 * cpu_ms / (elapsed_s * 1000.0));
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int seconds = argc > 1 ? std::max(1, atoi(argv[1])) : 10;
    run(115200, "115200", seconds);
    run(9600, "9600", seconds);
    return 0;
}
