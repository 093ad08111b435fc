// How the chart of the readings puts durations and gaps on its axes, apart
// from any drawing: the span of host time it shows, the unit an axis shows
// its values in, and the runs of points that a line joins.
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

// The host time the chart spans: from its oldest point to its newest, at
// least kShortestChartSpan (a lone reading, or a few close together) and at
// most `longest` (the history's span), so that a short run fills the chart;
// without points, `longest` up to `now`. Seconds are shown below 10 minutes.
inline constexpr std::chrono::seconds kShortestChartSpan{10};
struct TimeSpan {
    Instant from;
    Instant to;
    bool showsSeconds;
};
TimeSpan timeSpanOf(const std::vector<HistoryPoint> &points, Instant now, std::chrono::nanoseconds longest);

// Which duration of a point a line follows.
using PointValue = std::optional<std::chrono::nanoseconds> HistoryPoint::*;

// The points with a value, in runs of consecutive ones: a point without
// one ends a run, and the line leaves a gap there. Each run holds the
// indexes of its points.
std::vector<std::vector<std::size_t>> runsOf(const std::vector<HistoryPoint> &points, PointValue value);

// How the points with a value are drawn: the runs of two or more as lines,
// the newest `maxLines` of them, and every other point as a dot (a lone
// reading between gaps, or one of a run beyond those lines). However often
// readings come and go, a chart draws at most maxLines + 1 series for a
// quantity, and never a line across a gap.
struct LinesAndDots {
    std::vector<std::vector<std::size_t>> lines;  // oldest first
    std::vector<std::size_t> dots;                // in order
};
LinesAndDots linesAndDots(const std::vector<HistoryPoint> &points, PointValue value, std::size_t maxLines);

}  // namespace syncwright
