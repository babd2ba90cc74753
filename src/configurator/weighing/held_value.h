#pragma once
// What the configurator holds for a parameter, as a number; none when the
// parameter is missing, holds no value yet, or is not a finite number.

#include "model/parameter_model.h"

#include <cmath>
#include <optional>

namespace qv {

inline std::optional<double> held_number(const ParameterModel& model, int code)
{
    const auto e = model.voce_di_codice(code);
    const auto v = e ? model.held_value(*e) : std::nullopt;
    if (!v || !v->finite())
        return std::nullopt;
    return v->as_real();
}

} // namespace qv
