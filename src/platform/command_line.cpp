/*
 * Parses a program's options and answers help, version and mistakes itself, leaving the outcome in
 * the caller's CommandLine. The usage text is built before parsing, because both the help answer
 * and the error message print it. A quick scan of the raw arguments can run first, before any
 * application object exists, to decide which kind of application to create.
 */
#include "platform/command_line.h"

#include "platform/version_marker.h"
#include "qv_version.h"

#include <QCoreApplication>
#include <QFileInfo>

#include <cstdio>
#include <cstring>

namespace qv {

namespace {

// The file path is known only once an application object exists. Without one, or when the file
// holds no marker, the version compiled in is used.
QString own_version()
{
    const auto marked = QCoreApplication::instance()
        ? read_file_version(QCoreApplication::applicationFilePath())
        : std::nullopt;
    return marked ? format_version(marked, 4) : QStringLiteral(QV_VERSION_STRING);
}

// QCommandLineParser's own help names the program from the application's
// file; ours names it from argv[0], which tests give without an application.
QString usage(const QString& program, const QString& description,
              const QList<QCommandLineOption>& options)
{
    QString text = QStringLiteral("Usage: ") + QFileInfo(program).fileName() + QStringLiteral(" [options]\n");
    if (!description.isEmpty())
        text += description + u'\n';
    text += QStringLiteral("\nOptions:\n");
    QList<QCommandLineOption> all = options;
    // Each prepend goes to the front, so adding version first and help second lists help above
    // version, and both above the program's own options.
    all.prepend(QCommandLineOption({QStringLiteral("v"), QStringLiteral("version")},
                                   QStringLiteral("Displays version information.")));
    all.prepend(QCommandLineOption({QStringLiteral("h"), QStringLiteral("help")},
                                   QStringLiteral("Displays help on commandline options.")));
    for (const QCommandLineOption& o : all) {
        QStringList names;
        for (const QString& n : o.names())
            names << (n.size() == 1 ? QStringLiteral("-") : QStringLiteral("--")) + n;
        QString left = QStringLiteral("  ") + names.join(QStringLiteral(", "));
        if (!o.valueName().isEmpty())
            left += QStringLiteral(" <") + o.valueName() + u'>';
        // Padding never cuts: a left column longer than 30 characters pushes its description to
        // the right instead.
        text += left.leftJustified(30) + u' ' + o.description() + u'\n';
    }
    return text;
}

} // namespace

bool asks_for_text_only(int argc, char** argv)
{
    // Starts at 1 to skip the program's name. Whole words are compared, so a version flag joined
    // to other letters does not count.
    for (int i = 1; i < argc; ++i)
        for (const char* word : {"-h", "--help", "-?", "-v", "--version"})
            if (std::strcmp(argv[i], word) == 0)
                return true;
    return false;
}

void parse_command_line(CommandLine& line, const QString& name, const QString& description,
                        const QList<QCommandLineOption>& options)
{
    parse_command_line(line, QCoreApplication::arguments(), name, description, options);
}

void parse_command_line(CommandLine& line, const QStringList& arguments, const QString& name,
                        const QString& description, const QList<QCommandLineOption>& options)
{
    QCommandLineParser& p = line.parser;
    p.setApplicationDescription(description);
    const QCommandLineOption help = p.addHelpOption();
    const QCommandLineOption version = p.addVersionOption();
    p.addOptions(options);
    const QString program = arguments.isEmpty() ? name : arguments.first();
    const QString text = usage(program, description, options);
    // parse() only reports a failure, where process() would end the program by itself. No program
    // takes positional arguments, so one left over is an error as well; the parser has no error
    // text for that case, which is how the message below is chosen.
    if (!p.parse(arguments.isEmpty() ? QStringList {name} : arguments) || !p.positionalArguments().isEmpty()) {
        const QString why = p.errorText().isEmpty()
            ? QStringLiteral("Unexpected argument '%1'.").arg(p.positionalArguments().value(0))
            : p.errorText();
        std::fprintf(stderr, "%s: %s\n\n%s", qPrintable(QFileInfo(program).fileName()), qPrintable(why),
                     qPrintable(text));
        line.exit_code = 2;
        return;
    }
    // Help wins when both are given. With neither, exit_code stays empty and the program goes on.
    if (p.isSet(help)) {
        std::fputs(qPrintable(text), stdout);
        line.exit_code = 0;
    } else if (p.isSet(version)) {
        std::printf("%s %s\n", qPrintable(name), qPrintable(own_version()));
        line.exit_code = 0;
    }
    std::fflush(stdout);
}

} // namespace qv
