/*
 * Encodes lines and raw text as UTF-8 and passes them to one writer that flushes after each write.
 * A failed write or flush on stdout sets a flag that callers read through output_closed() and that
 * nothing here clears; failures on stderr go unrecorded.
 */
#include "console.h"

#include <QCoreApplication>

#include <cstdio>
#include <unistd.h>

namespace qv::cli {

namespace {
bool g_output_closed = false;

// Texts hold no NUL: a line is written as one string.
void write_all(std::FILE* f, const QByteArray& bytes)
{
    // fprintf returns the count of bytes written, so comparing it with the array's size also
    // catches a failed write.
    const bool written = std::fprintf(f, "%s", bytes.constData()) == int(bytes.size());
    if ((!written || std::fflush(f) != 0) && f == stdout)
        g_output_closed = true;
}
} // namespace

bool output_closed()
{
    return g_output_closed;
}

void out_line(const QString& line)
{
    write_all(stdout, (line + u'\n').toUtf8());
}

void out_lines(const QStringList& lines)
{
    if (lines.isEmpty())
        return;
    write_all(stdout, (lines.join(u'\n') + u'\n').toUtf8());
}

void err_line(const QString& line)
{
    write_all(stderr, (line + u'\n').toUtf8());
}

void out_raw(const QString& text)
{
    write_all(stdout, text.toUtf8());
}

void err_raw(const QString& text)
{
    write_all(stderr, text.toUtf8());
}

bool stderr_is_terminal()
{
    return ::isatty(STDERR_FILENO) == 1;
}

QString tr(const char* text)
{
    return QCoreApplication::translate("qv", text);
}

} // namespace qv::cli
