// Idle polling through a serial device server (a ser2net started here on
// the loopback address with its default options, raw TCP and Telnet
// RFC 2217) against the same instrument on the simulator's pseudo-terminal.
// Each run prints polls per second and its ratio to the bound the polling
// benchmark uses for the line's rate:
//   1 / (50 ms pause + request and answer wire time + receive silence + turnaround)
// and each network line's cadence over the pseudo-terminal's at the same
// rate, which must not fall below 0.98 (the exit status says whether all
// held). Over TCP a frame ends by its length instead of the silence, and
// the server adds its own delay before it sends on what its port received.
//
//   qv_bench_network_line [seconds per run]

#include "platform/baud_table.h"
#include "support/link_rig.h"
#include "support/ser2net.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <optional>

using namespace qv;

namespace {

constexpr double kTurnaroundMs = 1.5;

struct Run {
    double rate = 0, bound_rate = 0;
    double ratio() const { return bound_rate > 0 ? rate / bound_rate : 0; }
};

// `mode` empty: the pseudo-terminal itself.
std::optional<Run> run(int baud, const char* velocita, std::optional<test::Ser2net::Mode> mode, int seconds)
{
    test::LinkRig rig("KRV", 1, 6, Build::A);
    if (!rig.ok())
        return std::nullopt;
    rig.sim->set_baud(baud);
    rig.sim->set_turnaround_ms(kTurnaroundMs);
    LineSpeed speed;
    speed.apply(velocita);
    std::unique_ptr<test::Ser2net> server;
    if (mode) {
        server = std::make_unique<test::Ser2net>(rig.sim->slave_path(), *mode);
        if (!server->start())
            return std::nullopt;
        rig.port.close();
        rig.port.setDeviceName(server->address());
        rig.state.set_porta(rig.settings, server->address());
    }
    rig.port.setBaudRate(baud);
    if (mode && !rig.port.open())
        return std::nullopt;
    rig.receive->set_silence_ms(speed.silence_ms());
    if (!rig.connect())
        return std::nullopt;
    test::wait_until([&] { return rig.view.live_updates > 2; }, 5000);

    const int data_bytes = rig.model.fine_byte(DATA) - rig.model.fine_byte(CONFIG);
    const double wire_ms = (8 + 5 + data_bytes) * 10.0 * 1000.0 / baud;
    const double bound_ms = LinkEngine::kCyclePauseMs + wire_ms + speed.silence_ms() + kTurnaroundMs;

    const int polls_before = rig.view.live_updates;
    QElapsedTimer clock;
    clock.start();
    QEventLoop loop;
    QTimer::singleShot(seconds * 1000, &loop, &QEventLoop::quit);
    loop.exec();
    const double elapsed_s = clock.elapsed() / 1000.0;
    Run r;
    r.rate = (rig.view.live_updates - polls_before) / elapsed_s;
    r.bound_rate = 1000.0 / bound_ms;
    std::printf("%6d baud %-16s %6.2f polls/s, bound %6.2f (cycle %.1f ms = 50 + wire %.1f + silence %d + turnaround %.1f), "
                "ratio %.3f\n",
                baud, mode ? (*mode == test::Ser2net::Mode::Raw ? "tcp://" : "rfc2217://") : "pseudo-terminal", r.rate,
                r.bound_rate, bound_ms, wire_ms, speed.silence_ms(), kTurnaroundMs, r.ratio());
    return r;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int seconds = argc > 1 ? std::max(1, atoi(argv[1])) : 10;
    if (!test::Ser2net::installed()) {
        std::printf("ser2net is not installed (scripts/install-deps.sh installs it)\n");
        return 1;
    }
    bool all_within = true;
    for (const auto& [baud, text] : {std::pair {115200, "115200"}, std::pair {9600, "9600"}}) {
        const auto pty = run(baud, text, std::nullopt, seconds);
        for (const auto mode : {test::Ser2net::Mode::Raw, test::Ser2net::Mode::Rfc2217}) {
            const auto net = run(baud, text, mode, seconds);
            if (!pty || !net) {
                std::printf("%6d baud: no connection\n", baud);
                all_within = false;
                continue;
            }
            const double relative = net->ratio() / pty->ratio();
            all_within = all_within && relative >= 0.98;
            std::printf("%6d baud %-16s cadence ratio over the pseudo-terminal's: %.3f%s\n", baud,
                        mode == test::Ser2net::Mode::Raw ? "tcp://" : "rfc2217://", relative,
                        relative >= 0.98 ? "" : "  (below 0.98)");
        }
    }
    return all_within ? 0 : 1;
}
