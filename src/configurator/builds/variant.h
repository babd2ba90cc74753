#pragma once
// A configurator build is a value, not a compile-time switch: every build's
// tables live in one library and tests can run all three in one process.
// What differs between them is in builds/profile.h.

#include <QString>

namespace qv {

enum class Build { A, B, C };

inline const char* build_letter(Build b)
{
    switch (b) {
    case Build::A: return "A";
    case Build::B: return "B";
    case Build::C: return "C";
    }
    return "?";
}

} // namespace qv
