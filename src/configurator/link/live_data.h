#pragma once
// What one answered poll says, decoded once from the model by the build's
// live codes, so that every view of it shows the same numbers without
// reading the entries again. A value is absent where the build has no such
// code or the instrument's definition file has no entry for it, or where the
// entry holds no whole number.

#include <QtGlobal>

#include <array>
#include <optional>

namespace qv {

class ParameterModel;
struct BuildProfile;

struct LiveData {
    using Value = std::optional<qint64>;
    std::array<Value, 2> status, net, points, converted; // by channel
    std::array<Value, 2> zero, fs;                       // factory points at 0 and 2 mV/V
    Value supply;
    Value inout;                 // the in/out entry where the build has one
    Value touch_x, touch_y;      // where the touch screen was touched
    std::array<Value, 4> touch_keys;
    std::array<Value, 8> cells;  // each cell's converter count of a multi-cell input
    std::array<int, 2> decimals {}; // of each channel's weights
};

LiveData decode_live(const ParameterModel& model, const BuildProfile& profile);

} // namespace qv
