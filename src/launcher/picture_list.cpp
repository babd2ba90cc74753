/*
 * Cuts a picture list into one line per tile and takes labels out of text; nothing is kept between
 * calls.
 */
#include "launcher/picture_list.h"

namespace qv {

std::array<QString, kTileCount> read_picture_list(QByteArrayView bytes)
{
    std::array<QString, kTileCount> lines;
    qsizetype start = 0;
    for (int i = 0; i < kTileCount && start < bytes.size(); ++i) {
        qsizetype end = start;
        while (end < bytes.size() && bytes[end] != '\n')
            ++end;
        qsizetype stop = end;
        // An empty line at offset 0 has no byte before it, so the length is tested before
        // bytes[stop - 1] is read.
        if (stop > start && bytes[stop - 1] == '\r')
            --stop;
        lines[std::size_t(i)] = QString::fromUtf8(bytes.sliced(start, stop - start));
        start = end + 1;
    }
    return lines;
}

QString tile_name(const QString& line)
{
    const qsizetype dot = line.indexOf(u'.');
    return dot < 0 ? QString() : line.left(dot);
}

QString last_three(const QString& text)
{
    return text.right(3);
}

} // namespace qv
