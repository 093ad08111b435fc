// How the chart of the readings puts durations and gaps on its axes, apart
// from any drawing: the unit an axis shows its values in, and the runs of
// points that a line joins.
#pragma once

#include <chrono>
#include <cstddef>
#include <optional>
#include <vector>

#include "reading_history.h"

namespace syncwright {

struct DurationUnit {
    const char *name;  // "s", "ms", "µs" (UTF-8)
    double nanoseconds;
};

// The unit that shows `largest` (a magnitude) with at most three digits
// before the point: microseconds below a millisecond, milliseconds below a
// second, seconds from there.
DurationUnit unitFor(std::chrono::nanoseconds largest);

// Which duration of a point a line follows.
using PointValue = std::optional<std::chrono::nanoseconds> HistoryPoint::*;

// The points with a value, in runs of consecutive ones: a point without
// one ends a run, and the line leaves a gap there. Each run holds the
// indexes of its points.
std::vector<std::vector<std::size_t>> runsOf(const std::vector<HistoryPoint> &points, PointValue value);

}  // namespace syncwright
