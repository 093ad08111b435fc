// The pulses of a reference's 1PPS as the board tagged them: each tag's
// distance to its whole second is the board's time error at that second.
// Tags that are no pulse of the train are counted, not taken.
#pragma once

#include <cstdint>
#include <optional>

#include "time_of_year.h"

namespace velk::cli {

// A pulse more than this off the second (or off the error of the pulse
// before, once the board drifts) is not one of the reference's.
inline constexpr int64_t kPulseToleranceUs = 1000;

// A tag's distance to its nearest whole second, -500000 to 499999 us.
int64_t microsOffTheSecond(const TimeOfYear &tag);

struct Pulse {
    uint64_t number = 0;  // 1 for the first taken
    double seconds = 0;   // the whole second it marks, since the start
    int64_t errorNs = 0;  // the board's time less that second
};

class PulseTracker {
public:
    // `start`: the board's time when the freewheel began.
    explicit PulseTracker(const TimeOfYear &start) : start_(start) {}

    // The pulse `tag` is, if it is one.
    std::optional<Pulse> take(const TimeOfYear &tag);

    uint64_t pulses() const { return pulses_; }
    uint64_t missed() const { return missed_; }          // seconds without a pulse between two
    uint64_t duplicated() const { return duplicated_; }  // tags in a second already taken
    uint64_t strays() const { return strays_; }          // tags off the train's error

private:
    TimeOfYear start_;
    std::optional<int64_t> second_;   // of the last pulse, counted from the start's
    std::optional<int64_t> errorUs_;  // of the last pulse
    uint64_t pulses_ = 0, missed_ = 0, duplicated_ = 0, strays_ = 0;
};

}  // namespace velk::cli
