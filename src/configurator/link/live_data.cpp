/*
 * Looks up each code of the build's live profile in the parameter model and gathers the results
 * into one value that keeps no link to the model.
 */
#include "link/live_data.h"

#include "builds/profile.h"
#include "model/parameter_model.h"

namespace qv {

namespace {

LiveData::Value entry(const ParameterModel& model, int code)
{
    if (code < 0)
        return std::nullopt;
    const auto e = model.voce_di_codice(code);
    return e ? model.held_integer(*e) : std::nullopt;
}

} // namespace

LiveData decode_live(const ParameterModel& model, const BuildProfile& profile)
{
    const LiveCodes& c = profile.live.codes;
    LiveData d;
    for (int ch = 0; ch < 2; ++ch) {
        const auto i = std::size_t(ch);
        d.status[i] = entry(model, c.status[i]);
        d.net[i] = entry(model, c.net[i]);
        d.points[i] = entry(model, c.points[i]);
        d.converted[i] = entry(model, c.converted[i]);
        d.zero[i] = entry(model, c.zero[i]);
        d.fs[i] = entry(model, c.fs[i]);
        // Asked of the model by channel, not by code, so unlike the values around it this one is
        // never absent.
        d.decimals[i] = model.decimali(ch);
    }
    d.supply = entry(model, c.supply);
    d.inout = entry(model, c.inout);
    d.touch_x = entry(model, c.touch_x);
    d.touch_y = entry(model, c.touch_y);
    // The base is tested before k is added: with a base of -1, k = 1 would give code 0 and pass
    // the check in entry().
    for (int k = 0; k < 4; ++k)
        d.touch_keys[std::size_t(k)] = c.touch_keys < 0 ? std::nullopt : entry(model, c.touch_keys + k);
    for (int k = 0; k < 8; ++k)
        d.cells[std::size_t(k)] = c.cells < 0 ? std::nullopt : entry(model, c.cells + k);
    return d;
}

} // namespace qv
