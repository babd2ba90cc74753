/*
 * Cuts a guide's Markdown down to one build by walking its HTML comments from left to right. Text
 * between comments is copied while the passage in force is for the build. Each comment is then
 * dropped, and if it is a marker it switches the copying on or off. Passages do not nest, so one
 * flag and the opening line's number are all the state.
 */
#include "manual_source.h"

#include <QRegularExpression>
#include <QStringList>

namespace qv::manual {

namespace {

int line_of(const QString& text, qsizetype at)
{
    return int(text.left(at).count(u'\n')) + 1;
}

bool blank(QStringView s)
{
    return s.trimmed().isEmpty();
}

} // namespace

// `error` must point to a string, since each failure writes through it.
std::optional<QString> for_build(const QString& source, const QString& build, QString* error)
{
    static const QRegularExpression marker(
        QStringLiteral(R"(^<!--\s*(?:if\s+([A-Za-z0-9 ]+?)|(endif))\s*-->$)"));
    QString out;
    bool keep = true;
    int opened_at = 0; // line of the open marker, 0 outside a passage
    qsizetype pos = 0;
    while (pos < source.size()) {
        const qsizetype start = source.indexOf(QLatin1String("<!--"), pos);
        if (start < 0) {
            if (keep)
                out += QStringView(source).mid(pos);
            break;
        }
        // The search starts past the four opening characters, so their dashes cannot serve as part
        // of the closing mark.
        const qsizetype close = source.indexOf(QLatin1String("-->"), start + 4);
        if (close < 0) {
            *error = QStringLiteral("line %1: a comment never closed").arg(line_of(source, start));
            return std::nullopt;
        }
        const qsizetype end = close + 3;
        if (keep)
            out += QStringView(source).mid(pos, start - pos);
        // Alone on its line: the line goes with it, so no blank line is left.
        const qsizetype line_start = source.lastIndexOf(u'\n', start - 1) + 1;
        qsizetype line_end = source.indexOf(u'\n', end);
        if (line_end < 0)
            line_end = source.size();
        // With an earlier comment on the same line, `pos` is already past the line's start, so
        // this one does not count as alone and the text between them stays.
        const bool alone = line_start >= pos && blank(QStringView(source).mid(line_start, start - line_start)) &&
                           blank(QStringView(source).mid(end, line_end - end));
        // The indentation before the comment was copied just above and is taken back here.
        if (alone && keep)
            out.chop(start - line_start);
        pos = alone ? std::min(line_end + 1, source.size()) : end;

        const auto m = marker.match(source.mid(start, end - start));
        if (!m.hasMatch())
            continue; // a note for the source's readers
        const int line = line_of(source, start);
        if (!m.captured(2).isEmpty()) {
            if (!opened_at) {
                *error = QStringLiteral("line %1: an endif without its if").arg(line);
                return std::nullopt;
            }
            opened_at = 0;
            keep = true;
            continue;
        }
        if (opened_at) {
            *error = QStringLiteral("line %1: a passage inside the one opened on line %2").arg(line).arg(opened_at);
            return std::nullopt;
        }
        if (build.isEmpty()) {
            *error = QStringLiteral("line %1: a passage for some builds, and no build named").arg(line);
            return std::nullopt;
        }
        opened_at = line;
        // Whole names are compared, in either case: `if Krv Rbq` keeps the passage for "krv" but
        // not for "Kr".
        keep = m.captured(1).split(u' ', Qt::SkipEmptyParts).contains(build, Qt::CaseInsensitive);
    }
    if (opened_at) {
        *error = QStringLiteral("line %1: the passage is never closed").arg(opened_at);
        return std::nullopt;
    }
    return out;
}

} // namespace qv::manual
