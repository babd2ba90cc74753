#pragma once
// "Tools.txt" beside the program: one tool a line, "name=program path".
// In builds that can release the serial port first, a "*" anywhere in the
// path marks the tool ("Close COM") and is no part of the path.

#include <QByteArray>
#include <QString>
#include <QVector>

#include <optional>

namespace qv {

inline constexpr int kMaxTools = 10;

// One line of the file as the editor shows it: the text before the first
// "=" and the text after it (the whole line, with an empty name, without one).
struct ToolRow {
    QString name;
    QString value;
};

// A line that makes a menu item.
struct ToolEntry {
    int line = 0;       // 0-based line of the file; it names the menu item
    QString name;
    QString program;    // without any "*"
    bool close_com = false;
};

// Every line, CR LF or LF; a last empty line (the file's final line end) is none.
QVector<ToolRow> parse_tool_rows(const QByteArray& bytes);
// The tools of the first ten lines, in file order. `close_com_mark`: the
// build knows the "*" mark; otherwise the path is taken as it stands.
QVector<ToolEntry> tool_entries(const QVector<ToolRow>& rows, bool close_com_mark);
// The file's bytes for these rows: "name=value" CR LF each.
QByteArray format_tool_rows(const QVector<ToolRow>& rows);

// Reading and writing the file whole; the error text when it failed.
// A missing file reads as nothing (std::nullopt, no error).
struct ToolFileRead {
    std::optional<QVector<ToolRow>> rows;
    QString error;
};
ToolFileRead read_tool_file(const QString& path);
// Replaces the file whole (temporary file and rename); empty on success.
QString write_tool_file(const QString& path, const QVector<ToolRow>& rows);

} // namespace qv
