// The board's state and its time-error bound in the words of the service's
// status line and the log: "locked, error bound 150 ns", "holdover,
// reference lost 12 min ago, error bound 4.3 us".
#pragma once

#include <chrono>
#include <string>

#include "board_state.h"
#include "time_error_bound.h"

namespace syncwright {

// A time gone by in a few characters: "45 s" below two minutes, "12 min"
// below two hours, "26 h" below two days, "3 d"; rounded down.
std::string describeElapsed(std::chrono::nanoseconds elapsed);

// The state's name; the time since the reference was lost in holdover and
// while unlocked after one; the bound while it is known, and in holdover
// also when it is not.
std::string boundStatusText(BoardState state, std::chrono::nanoseconds sinceReferenceLost, const TimeErrorBound &bound);

}  // namespace syncwright
