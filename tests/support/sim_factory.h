#pragma once
// A simulated instrument started on its own pseudo-terminal, as the tests
// want it: short turnaround, optional link path.

#include "engine/simulated_instrument.h"

#include <memory>

namespace qv::test {

// The wordings a procedure's test runs against: every shape the instrument may answer in.
inline const sim::rtu::AnswerMode kAnswerModes[] = {sim::rtu::AnswerMode::Echo, sim::rtu::AnswerMode::Minimal};

inline const char* mode_name(sim::rtu::AnswerMode m)
{
    switch (m) {
    case sim::rtu::AnswerMode::Echo: return "echo";
    case sim::rtu::AnswerMode::Minimal: return "minimal";
    case sim::rtu::AnswerMode::Mixed: return "mixed";
    }
    return "";
}

inline std::unique_ptr<sim::SimulatedInstrument> start_simulator(const char* family, int program, int release,
                                                                 int address = 1, const QString& link = {},
                                                                 bool ident_any_address = true,
                                                                 sim::rtu::AnswerShapes shapes = {})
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
    inst->set_answer_shapes(shapes);
    auto sim = std::make_unique<sim::SimulatedInstrument>(std::move(inst));
    sim->set_turnaround_ms(0.5);
    if (!sim->start(link, &error))
        return nullptr;
    return sim;
}

} // namespace qv::test
