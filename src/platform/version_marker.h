#pragma once
// A program's version, readable from its file without running it. Every
// program of the suite carries one marked string: the bytes of kMarkerTag
// followed by "major.minor.release.build" and a NUL (see
// cmake/version_marker.cpp.in). The reader scans the file for it; a file
// without a well-formed marker has no version.

#include "platform/version_tag.h"

#include <QByteArrayView>
#include <QString>

#include <array>
#include <cstdint>
#include <optional>

namespace qv {

using FileVersion = std::array<int, 4>; // major, minor, release, build

// Files larger than this are not programs of ours: no version, nothing read.
inline constexpr qint64 kMaxProgramFileSize = 512LL * 1024 * 1024;

// The first well-formed marker in `bytes`. Tags that are not followed by
// four numbers (at most five digits each) and a NUL are skipped.
std::optional<FileVersion> find_version_marker(QByteArrayView bytes);

// The marker of the file at `path`; none for a missing, empty, oversized
// or foreign file.
std::optional<FileVersion> read_file_version(const QString& path);

// "1.2.3" for three parts; empty without a version.
QString format_version(const std::optional<FileVersion>& version, int parts);

} // namespace qv
