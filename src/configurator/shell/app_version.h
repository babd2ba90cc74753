#pragma once
// The program's own version: compiled in from CMake. Tests swap the source
// to check the formatting against other numbers.

#include <QString>

#include <array>
#include <optional>

namespace qv {

using VersionNumbers = std::array<int, 4>; // major, minor, release, build

// The compiled-in version.
VersionNumbers program_version();

// The first `num` parts (1..4) joined by "."; empty without a version.
QString GetAppVersion(int num, const std::optional<VersionNumbers>& version);

} // namespace qv
