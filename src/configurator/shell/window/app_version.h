#pragma once
// The program's own version, read from the marker in its own file as the
// Launcher reads it (platform/version_marker.h). Tests swap the source to
// check the formatting against other numbers.

#include "platform/version_marker.h"

#include <QString>

#include <optional>

namespace qv {

using VersionNumbers = FileVersion; // major, minor, release, build

// The marker of the running program's file; none when the file carries none.
std::optional<VersionNumbers> program_version();

// The first `num` parts (1..4) joined by "."; empty without a version.
QString GetAppVersion(int num, const std::optional<VersionNumbers>& version);

} // namespace qv
