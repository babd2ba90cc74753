#pragma once
// A simulated instrument started on its own pseudo-terminal, as the tests
// want it: short turnaround, optional link path.

#include "engine/simulated_instrument.h"

#include <memory>

namespace qv::test {

inline std::unique_ptr<sim::SimulatedInstrument> start_simulator(const char* family, int program, int release,
                                                                 int address = 1, const QString& link = {},
                                                                 bool ident_any_address = true)
{
    sim::InstrumentConfig cfg;
    cfg.family = family;
    cfg.program = program;
    cfg.release = release;
    cfg.address = address;
    cfg.ident_any_address = ident_any_address;
    QString error;
    auto inst = sim::Instrument::create(cfg, &error);
    if (!inst)
        return nullptr;
    auto sim = std::make_unique<sim::SimulatedInstrument>(std::move(inst));
    sim->set_turnaround_ms(0.5);
    if (!sim->start(link, &error))
        return nullptr;
    return sim;
}

} // namespace qv::test
