#pragma once
// What the configurator holds for a parameter, as a number; none when the
// parameter is missing or its text is not a finite number.

#include "model/parameter_model.h"

#include <QLocale>

#include <cmath>
#include <optional>

namespace qv {

inline std::optional<double> held_number(const ParameterModel& model, int code)
{
    const auto e = model.voce_di_codice(code);
    const VoceDef* v = e ? model.voce(*e) : nullptr;
    if (!v)
        return std::nullopt;
    bool ok = false;
    const double x = QLocale::c().toDouble(v->def_valore.trimmed(), &ok);
    if (!ok || !std::isfinite(x))
        return std::nullopt;
    return x;
}

} // namespace qv
