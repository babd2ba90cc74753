// From port open to online with every setup record read, against the
// simulated instrument with the line's timing. Prints the time as a ratio
// to the bound that the line and the connection's own waits allow:
//   every frame's wire time (request and answer, 10 bits a byte)
//   + per answer: the device turnaround and the receive-silence interval
//   + the worker's 50 ms pause before each request it takes
//   + the 1000 ms follow-up wait after the configuration read
//   + the 500 ms pause after the last setup record.
//
//   qv_bench_connection [runs per rate]

#include "link/frames.h"
#include "support/connection_rig.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <cstdio>

using namespace qv;

namespace {

void run(int baud, const char* velocita, int runs)
{
    constexpr double kTurnaroundMs = 1.5;
    double total_ms = 0, bound_ms = 0;
    for (int i = 0; i < runs; ++i) {
        test::ConnectionRig rig("KRV", 1, 12, Build::A);
        if (!rig.ok()) {
            std::printf("simulator did not start\n");
            return;
        }
        rig.sim->set_baud(baud);
        rig.sim->set_turnaround_ms(kTurnaroundMs);
        QElapsedTimer clock;
        clock.start();
        rig.open(velocita);
        const double elapsed = clock.nsecsElapsed() / 1e6;
        if (!rig.online()) {
            std::printf("%d baud: not online\n", baud);
            return;
        }
        const int silence = rig.connection->line_speed().silence_ms();
        auto wire = [baud](int bytes) { return bytes * 10.0 * 1000.0 / baud; };
        const int setup = rig.model.fine_byte(SETUP);
        const int config = rig.model.fine_byte(CONFIG) - setup;
        double bound = 0;
        auto frame = [&](int request, int answer) { bound += wire(request) + wire(answer) + kTurnaroundMs + silence + 50; };
        frame(8, 7);          // identification
        frame(8, 5 + config); // configuration
        for (int r = 0; 32 * r < setup; ++r)
            frame(12, 7 + std::min(32, setup - 32 * r));
        bound += 1000 + 500;
        // Build A of a KRV program reads the clock flag at the end.
        frame(8, 7);
        total_ms += elapsed;
        bound_ms += bound;
    }
    std::printf("%6d baud: port open to online %.1f ms, bound %.1f ms, ratio %.3f (mean of %d)\n", baud, total_ms / runs,
                bound_ms / runs, total_ms / bound_ms, runs);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int runs = argc > 1 ? std::max(1, atoi(argv[1])) : 3;
    run(115200, "115200", runs);
    run(9600, "9600", runs);
    return 0;
}
