// The command line: a subcommand first, then its options and arguments.
// Every subcommand answers --help; a wrong command line prints the usage on
// stderr and ends with 2.

#include "commands.h"
#include "console.h"

#include "model/app_log.h"
#include "platform/baud_table.h"
#include "platform/version_marker.h"
#include "qv_version.h"

#include <QCoreApplication>
#include <QFileInfo>

#include <vector>

namespace qv::cli {

namespace {

// Usage text, version line and error prefix share this one name, so all three stay the same
// whatever path the program was started under.
const QString kProgram = QStringLiteral("quantivera-cli");

// One row drives everything about a subcommand: run() finds it by name, the usage text is built
// from its strings, the parser gets its options and the argument count is checked against its
// limits. A new subcommand needs just a new row in commands().
struct Command {
    const char* name;
    // Also the wording of the error when too few are given: for get it reads "missing NAME...".
    const char* arguments; // for the usage line
    const char* summary;
    // Added to the parser after the common options, so a name must not repeat one of those:
    // QCommandLineParser refuses a duplicate, and run() does not look at the result of adding
    // them.
    QList<QCommandLineOption> options;
    int min_args;
    int max_args; // -1: any number
    int (*run)(Context&);
};

// An empty `value` makes a plain flag such as --yes; a name such as DEVICE makes the option demand
// a value, and option_lines() prints that name in angle brackets.
QCommandLineOption opt(const QString& name, const QString& text, const QString& value = {})
{
    return QCommandLineOption(name, text, value);
}

// No option carries a parser default, so isSet() tells an option left out from one given. A
// default in the wording is only text for the reader and has to be kept in step by hand.
QList<QCommandLineOption> common_options()
{
    return {opt(QStringLiteral("port"), QStringLiteral("Serial device of the instrument."), QStringLiteral("DEVICE")),
            opt(QStringLiteral("baud"), QStringLiteral("Line rate (default 115200)."), QStringLiteral("N")),
            opt(QStringLiteral("address"),
                QStringLiteral("The instrument's own address for the requests after its identification (default: 1, as the configurator)."),
                QStringLiteral("A")),
            opt(QStringLiteral("build"), QStringLiteral("The configurator build to use: A, B or C (default: found by identification)."),
                QStringLiteral("A|B|C")),
            opt(QStringLiteral("yes"), QStringLiteral("Answer YES to the questions that warn (a bad checksum, a jumper, an existing file)."))};
}

const std::vector<Command>& commands()
{
    // Built on the first call and kept until exit, which lets run() hold a pointer to a row. Row
    // order is also the order of the command list in the usage.
    static const std::vector<Command> table = {
        {"identify", "", "Identify the instrument: family, program, release, definition file and build.", {}, 0, 0,
         run_identify},
        {"search", "",
         "Look for instruments as the configurator's search does, one line for each found.",
         {opt(QStringLiteral("ports"), QStringLiteral("Ports to try, comma-separated (default: the system's serial ports)."),
              QStringLiteral("LIST")),
          opt(QStringLiteral("bauds"), QStringLiteral("Line rates to try, comma-separated (default: --baud)."), QStringLiteral("LIST")),
          opt(QStringLiteral("addresses"),
              QStringLiteral("Report only instruments at these addresses, comma-separated (the search asks at address 1, which any address answers)."),
              QStringLiteral("LIST"))},
         0, 0, run_search},
        {"dump", "", "Read the whole parameter block and print every parameter with its value and section.",
         {opt(QStringLiteral("format"), QStringLiteral("text (default), json or csv."), QStringLiteral("FORMAT"))}, 0, 0,
         run_dump},
        {"get", "NAME...", "Print parameters by name.", {}, 1, -1, run_get},
        {"set", "NAME=VALUE...",
         "Write parameters by name; each value is checked as the configurator's pages check it and written only when it differs.",
         {opt(QStringLiteral("store"), QStringLiteral("Then have the instrument store its setup; done only when it acknowledges."))},
         1, -1, run_set},
        {"backup", "FILE", "Read the setup afresh and save it in a settings backup file.", {}, 1, 1, run_backup},
        {"restore", "FILE", "Write a settings backup file onto the instrument and store it.",
         {opt(QStringLiteral("dry-run"), QStringLiteral("Write nothing: print each parameter that would change, old and new value."))},
         1, 1, run_restore},
        {"diff", "FILE [FILE2]",
         "The parameters that differ between a backup file and the instrument, or between two files (no instrument).", {}, 1, 2,
         run_diff},
        {"monitor", "", "Print the live data of every poll: time, net weight, status bits, inputs and outputs.",
         {opt(QStringLiteral("interval"), QStringLiteral("At least this many milliseconds between lines (default: every poll)."),
              QStringLiteral("MS")),
          opt(QStringLiteral("count"), QStringLiteral("End after this many lines (default: until Ctrl+C or SIGTERM)."),
              QStringLiteral("N")),
          opt(QStringLiteral("csv"), QStringLiteral("Comma-separated lines with a header."))},
         0, 0, run_monitor},
        {"check-def", "FILE...", "Check definition files as the configurator loads them; every problem with its line.", {}, 1, -1,
         run_check_def},
    };
    return table;
}

QString version_text()
{
    // The version marked in the executable itself wins; the compiled-in string is used when none
    // is read. Finding the path needs a QCoreApplication to exist already.
    const auto marked = read_file_version(QCoreApplication::applicationFilePath());
    return kProgram + u' ' + (marked ? format_version(marked, 4) : QStringLiteral(QV_VERSION_STRING));
}

QString option_lines(const QList<QCommandLineOption>& options)
{
    QString text;
    for (const QCommandLineOption& o : options) {
        QString left = QStringLiteral("  --") + o.names().first();
        if (!o.valueName().isEmpty())
            left += QStringLiteral(" <") + o.valueName() + u'>';
        // Padding never cuts: "  --port <DEVICE>" is 17 characters and gets 11 blanks, while a
        // left part over 28 would push its description to the right.
        text += left.leftJustified(28) + u' ' + o.description() + u'\n';
    }
    return text;
}

QString program_usage()
{
    QString text = QStringLiteral("Usage: %1 COMMAND [options] [arguments]\n"
                                  "The instrument from a terminal and from scripts, over the configurator's own core.\n\n"
                                  "Commands:\n")
                       .arg(kProgram);
    // Two blanks and a name of up to 12 letters fit the 14 columns; a longer name would break the
    // alignment of its summary.
    for (const Command& c : commands())
        text += (QStringLiteral("  ") + QLatin1String(c.name)).leftJustified(14) + u' ' + QLatin1String(c.summary) + u'\n';
    // The exit statuses are spelled out as text, so a change to the constants the commands return
    // has to be repeated here.
    text += QStringLiteral("\nOptions of every command:\n") + option_lines(common_options()) +
            QStringLiteral("  --help                       This text; with a command, that command's.\n"
                           "  --version                    The program's version.\n\n"
                           "Exit status: 0 done, 1 the instrument refused or did not answer, 2 usage,\n"
                           "3 no instrument on the port, 130 ended by a signal before it was done.\n"
                           "See quantivera-cli(1).\n");
    return text;
}

QString command_usage(const Command& c)
{
    // The third part brings its own leading blank, so identify ends at "[options]" and get goes on
    // with " NAME...". Passing all parts to one arg() call fills them in a single pass, so a
    // percent sign in a summary is not taken for a placeholder.
    QString text = QStringLiteral("Usage: %1 %2 [options]%3\n%4\n")
                       .arg(kProgram, QLatin1String(c.name),
                            *c.arguments ? QStringLiteral(" ") + QLatin1String(c.arguments) : QString(),
                            QLatin1String(c.summary));
    if (!c.options.isEmpty())
        text += QStringLiteral("\nOptions:\n") + option_lines(c.options);
    text += QStringLiteral("\nOptions of every command:\n") + option_lines(common_options());
    return text;
}

// Prints and returns the status without ending the program, so the caller has to return it.
// `usage` must end with its own newline, as both usage builders make it do.
int usage_error(const QString& why, const QString& usage)
{
    err_raw(kProgram + QStringLiteral(": ") + why + u'\n' + usage);
    return kUsage;
}

// Three outcomes: option absent gives nullopt; a readable number is returned; unreadable or
// overflowing text such as "12x" gives 0 and sets `bad`. Callers must test `bad` before trusting
// the number. It is never cleared here, so it must start out false.
std::optional<int> number_option(const QCommandLineParser& p, const QString& name, bool* bad)
{
    if (!p.isSet(name))
        return std::nullopt;
    bool ok = false;
    const int n = p.value(name).trimmed().toInt(&ok);
    if (!ok)
        *bad = true;
    return n;
}

// The options every command shares, checked.
std::optional<QString> read_line_options(const QCommandLineParser& p, LineOptions& line)
{
    // A returned text is the complaint and nullopt means success. The port is not checked here:
    // without --port it becomes an empty string. After a complaint `line` may be partly filled.
    line.port = p.value(QStringLiteral("port"));
    bool bad = false;
    if (const auto baud = number_option(p, QStringLiteral("baud"), &bad)) {
        if (bad || !is_line_rate(*baud)) {
            QStringList rates;
            for (const int r : kLineRates)
                rates << QString::number(r);
            return QStringLiteral("--baud must be one of ") + rates.join(QStringLiteral(", "));
        }
        line.baud = *baud;
    }
    // `bad` is still false here, since an unreadable --baud has already returned.
    if (const auto a = number_option(p, QStringLiteral("address"), &bad)) {
        if (bad || *a < 1 || *a > 247)
            return QStringLiteral("--address takes 1 to 247");
        line.address = *a;
    }
    if (p.isSet(QStringLiteral("build"))) {
        // Case and surrounding blanks do not matter, so "b" selects B. Without the option
        // `line.build` is left as it was, which keeps the choice to the identification.
        const QString b = p.value(QStringLiteral("build")).trimmed().toUpper();
        if (b == QLatin1String("A"))
            line.build = Build::A;
        else if (b == QLatin1String("B"))
            line.build = Build::B;
        else if (b == QLatin1String("C"))
            line.build = Build::C;
        else
            return QStringLiteral("--build takes A, B or C");
    }
    return std::nullopt;
}

} // namespace

int run(const QStringList& arguments)
{
    // Drops the program name. An empty list also ends up empty here and returns below, before
    // arguments.first() is used.
    const QStringList args = arguments.mid(1);
    if (args.isEmpty())
        return usage_error(QStringLiteral("a command is needed."), program_usage());
    const QString first = args.first();
    // Answered before the command lookup, so no command is needed. Words after it are ignored:
    // "help get" prints the general usage.
    if (first == QLatin1String("--help") || first == QLatin1String("-h") || first == QLatin1String("help")) {
        out_raw(program_usage());
        return kDone;
    }
    if (first == QLatin1String("--version") || first == QLatin1String("-v")) {
        out_line(version_text());
        return kDone;
    }
    // The command has to be the very first word and match in case; "--port X get" is refused as
    // unknown command '--port'.
    const Command* command = nullptr;
    for (const Command& c : commands())
        if (first == QLatin1String(c.name))
            command = &c;
    if (!command)
        return usage_error(QStringLiteral("unknown command '%1'.").arg(first), program_usage());

    QCommandLineParser parser;
    // Makes "-port" mean the same as "--port" instead of a run of one-letter options.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    const QCommandLineOption help({QStringLiteral("h"), QStringLiteral("help")}, QStringLiteral("This text."));
    const QCommandLineOption version({QStringLiteral("v"), QStringLiteral("version")}, QStringLiteral("The version."));
    parser.addOption(help);
    parser.addOption(version);
    parser.addOptions(common_options());
    parser.addOptions(command->options);
    const QString usage = command_usage(*command);
    // parse() skips the first entry as the program name, so that is put back in front of what
    // follows the command: "prog get X --baud 9600" is parsed as "prog X --baud 9600", and the
    // command never counts as an argument. Unlike process(), it leaves reporting errors and the
    // exit status to this function.
    if (!parser.parse(QStringList {arguments.first()} + args.mid(1)))
        return usage_error(parser.errorText(), usage);
    // Tested before the argument count, so "get --help" works without a NAME. An unknown option
    // beside it has already been refused.
    if (parser.isSet(help)) {
        out_raw(usage);
        return kDone;
    }
    if (parser.isSet(version)) {
        out_line(version_text());
        return kDone;
    }
    const QStringList positional = parser.positionalArguments();
    // A negative max_args lifts the upper limit. With diff, 1 and 2 files pass, none gives
    // "missing FILE [FILE2]." and three name the last one as unexpected.
    if (positional.size() < command->min_args || (command->max_args >= 0 && positional.size() > command->max_args))
        return usage_error(positional.size() < command->min_args ? QStringLiteral("missing %1.").arg(QLatin1String(command->arguments))
                                                                 : QStringLiteral("unexpected argument '%1'.").arg(positional.last()),
                           usage);
    Context context {parser, positional, {}, {}};
    if (const auto why = read_line_options(parser, context.line))
        return usage_error(*why, usage);
    context.answers.yes = parser.isSet(QStringLiteral("yes"));
    // Reached only with a valid command line, so usage errors and help return without the signal
    // watch being set up.
    watch_termination();
    return command->run(context);
}

} // namespace qv::cli
