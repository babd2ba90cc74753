/*
 * Turns the bytes of the tools file into rows and back, and picks out the rows that become menu
 * items. Reading runs from read_tool_file through parse_tool_rows, saving from write_tool_file
 * through format_tool_rows, while tool_entries works on rows already parsed. No state is kept
 * between calls, and a failed read or write comes back as the file object's error text.
 */
#include "model/tool_list.h"

#include <QFile>
#include <QSaveFile>

namespace qv {

QVector<ToolRow> parse_tool_rows(const QByteArray& bytes)
{
    QVector<ToolRow> rows;
    QList<QByteArray> lines = bytes.split('\n');
    // Only one trailing piece goes, so blank lines elsewhere keep their row and later rows keep
    // their line number.
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    for (QByteArray& raw : lines) {
        if (raw.endsWith('\r'))
            raw.chop(1);
        const QString line = QString::fromUtf8(raw);
        // Later signs stay in the value: "x=a=b" gives "x" and "a=b".
        const qsizetype eq = line.indexOf(u'=');
        if (eq < 0)
            rows.append({QString(), line});
        else
            rows.append({line.left(eq), line.mid(eq + 1)});
    }
    return rows;
}

QVector<ToolEntry> tool_entries(const QVector<ToolRow>& rows, bool close_com_mark)
{
    QVector<ToolEntry> tools;
    // The limit counts lines, so a nameless row uses up a place.
    for (int k = 0; k < rows.size() && k < kMaxTools; ++k) {
        const ToolRow& r = rows[k];
        // A line without "=" reads as a nameless row: no tool either way.
        if (r.name.isEmpty())
            continue;
        ToolEntry t;
        t.line = k;
        t.name = r.name;
        t.program = r.value;
        if (close_com_mark) {
            t.close_com = t.program.contains(u'*');
            t.program.remove(u'*');
        }
        tools.append(t);
    }
    return tools;
}

QByteArray format_tool_rows(const QVector<ToolRow>& rows)
{
    QByteArray out;
    for (const ToolRow& r : rows)
        out += (r.name + u'=' + r.value).toUtf8() + "\r\n";
    return out;
}

ToolFileRead read_tool_file(const QString& path)
{
    QFile f(path);
    if (!f.exists())
        return {};
    if (!f.open(QIODevice::ReadOnly))
        return {std::nullopt, f.errorString()};
    const QByteArray bytes = f.readAll();
    if (f.error() != QFileDevice::NoError)
        return {std::nullopt, f.errorString()};
    return {parse_tool_rows(bytes), {}};
}

QString write_tool_file(const QString& path, const QVector<ToolRow>& rows)
{
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        return f.errorString();
    const QByteArray bytes = format_tool_rows(rows);
    // Returning before a successful commit leaves the existing file untouched.
    if (f.write(bytes) != bytes.size() || !f.commit())
        return f.errorString();
    return {};
}

} // namespace qv
