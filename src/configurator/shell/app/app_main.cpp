#include "shell/app/app_main.h"

#include "platform/baud_table.h"
#include "platform/command_line.h"
#include "platform/quit_on_signal.h"
#include "qv_version.h"
#include "shell/app/configurator.h"

#include <cstdio>
#include <memory>

namespace qv {

namespace {

QList<QCommandLineOption> configurator_options()
{
    return {QCommandLineOption(QStringLiteral("port"),
                               QStringLiteral("Serial device for this run (the saved port is kept)."),
                               QStringLiteral("DEVICE")),
            QCommandLineOption(QStringLiteral("baud"),
                               QStringLiteral("Line rate for this run (the saved rate is kept)."),
                               QStringLiteral("N"))};
}

// The line of this run from --port and --baud; nullopt, after the usage on
// stderr, for a rate the line cannot take.
std::optional<LineOverride> line_override(const QCommandLineParser& parser)
{
    LineOverride line;
    if (parser.isSet(QStringLiteral("port")))
        line.porta = parser.value(QStringLiteral("port"));
    if (parser.isSet(QStringLiteral("baud"))) {
        bool ok = false;
        const int baud = parser.value(QStringLiteral("baud")).toInt(&ok);
        if (!ok || !is_line_rate(baud))
            return std::nullopt;
        line.velocita = QString::number(baud);
    }
    return line;
}

} // namespace

int run_configurator(Build build, int argc, char** argv)
{
    const QString description = QStringLiteral("Quantivera weighing instrument configurator.");
    // Help and version need no display.
    if (asks_for_text_only(argc, argv)) {
        QCoreApplication app(argc, argv);
        CommandLine line;
        parse_command_line(line, QStringLiteral("Quantivera"), description, configurator_options());
        return line.exit_code.value_or(0);
    }

    GuardedApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Quantivera"));
    QApplication::setApplicationVersion(QStringLiteral(QV_VERSION_STRING));
    CommandLine line;
    parse_command_line(line, QStringLiteral("Quantivera"), description, configurator_options());
    if (line.exit_code)
        return *line.exit_code;
    const auto override = line_override(line.parser);
    if (!override) {
        QStringList rates;
        for (int r : kLineRates)
            rates << QString::number(r);
        std::fprintf(stderr, "Quantivera: --baud must be one of %s\n", qPrintable(rates.join(QStringLiteral(", "))));
        return 2;
    }

    Configurator configurator(build);
    configurator.state.line_override = *override;
    // The unattended end: the link stopped, the settings written, no question asked.
    quit_event_loop_on_termination_signals([&configurator] { configurator.finish(); });
    if (!configurator.start())
        return 0;
    if (termination_requested()) {
        configurator.finish(); // a signal during start-up: ends it now unless its end already ran
        return 0;
    }
    const int rc = app.exec();
    configurator.finish();
    return rc;
}

} // namespace qv
