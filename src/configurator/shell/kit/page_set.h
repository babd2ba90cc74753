#pragma once
// What the connection asks of a build's parameter pages, whichever build's
// controls they are.

namespace qv {

class PageSet {
public:
    virtual ~PageSet() = default;
    virtual void applica_voce(int e) = 0;
    virtual void setup_read_done() = 0;
    virtual void connection_done() = 0;
    virtual void prepara_pagine_modello() = 0;
    virtual void analog_controls_update() = 0;
    // Every decoded entry shown again; the weight fields reformatted.
    virtual void aggiorna_pagine() = 0;
    virtual void aggiorna_virgole() = 0;
    virtual void aggiorna_virgole_B() {}
    // The connection went offline: what the pages still offer without it.
    virtual void went_offline() {}
};

} // namespace qv
