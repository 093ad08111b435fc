// The synchronizer's state as Prometheus metrics, in the text exposition
// format that node_exporter's textfile collector reads: every family with
// its HELP and TYPE lines, every series labelled with the board's device.
// No timestamps: the collector refuses samples that carry one.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "board_state.h"

namespace syncwright {

// What one time server's feed (chrony, ...) has done with its samples.
struct FeedSamples {
    std::string feed;
    uint64_t sent = 0;
    uint64_t failed = 0;

    friend bool operator==(const FeedSamples &, const FeedSamples &) = default;
};

struct MetricsSnapshot {
    std::string device;
    // The board reported itself synchronized at the last reading.
    bool synchronized = false;
    // Board time minus host time, and the width of the host timestamps
    // around the board read, at the last successful reading; absent before
    // the first one.
    std::optional<double> offsetSeconds;
    std::optional<double> readDelaySeconds;
    // Only models with a receiver report it.
    std::optional<uint32_t> satellitesTracked;
    uint64_t readingsTotal = 0;
    // Failed readings by reason; a reason listed with 0 gets its series
    // before its first failure, so rates over it start from zero.
    std::map<std::string, uint64_t> failuresTotal;
    // Unix time of the last successful reading; absent before the first
    // one, which is written as 0 so that an alert on its age fires.
    std::optional<double> lastSuccessTimestampSeconds;
    // The board's health at the last reading, and how long before it the
    // board last reported itself synchronized; absent where no health is
    // kept.
    std::optional<BoardState> state;
    double referenceLostSeconds = 0;
    // The bound on the board's time error at the last reading; absent while
    // it is unknown (in holdover without a known oscillator, unlocked,
    // failed).
    std::optional<double> timeErrorBoundSeconds;
    // Each time server's feed of the run, in its order; none for the
    // stepping feed.
    std::vector<FeedSamples> feedSamples;

    friend bool operator==(const MetricsSnapshot &, const MetricsSnapshot &) = default;
};

// The exposition text of `snapshot`. Families without a value (the offset
// before any success, satellites on a model without a receiver, failures
// when no reason is known, the health where none is kept, the bound while it
// is unknown, feed samples in a run without a time server's feed) are left
// out whole: a missing sample leaves a gap in a graph, where a NaN would
// poison every sum, average and *_over_time across it. The health is a
// state set: one series per state, 1 for the current one and 0 for the
// others.
std::string renderMetrics(const MetricsSnapshot &snapshot);

// A label value as the format writes it between double quotes: backslash,
// double quote and line feed escaped as \\, \" and \n.
std::string escapeLabelValue(std::string_view value);

// A sample value: the shortest text that reads back as the same double,
// and NaN, +Inf and -Inf spelled as the format spells them.
std::string formatSampleValue(double value);

}  // namespace syncwright
