#pragma once
// Parameter codes of each build: the name catalogues of builds A and B (the
// index of a name is its code) and build C's positional code table.

#include "builds/variant.h"

#include <cstdint>
#include <span>

namespace qv {

using Codice = std::uint8_t;

// Build C's table marks the positions that carry no parameter with this value.
inline constexpr Codice NESSUN_CODICE = 191;

// Build C: one table row per program number, identical for 1..3.
inline constexpr int kRigaCodiciC = 218;

// `nomi_parametri` of builds A and B; empty for build C, which has no names.
std::span<const char* const> nomi_parametri(Build build);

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
