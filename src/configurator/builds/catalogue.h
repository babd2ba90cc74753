#pragma once
// Parameter codes of each build: the name catalogues of builds A and B (the
// index of a name is its code) and build C's positional code table.

#include "builds/a/catalogue_a.h"
#include "builds/b/catalogue_b.h"
#include "builds/variant.h"

#include <cstdint>
#include <span>
#include <string_view>

namespace qv {

using Codice = std::uint8_t;

// Build C's table marks the positions that carry no parameter with this value.
inline constexpr Codice NESSUN_CODICE = 191;

// Build C: one table row per program number, identical for 1..3.
inline constexpr int kRigaCodiciC = 218;

// `nomi_parametri` of builds A and B; empty for build C, which has no names.
std::span<const char* const> nomi_parametri(Build build);

// The code of a name in a catalogue; -1 when it has none.
constexpr int codice_in(std::span<const char* const> nomi, std::string_view name)
{
    for (std::size_t c = 0; c < nomi.size(); ++c)
        if (std::string_view(nomi[c]) == name)
            return int(c);
    return -1;
}

// The code of a name of build A's or B's catalogue, found by the compiler: page
// code names its parameters, and a name the catalogue lacks does not compile.
consteval int code_a(std::string_view name)
{
    const int c = codice_in(catalogue_a::kNomi, name);
    if (c < 0)
        throw "not a name of build A's catalogue";
    return c;
}
consteval int code_b(std::string_view name)
{
    const int c = codice_in(catalogue_b::kNomi, name);
    if (c < 0)
        throw "not a name of build B's catalogue";
    return c;
}

// Number of codes of the build (A 179, B 159, C 191): also the "no code"
// value that a catalogue miss returns.
int numero_codici(Build build);

// First code of the configuration group: codes from here on are stored high
// byte first (A: CFG_FIRMWARE 140, B: CFG_FIRMWARE 129, C: 148).
Codice codice_confine(Build build);

// `tabella_codici_C` row for a program number; empty for programs other than
// 1, 2 and 3, which bind no codes at all.
std::span<const Codice> tabella_codici_C(int program_number);

// Largest number of entries a definition table holds (501, build C 301).
int limite_voci(Build build);

} // namespace qv
