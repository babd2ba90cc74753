/*
 * Answers catalogue questions per build: names come from the catalogues, limits from the build's
 * profile, and build C's codes from its positional table.
 */
#include "builds/catalogue.h"

#include "builds/profile.h"

#include <array>

namespace qv {

namespace catalogue_c {
// Declared here because no header does; the type must match the definition in codici_c.cpp.
extern const std::array<std::array<Codice, kRigaCodiciC>, 3> tabella_codici_C;
}

std::span<const char* const> nomi_parametri(Build build)
{
    switch (build) {
    case Build::A: return catalogue_a::kNomi;
    case Build::B: return catalogue_b::kNomi;
    case Build::C: break;
    }
    return {};
}

int numero_codici(Build build)
{
    return profile(build).code_count;
}

Codice codice_confine(Build build)
{
    return Codice(profile(build).firmware_code);
}

std::span<const Codice> tabella_codici_C(int program_number)
{
    // Program 1 maps to index 0, so the range is checked before subtracting.
    if (program_number < 1 || program_number > 3)
        return {};
    return catalogue_c::tabella_codici_C[static_cast<std::size_t>(program_number - 1)];
}

int limite_voci(Build build)
{
    return profile(build).entry_limit;
}

} // namespace qv
