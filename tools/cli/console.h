#pragma once
// Where the program's text goes: results alone on stdout, everything else
// (messages, progress) on stderr. A line is written whole and flushed, so a
// program ended by a signal never leaves half a result behind.

#include <QString>
#include <QStringList>

namespace qv::cli {

// How the program ends (the man page lists them).
enum Exit {
    kDone = 0,
    kRefused = 1,      // the instrument refused or did not answer, or a value or file was refused
    kUsage = 2,
    kNoInstrument = 3, // no instrument answered on the port, or the port could not be had
    kInterrupted = 130, // SIGINT or SIGTERM ended a command before it was done
};

void out_line(const QString& line);
// Several lines in one write: a listing appears whole or not at all.
void out_lines(const QStringList& lines);
void err_line(const QString& line);
// Text already ending as it should (usage texts; progress bars redraw one line).
void out_raw(const QString& text);
void err_raw(const QString& text);
bool stderr_is_terminal();
// stdout's reader went away (a pipe into `head`): nothing more can be shown.
bool output_closed();

// The system's own message texts, in the language in force.
QString tr(const char* text);

} // namespace qv::cli
