/*
 * Turns a language file into a list of control texts and a table of translated messages. After the
 * signature check, each line is split at its first unescaped "=" while still raw, and only then
 * unescaped, so a message may itself contain "=". Lines before the section mark are read as
 * control keys, those after it as message pairs. A bad line is counted and does not stop the
 * reading.
 */
#include "model/language_file.h"

#include <QStringList>

namespace qv {

namespace {

// The position of the first "=" not escaped by a backslash, or -1.
qsizetype separator(QStringView line)
{
    // For a\=b=c the result is 4: the "=" at position 2 is stepped over together with its
    // backslash.
    for (qsizetype i = 0; i < line.size(); ++i) {
        if (line[i] == u'\\') {
            ++i; // the escaped character is text
            continue;
        }
        if (line[i] == u'=')
            return i;
    }
    return -1;
}

std::optional<ControlText> parse_control_line(QStringView key, const QString& text)
{
    // Two parts set a text of the window itself, as in "Main.Caption"; three name a control under
    // it, as in "Main.List.Items[3]". Since dots separate the parts, a name containing one cannot
    // be addressed.
    const QStringList parts = key.toString().split(u'.');
    if (parts.size() != 2 && parts.size() != 3)
        return std::nullopt;
    for (const QString& p : parts)
        if (p.isEmpty())
            return std::nullopt;
    const auto property = parse_text_property(parts.last());
    if (!property)
        return std::nullopt;
    ControlText c;
    c.form = parts.first();
    if (parts.size() == 3)
        c.control = parts[1];
    c.property = property->first;
    c.index = property->second;
    c.text = text;
    return c;
}

} // namespace

// Plain names match whole and carry index -1; the indexed ones carry the number between the
// brackets, so "Tabs[2]" gives Tab and 2.
std::optional<std::pair<TextProperty, int>> parse_text_property(const QString& name)
{
    static const std::pair<const char*, TextProperty> plain[] = {
        {"Caption", TextProperty::Caption}, {"Text", TextProperty::Text},
        {"Hint", TextProperty::Hint},       {"Title", TextProperty::Title}};
    for (const auto& [n, p] : plain)
        if (name == QLatin1String(n))
            return std::pair{p, -1};
    static const std::pair<const char*, TextProperty> indexed[] = {
        {"Items[", TextProperty::Item}, {"Tabs[", TextProperty::Tab}, {"Columns[", TextProperty::Column}};
    for (const auto& [n, p] : indexed) {
        const QLatin1String prefix(n);
        if (!name.startsWith(prefix) || !name.endsWith(u']'))
            continue;
        const QStringView digits = QStringView(name).mid(prefix.size(), name.size() - prefix.size() - 1);
        // Four digits at most keep the index within 0 to 9999, so toInt() cannot overflow.
        if (digits.isEmpty() || digits.size() > 4)
            return std::nullopt;
        // isDigit() also accepts the digits of other scripts; the second test leaves only ASCII
        // ones.
        for (QChar ch : digits)
            if (!ch.isDigit() || ch.unicode() > '9')
                return std::nullopt;
        return std::pair{p, digits.toInt()};
    }
    return std::nullopt;
}

QString unescape_language_text(QStringView text)
{
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar ch = text[i];
        // Both characters of an escape are consumed together, so \\n gives a backslash and an "n",
        // not a line break. A lone backslash at the end is kept.
        if (ch == u'\\' && i + 1 < text.size()) {
            const QChar next = text[i + 1];
            if (next == u'n') {
                out += u'\n';
                ++i;
                continue;
            }
            if (next == u'=' || next == u'\\') {
                out += next;
                ++i;
                continue;
            }
        }
        out += ch;
    }
    return out;
}

QString escape_language_text(const QString& text)
{
    QString out;
    out.reserve(text.size());
    for (QChar ch : text) {
        // The backslash needs escaping too, or a text holding a backslash followed by "n" would
        // come back as a line break.
        if (ch == u'\\')
            out += QStringLiteral("\\\\");
        else if (ch == u'\n')
            out += QStringLiteral("\\n");
        else if (ch == u'=')
            out += QStringLiteral("\\=");
        else
            out += ch;
    }
    return out;
}

std::optional<LanguageFile> parse_language_file(const QByteArray& bytes)
{
    QByteArray data = bytes;
    // A UTF-8 byte order mark would otherwise stay on the first line and make the signature
    // comparison fail.
    if (data.startsWith("\xEF\xBB\xBF"))
        data.remove(0, 3);
    QStringList lines = QString::fromUtf8(data).split(u'\n');
    // A CR before the LF is the line end of a file saved on another system.
    for (QString& l : lines)
        if (l.endsWith(u'\r'))
            l.chop(1);
    // An empty file gives one empty line and is refused by the comparison.
    if (lines.isEmpty() || lines.first() != QLatin1String(kLanguageSignature))
        return std::nullopt;

    LanguageFile file;
    bool resources = false;
    auto skip = [&file](int line) {
        if (file.skipped++ == 0)
            file.first_skipped = line;
    };
    for (qsizetype n = 1; n < lines.size(); ++n) {
        const QString& line = lines[n];
        const int number = int(n + 1);
        if (line.isEmpty() || line.startsWith(u';'))
            continue;
        // No later line switches back: the rest of the file is read as messages.
        if (line == QLatin1String("[RESOURCESTRINGS]")) {
            resources = true;
            continue;
        }
        const qsizetype eq = separator(line);
        if (eq <= 0 || eq == line.size() - 1) {
            // No "=", no key, or no text: a missing text keeps the English one.
            skip(number);
            continue;
        }
        const QString text = unescape_language_text(QStringView(line).mid(eq + 1));
        if (resources) {
            // The key is unescaped as well, to match the English text as the program holds it. A
            // repeated key keeps its last translation, while repeated control lines are all kept
            // in file order.
            file.resources.insert(unescape_language_text(QStringView(line).left(eq)), text);
            continue;
        }
        auto c = parse_control_line(QStringView(line).left(eq), text);
        if (!c) {
            skip(number);
            continue;
        }
        c->line = number;
        file.controls.append(*c);
    }
    return file;
}

} // namespace qv
