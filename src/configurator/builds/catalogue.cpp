#include "builds/catalogue.h"

#include <array>

namespace qv {

namespace catalogue_a {
extern const char* const kNomi[];
extern const int kNumeroNomi;
}
namespace catalogue_b {
extern const char* const kNomi[];
extern const int kNumeroNomi;
}
namespace catalogue_c {
extern const std::array<std::array<Codice, kRigaCodiciC>, 3> tabella_codici_C;
}

std::span<const char* const> nomi_parametri(Build build)
{
    switch (build) {
    case Build::A: return {catalogue_a::kNomi, static_cast<std::size_t>(catalogue_a::kNumeroNomi)};
    case Build::B: return {catalogue_b::kNomi, static_cast<std::size_t>(catalogue_b::kNumeroNomi)};
    case Build::C: break;
    }
    return {};
}

int numero_codici(Build build)
{
    return build == Build::C ? 191 : static_cast<int>(nomi_parametri(build).size());
}

Codice codice_confine(Build build)
{
    switch (build) {
    case Build::A: return 140;
    case Build::B: return 129;
    case Build::C: break;
    }
    return 148;
}

std::span<const Codice> tabella_codici_C(int program_number)
{
    if (program_number < 1 || program_number > 3)
        return {};
    return catalogue_c::tabella_codici_C[static_cast<std::size_t>(program_number - 1)];
}

int limite_voci(Build build)
{
    return build == Build::C ? 301 : 501;
}

} // namespace qv
