#pragma once
// The command line every program of the suite shares: --help and --version
// print and end with 0; a wrong option prints the usage on stderr and ends
// with 2, as command-line tools do.

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QList>
#include <QStringList>

#include <optional>

namespace qv {

// True when the arguments ask only for text (help, version): the caller
// can then answer without a display, from a QCoreApplication.
bool asks_for_text_only(int argc, char** argv);

struct CommandLine {
    QCommandLineParser parser;
    // The exit code when the program must end now (help, version, a wrong
    // command line); empty to go on and read the options from `parser`.
    std::optional<int> exit_code;
};

// Parses the running application's arguments. `name` heads the version
// line; the version is the marker in the program's own file.
void parse_command_line(CommandLine& line, const QString& name, const QString& description,
                        const QList<QCommandLineOption>& options);

// The same over given arguments (first one the program), for tests.
void parse_command_line(CommandLine& line, const QStringList& arguments, const QString& name,
                        const QString& description, const QList<QCommandLineOption>& options);

} // namespace qv
