#pragma once
// "img/list.dat": one picture file name per tile, line i for tile i.

#include <QByteArrayView>
#include <QString>

#include <array>

namespace qv {

inline constexpr int kTileCount = 6;

// The six lines; missing ones are empty. Line ends may be "\r\n" or "\n".
std::array<QString, kTileCount> read_picture_list(QByteArrayView bytes);

// The tile's name: the line up to its first "."; empty without one.
QString tile_name(const QString& line);

// Tile 6's version label: the last three characters of the four-part version.
QString last_three(const QString& text);

} // namespace qv
