#pragma once
// The language files beside the program ("<name>.lng"): a signature line,
// then `Form.Control.Property=Text` lines for the texts of windows, then a
// "[RESOURCESTRINGS]" section of `English=Text` lines for the messages.
// Reading a file never touches a window; the shell applies what was read.
// The format is described in docs/languages.md.

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QVector>

#include <optional>

namespace qv {

inline constexpr char kLanguageSignature[] = "; Quantivera language file";

// Which text of a control a line sets. Nothing else (geometry, visibility,
// state, a list's values) can be named.
enum class TextProperty { Caption, Text, Hint, Title, Item, Tab, Column };

struct ControlText {
    QString form;    // objectName of the window
    QString control; // objectName of a control under it; empty: the window itself
    TextProperty property = TextProperty::Caption;
    int index = -1;  // Items[i], Tabs[i], Columns[i]
    QString text;
    int line = 0;    // 1-based, for the log
};

struct LanguageFile {
    QVector<ControlText> controls;
    QHash<QString, QString> resources; // English -> translation
    int skipped = 0;        // lines that named nothing this loader knows
    int first_skipped = 0;  // the first of them (1-based), 0 when none
};

// Parses a whole file. Empty when the signature line is missing: the file
// is refused. Bad lines are counted and skipped; nothing is trimmed.
std::optional<LanguageFile> parse_language_file(const QByteArray& bytes);

// "Items[3]" and the like; the property alone for the plain ones.
std::optional<std::pair<TextProperty, int>> parse_text_property(const QString& name);

// Undoes "\n", "\=" and "\\"; any other backslash stays as it is.
QString unescape_language_text(QStringView text);
// The inverse, for writing a file.
QString escape_language_text(const QString& text);

} // namespace qv
