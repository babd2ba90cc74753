#pragma once
// The tag before a program's version numbers in its file. Plain C++, so
// every program (the test stubs too) can carry the marker.

namespace qv {
inline constexpr char kMarkerTag[] = "\x7fQV-VERSION:";
} // namespace qv
