/*
 * Finds the version tag in a program's bytes and parses the numbers behind it. read_file_version
 * maps the file and passes its bytes to find_version_marker, which tries parse_numbers at each tag
 * hit until one succeeds. format_version turns the result into text.
 */
#include "platform/version_marker.h"

#include <QFile>

#include <algorithm>
#include <functional>
#include <string_view>

namespace qv {

namespace {

// sizeof counts the literal's closing NUL, which is not part of the tag.
constexpr std::string_view tag() { return {kMarkerTag, sizeof(kMarkerTag) - 1}; }

// Parses "n.n.n.n\0" at `p`; every index stays below `end`.
std::optional<FileVersion> parse_numbers(const char* p, const char* end)
{
    FileVersion v {};
    for (int part = 0; part < 4; ++part) {
        int digits = 0;
        int value = 0;
        // Five digits keep `value` at 99999 or less; a sixth digit fails the separator test below.
        while (p < end && *p >= '0' && *p <= '9' && digits < 5) {
            value = value * 10 + (*p - '0');
            ++p;
            ++digits;
        }
        if (digits == 0 || p >= end)
            return std::nullopt;
        const char expected = part < 3 ? '.' : '\0';
        if (*p != expected)
            return std::nullopt;
        ++p;
        v[part] = value;
    }
    return v;
}

} // namespace

std::optional<FileVersion> find_version_marker(QByteArrayView bytes)
{
    const char* begin = bytes.data();
    const char* end = begin + bytes.size();
    if (bytes.size() < qsizetype(tag().size()))
        return std::nullopt;
    const std::boyer_moore_horspool_searcher searcher(tag().begin(), tag().end());
    for (const char* at = begin; at < end;) {
        const char* hit = std::search(at, end, searcher);
        if (hit == end)
            return std::nullopt;
        const char* numbers = hit + tag().size();
        if (auto v = parse_numbers(numbers, end))
            return v;
        at = hit + 1; // the reader's own copy of the tag, or a stray one
    }
    return std::nullopt;
}

std::optional<FileVersion> read_file_version(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return std::nullopt;
    const qint64 size = f.size();
    if (size <= 0 || size > kMaxProgramFileSize)
        return std::nullopt;
    // Mapped, not read: a configurator is tens of megabytes.
    if (const uchar* map = f.map(0, size)) {
        auto v = find_version_marker(QByteArrayView(reinterpret_cast<const char*>(map), qsizetype(size)));
        // `v` holds plain ints, so nothing points into the mapping once it is gone.
        f.unmap(const_cast<uchar*>(map));
        return v;
    }
    // Reached when the file cannot be mapped; reading it whole feeds the same search.
    return find_version_marker(f.readAll());
}

QString format_version(const std::optional<FileVersion>& version, int parts)
{
    if (!version)
        return {};
    parts = std::clamp(parts, 1, 4);
    QString text = QString::number((*version)[0]);
    for (int i = 1; i < parts; ++i)
        text += QLatin1Char('.') + QString::number((*version)[i]);
    return text;
}

} // namespace qv
