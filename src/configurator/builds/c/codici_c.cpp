// Build C binds codes by the position of an entry in its definition file.
// The row is codes 0..190 in order with NESSUN_CODICE slotted in at fixed
// positions; the three program rows are the same.
#include "builds/catalogue.h"

#include <array>

namespace qv::catalogue_c {

namespace {

constexpr std::array<int, 27> kPosizioniVuote = {
    3, 12, 13, 25, 46, 50, 51, 54, 55, 58, 59, 80, 82, 84,
    86, 88, 122, 127, 129, 131, 133, 134, 139, 145, 146, 173, 174};

constexpr std::array<Codice, kRigaCodiciC> costruisci_riga()
{
    std::array<Codice, kRigaCodiciC> riga{};
    int codice = 0;
    for (int p = 0; p < kRigaCodiciC; ++p) {
        bool vuota = false;
        for (int v : kPosizioniVuote)
            vuota = vuota || v == p;
        riga[p] = vuota ? NESSUN_CODICE : static_cast<Codice>(codice++);
    }
    return riga;
}

constexpr std::array<Codice, kRigaCodiciC> kRiga = costruisci_riga();
static_assert(kRiga[3] == NESSUN_CODICE && kRiga[4] == 3);
static_assert(kRiga[kRigaCodiciC - 1] == 190);

} // namespace

// One row per program number 1..3.
extern const std::array<std::array<Codice, kRigaCodiciC>, 3> tabella_codici_C = {kRiga, kRiga, kRiga};

} // namespace qv::catalogue_c
