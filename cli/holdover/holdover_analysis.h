// What a holdover measurement's pulses tell: when the error passed each
// limit, and the board's characteristic from the fit.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "drift_fit.h"
#include "oscillator/characteristic.h"

namespace velk::cli {

// The board tags in whole microseconds, cut down (its counter): a tag's
// error is best taken half a step above it.
inline constexpr double kTagResolution = 1e-6;

// The time the error's magnitude first passed `limit`, in seconds since the
// start: found on the pulses, then placed between the tags' steps by a
// straight line through the pulses of kCrossingWindow seconds either side.
// None when it never passed.
inline constexpr double kCrossingWindow = 30;
std::optional<double> crossingOf(const std::vector<DriftPoint> &points, double limit);

// A random walk of frequency q left a fit over T seconds a residual of rms
// at least 0.004 q T^1.5 in 999 simulated runs of 1000: the most wander a
// residual can hide is rms / (0.004 T^1.5).
inline constexpr double kWanderResidualShare = 0.004;

// The figures the fit bounds: |y0| and |D| up to their uncertainties, the
// wander up to what the residual can hide over `span` seconds.
oscillator::Characteristic characteristicOf(const DriftFit &fit, double span, const std::string &name);

}  // namespace velk::cli
