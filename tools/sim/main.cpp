// quantivera-sim: a simulated weighing instrument on a pseudo-terminal.
// Prints the device path, then serves until stopped; control lines on stdin.

#include "engine/simulated_instrument.h"
#include "engine/weighing_cycle.h"
#include "platform/command_line.h"
#include "platform/program_folder.h"
#include "platform/quit_on_signal.h"

#include <QCoreApplication>
#include <QSocketNotifier>
#include <QTimer>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <unistd.h>

using namespace qv::sim;

namespace {
// Several instances are naturally started as background jobs of one shell.
// The terminal's input then belongs to the foreground job, and reading it
// would stop this process (SIGTTIN) and the instrument with it.
bool control_input_is_ours()
{
    // A pipe or file has no foreground job and may be read at any time. If tcgetpgrp() fails it
    // returns -1, which matches no process group, so the input then counts as not ours.
    return !::isatty(STDIN_FILENO) || ::tcgetpgrp(STDIN_FILENO) == ::getpgrp();
}
} // namespace

// Builds the instrument from the options, starts its serving thread, then spends its own time in
// the event loop on control lines and the cycle. Returns 2 for unusable arguments, 1 when the
// instrument cannot be created or started, otherwise the event loop's code.
int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName("quantivera-sim");
    const QCommandLineOption family({"f", "family"}, "Instrument family: KRV, 626, 410, RBQ or HZL.", "family", "KRV");
    const QCommandLineOption program({"p", "program"}, "Program number.", "N", "1");
    const QCommandLineOption release({"r", "release"}, "Firmware release in tenths (12 = 1.2).", "M", "6");
    const QCommandLineOption address({"a", "address"}, "Modbus address.", "A", "1");
    const QCommandLineOption link({"l", "link"}, "Symbolic link to create for the device.", "PATH");
    const QCommandLineOption baud({"b", "baud"}, "Line rate for the answer timing.", "B", "115200");
    const QCommandLineOption faults("faults", "Faults to inject (see README).", "FAULTS");
    const QCommandLineOption data("data", "Folder that holds Config/ (default: beside the program).", "DIR");
    const QCommandLineOption answers("answers",
                                     "How answers are worded where the protocol leaves room: echo, minimal, mixed[=SEED].",
                                     "MODE", "echo");
    const QCommandLineOption strict("own-address-only",
                                    "Answer identification reads only at the own address too (default: at any address).");
    const QCommandLineOption cycle("cycle", "Run a gentle weighing cycle (loads placed and taken off, inputs changing) "
                                            "until the control line `cycle off`.");
    const QCommandLineOption cycle_seconds("cycle-seconds", "Length of one weighing cycle.", "S", "30");
    qv::CommandLine command_line;
    qv::parse_command_line(command_line, QStringLiteral("quantivera-sim"),
                           QStringLiteral("Simulated Modbus RTU weighing instrument on a pseudo-terminal."),
                           {family, program, release, address, link, baud, faults, data, answers, strict, cycle,
                            cycle_seconds});
    if (command_line.exit_code)
        return *command_line.exit_code;
    const QCommandLineParser& parser = command_line.parser;

    if (parser.isSet(data))
        qv::set_program_folder(parser.value(data));

    InstrumentConfig config;
    config.family = parser.value(family).toUpper();
    // toInt() yields 0 on bad text, so only these flags tell a typed 0 from a typing error.
    bool ok1 = false, ok2 = false, ok3 = false, ok4 = false;
    config.program = parser.value(program).toInt(&ok1);
    config.release = parser.value(release).toInt(&ok2);
    config.address = parser.value(address).toInt(&ok3);
    const int rate = parser.value(baud).toInt(&ok4);
    config.ident_any_address = !parser.isSet(strict);
    // The rate ends up as the divisor in wire_ms(), so 0 must not get through. At 300 baud one
    // byte takes 10 * 1000 / 300 = 33.3 ms.
    if (!ok1 || !ok2 || !ok3 || !ok4 || rate < 300) {
        std::fprintf(stderr, "quantivera-sim: program, release, address and baud must be numbers\n");
        return 2;
    }
    bool ok5 = false;
    const int cycle_s = parser.value(cycle_seconds).toInt(&ok5);
    // The lower bound matches the 1000 ms minimum in WeighingCycle; the upper one gives 3,600,000
    // ms, which fits an int.
    if (!ok5 || cycle_s < 1 || cycle_s > 3600) {
        std::fprintf(stderr, "quantivera-sim: --cycle-seconds takes 1 to 3600\n");
        return 2;
    }
    QString error;
    auto instrument = Instrument::create(config, &error);
    if (!instrument) {
        std::fprintf(stderr, "quantivera-sim: %s\n", qPrintable(error));
        return 1;
    }
    const auto shapes = qv::sim::rtu::parse_answer_shapes(parser.value(answers));
    if (!shapes) {
        std::fprintf(stderr, "quantivera-sim: --answers takes echo, minimal or mixed[=SEED]\n");
        return 2;
    }
    // Must come before the move below, which leaves this pointer null.
    instrument->set_answer_shapes(*shapes);
    SimulatedInstrument sim(std::move(instrument));
    // Rate and faults are set before start() launches the serving thread, so they hold from the
    // first request on.
    sim.set_baud(rate);
    if (parser.isSet(faults)) {
        const auto f = parse_faults(parser.value(faults), &error);
        if (!f) {
            std::fprintf(stderr, "quantivera-sim: %s\n", qPrintable(error));
            return 2;
        }
        sim.add_faults(*f);
    }
    // Without --link the value is empty, which start() accepts.
    if (!sim.start(parser.value(link), &error)) {
        std::fprintf(stderr, "quantivera-sim: %s\n", qPrintable(error));
        return 1;
    }
    std::printf("%s\n", qPrintable(parser.isSet(link) ? parser.value(link) : sim.slave_path()));
    // Stdout is fully buffered when it is a pipe; without the flush a script waiting for the path
    // would wait on.
    std::fflush(stdout);

    // Holds a reference to sim, so it is declared after it and destroyed before it.
    CyclePlayer cycle_player(sim, cycle_s * 1000);
    if (parser.isSet(cycle))
        cycle_player.start();

    qv::quit_event_loop_on_termination_signals();
    // A read racing a move to the background fails (EIO) instead of stopping us.
    std::signal(SIGTTIN, SIG_IGN);
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    // In the background the control lines wait until `fg` brings us forward.
    QTimer foreground;
    foreground.setInterval(300);
    QObject::connect(&foreground, &QTimer::timeout, [&] {
        if (control_input_is_ours()) {
            foreground.stop();
            input.setEnabled(true);
        }
    });
    // The notifier has to be off while waiting: unread input keeps the descriptor readable and
    // would fire it again and again.
    auto wait_for_foreground = [&] {
        input.setEnabled(false);
        foreground.start();
    };
    if (!control_input_is_ours())
        wait_for_foreground();
    // Carries an incomplete line over to the next read. After "load 500\nqu" the load is executed
    // and "qu" stays until "it\n" arrives.
    QByteArray pending;
    QObject::connect(&input, &QSocketNotifier::activated, [&] {
        // The job may have moved to the background since the notifier was enabled.
        if (!control_input_is_ours()) {
            wait_for_foreground();
            return;
        }
        char buf[1024];
        const ssize_t n = ::read(STDIN_FILENO, buf, sizeof buf);
        if (n < 0 && (errno == EINTR || errno == EAGAIN))
            return;
        // EIO counts as a refused background read only while we are in the background; otherwise
        // it falls through and ends the input.
        if (n < 0 && errno == EIO && !control_input_is_ours()) {
            wait_for_foreground();
            return;
        }
        if (n <= 0) { // end of input: keep serving, stop listening
            input.setEnabled(false);
            return;
        }
        pending.append(buf, n);
        qsizetype eol;
        while ((eol = pending.indexOf('\n')) >= 0) {
            const QString line = QString::fromUtf8(pending.left(eol)).trimmed();
            pending.remove(0, eol + 1);
            if (line == "quit") {
                QCoreApplication::quit();
                return;
            }
            // Handled here because the player belongs to main, not to the instrument. "cycle on"
            // also works without --cycle, and "cycle off" only stops the timer, so the last loads
            // and inputs stay as they are.
            if (line == "cycle on" || line == "cycle off") {
                // By hand from now on, or the cycle again from its start.
                line == "cycle on" ? cycle_player.start() : cycle_player.stop();
                std::printf("ok\n");
                std::fflush(stdout);
                continue;
            }
            const QString answer = sim.control(line);
            if (!answer.isEmpty()) {
                std::printf("%s\n", qPrintable(answer));
                std::fflush(stdout);
            }
        }
    });
    const int rc = app.exec();
    // The loop has ended, so neither the cycle timer nor a control line can reach the instrument
    // during the stop.
    sim.stop();
    return rc;
}
