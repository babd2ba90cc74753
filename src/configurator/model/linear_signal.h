#pragma once
// A linearisation signal travels in 1/10000 mV/V when it is read or written on
// its own, but the instrument keeps it, and a block read delivers it, as the
// converter counts it stands for. The image holds what the instrument holds,
// so backups, write-if-changed comparisons and the pages read one unit.

#include "model/parameter_model.h"

#include <optional>

namespace qv {

// Counts at 0 mV/V and per 2 mV/V when a channel's factory points cannot be
// read or are equal.
inline constexpr qint64 kDefaultZeroCounts = 8388608;
inline constexpr qint64 kDefaultCountsPer2mVV = 2146304;

// The counts `signal` (1/10000 mV/V) stands for on the linearisation entry of
// `code`, by its channel's factory points in the image; 0 stays 0 (a point not
// set). None when `code` is not a linearisation signal of the model's build,
// or its build keeps what was written (the multi-cell input).
std::optional<qint64> linear_signal_counts(const ParameterModel& model, int code, qint64 signal);

} // namespace qv
