#pragma once
// A configurator build is a value, not a compile-time switch: every build's
// tables live in one library and tests can run all three in one process.

#include <QString>

namespace qv {

enum class Build { A, B, C };

struct Variant {
    Build build;
    const char* folder;          // sub-folder of the installation ("Krv", "Rbq", "Hzl")
    const char* default_prefix;  // definition-file prefix before identification
    const char* backup_extension;
};

const Variant& variant_for(Build build);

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
