/*
 * Converts a linear signal to counts along a straight line through the channel's two factory
 * points. The parameter code leads through the binding table to a channel, and the channel to its
 * points.
 */
#include "model/linear_signal.h"

#include "builds/bindings.h"
#include "builds/profile.h"

#include <cmath>

namespace qv {

namespace {

// Part 0 is the zero point, part 1 the upper one; a gap anywhere from binding to value gives none.
std::optional<qint64> factory_point(const ParameterModel& model, const bind::BindingTable& table, bind::Ch channel, int part)
{
    const bind::Bound* b = table.find(bind::Kind::FactoryPoint, channel, part);
    const auto e = b ? model.voce_di_codice(b->code) : std::nullopt;
    const auto v = e ? model.value(*e) : std::nullopt;
    if (!v)
        return std::nullopt;
    return v->as_integer();
}

} // namespace

std::optional<qint64> linear_signal_counts(const ParameterModel& model, int code, qint64 signal)
{
    const BuildProfile& p = profile(model.build());
    if (p.sensitivity_cells > 0 || !p.linear_points.contains(code))
        return std::nullopt;
    const bind::BindingTable& table = bind::binding_table(model.build());
    std::optional<bind::Ch> channel;
    for (const bind::Bound* b : table.showing(code))
        if (b->binding->kind == bind::Kind::Signal || b->binding->kind == bind::Kind::LinearZero)
            channel = bind::Ch(b->binding->channel);
    if (!channel)
        return std::nullopt;
    if (signal == 0)
        return 0;
    const auto z = factory_point(model, table, *channel, 0);
    const auto f = factory_point(model, table, *channel, 1);
    // The points are used as a pair or not at all; equal ones would make the span 0.
    const bool ok = z && f && *f != *z;
    const qint64 zero = ok ? *z : kDefaultZeroCounts;
    const qint64 span = ok ? *f - *z : kDefaultCountsPer2mVV;
    // A signal of 20000 covers the whole span: with zero 1000 and span 40000, signal 5000 gives
    // 1000 + 10000 = 11000.
    return zero + qint64(std::llround(double(signal) * double(span) / 20000.0));
}

} // namespace qv
