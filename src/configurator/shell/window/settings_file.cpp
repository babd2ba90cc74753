/*
 * Keeps the settings and the branding as plain text in which a value is known only by its line
 * position, and converts colours between QColor and integers. Reading and writing the settings
 * both walk the same field table, so the two directions agree on the order. Failures come back as
 * an empty optional, false or default branding, without a log line.
 */
#include "shell/window/settings_file.h"

#include "platform/program_folder.h"

#include <QFile>
#include <QSaveFile>

namespace qv {

namespace {

// The fields in file order.
std::array<QString Impostazioni::*, kSettingsLines> fields()
{
    // This order is the file format: moving an entry would load existing files into the wrong
    // fields.
    return {&Impostazioni::porta,       &Impostazioni::velocita,    &Impostazioni::lingua,
            &Impostazioni::f_top,       &Impostazioni::f_left,      &Impostazioni::f_style,
            &Impostazioni::address,     &Impostazioni::directory,   &Impostazioni::firmwaredir,
            &Impostazioni::logfilename, &Impostazioni::formcolor,   &Impostazioni::loginterval,
            &Impostazioni::logmode,     &Impostazioni::lognum,      &Impostazioni::logactive};
}

QList<QByteArray> read_lines(const QString& path, bool* ok)
{
    QFile f(path);
    *ok = f.open(QIODevice::ReadOnly);
    if (!*ok)
        return {};
    // Text ending in a line feed yields one extra empty element, which callers have to allow for.
    // The carriage return is cut off below, so both line endings are accepted.
    QList<QByteArray> lines = f.readAll().split('\n');
    for (QByteArray& l : lines)
        if (l.endsWith('\r'))
            l.chop(1);
    return lines;
}

} // namespace

QString settings_path()
{
    return data_folder() + QStringLiteral("QSetup.dat");
}

std::optional<Impostazioni> read_settings(const QString& path)
{
    if (!QFile::exists(path))
        return std::nullopt;
    bool ok = false;
    const QList<QByteArray> lines = read_lines(path, &ok);
    if (!ok)
        return std::nullopt;
    Impostazioni s;
    const auto f = fields();
    for (int i = 0; i < kSettingsLines; ++i)
        s.*f[i] = i < lines.size() ? QString::fromLatin1(lines[i]) : QString();
    // Fifteen terminated lines split into sixteen elements, the last one empty, so a file without
    // a report folder gives an empty reportdir. This line is UTF-8, unlike the Latin-1 lines
    // before it.
    if (lines.size() > kSettingsLines)
        s.reportdir = QString::fromUtf8(lines[kSettingsLines]);
    return s;
}

bool write_settings(const QString& path, const Impostazioni& fdati)
{
    QByteArray text;
    for (auto field : fields()) {
        text += (fdati.*field).toLatin1();
        text += "\r\n";
    }
    // Older programs read the fixed lines only; the report folder follows them.
    if (!fdati.reportdir.isEmpty())
        text += fdati.reportdir.toUtf8() + "\r\n";
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        return false;
    // The result needs no test here: QSaveFile remembers a failed write, and commit() then returns
    // false and keeps the old file.
    f.write(text);
    return f.commit();
}

void clamp_position(Impostazioni& fdati)
{
    for (QString* v : {&fdati.f_left, &fdati.f_top}) {
        bool ok = false;
        const int n = v->trimmed().toInt(&ok);
        // "-8" becomes "0", while an empty or non-numeric text fails the conversion and is kept.
        if (ok && n < 0)
            *v = QStringLiteral("0");
    }
}

Branding read_branding(Build build)
{
    Branding b;
    if (!profile(build).reads_branding)
        return b;
    bool ok = false;
    const QList<QByteArray> lines = read_lines(program_folder() + QStringLiteral("img/std.cfg"), &ok);
    if (!ok)
        return b;
    // A missing line and one that is not a number both give none, so a caller can tell them from a
    // real 0.
    auto number = [&](int i) -> std::optional<int> {
        if (i >= lines.size())
            return std::nullopt;
        bool good = false;
        const int v = lines[i].trimmed().toInt(&good);
        return good ? std::optional<int>(v) : std::nullopt;
    };
    // A blank first line keeps the default product name.
    if (!lines.isEmpty() && !lines[0].trimmed().isEmpty())
        b.product_name = QString::fromLatin1(lines[0].trimmed());
    b.caption_from = number(1);
    b.caption_to = number(2);
    b.shape_colour = number(3);
    if (lines.size() > 4 && !lines[4].trimmed().isEmpty())
        b.formcolor = QString::fromLatin1(lines[4].trimmed());
    return b;
}

QColor from_colour_value(qint64 value)
{
    // Red sits in the lowest byte: 15389113 is 0xEAD1B9, which gives red 185, green 209 and blue
    // 234.
    return QColor(int(value & 0xFF), int((value >> 8) & 0xFF), int((value >> 16) & 0xFF));
}

qint64 to_colour_value(const QColor& c)
{
    return qint64(c.red()) | (qint64(c.green()) << 8) | (qint64(c.blue()) << 16);
}

std::optional<QColor> colour_from_text(const QString& text)
{
    bool ok = false;
    const qint64 v = text.trimmed().toLongLong(&ok);
    // Anything above 24 bits is refused rather than masked, so 16777216 gives none instead of
    // black.
    if (!ok || v < 0 || v > 0xFFFFFF)
        return std::nullopt;
    return from_colour_value(v);
}

} // namespace qv
