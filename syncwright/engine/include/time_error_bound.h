// How far the board's time can be from UTC: a bound computed with every
// reading (time_error_tracker.h), or unknown when nothing can be promised
// (in holdover without a known oscillator, unlocked, failed). The feeds tell
// it in their own protocols' terms.
#pragma once

#include <chrono>
#include <optional>
#include <string>

#include "velk_api.h"

namespace syncwright {

struct TimeErrorBound {
    std::optional<std::chrono::nanoseconds> error;  // none: unknown

    static TimeErrorBound unknown() { return {}; }
    static TimeErrorBound of(std::chrono::nanoseconds e) { return {e}; }
    bool known() const { return error.has_value(); }
    bool operator==(const TimeErrorBound &) const = default;
};

// What the board follows while it is synchronized.
enum class ReferenceKind {
    Receiver,  // a satellite (GPS) receiver on the board
    TimeCode,  // a time code (IRIG and the like) from outside
};

// How close to UTC each kind of reference keeps a board, at worst, when the
// run is not told better:
// - a receiver: 100 ns. GPS broadcasts UTC within 40 ns (95 %) of UTC(USNO);
//   a timing receiver's pulse adds tens of ns of its own and of an antenna
//   cable whose delay is left uncorrected.
// - a time code: 10 us. A decoder finds the code's on-time mark within a few
//   microseconds, on top of the code generator's own error and the cable's
//   delay (5 ns a metre), which nobody corrects.
inline constexpr std::chrono::nanoseconds kReceiverReferenceAccuracy{100};
inline constexpr std::chrono::nanoseconds kTimeCodeReferenceAccuracy{10'000};

std::chrono::nanoseconds defaultReferenceAccuracy(ReferenceKind kind);

// The board's reference as its model has it: the library answers a
// satellite request with "not supported" on models without a receiver (its
// model table), so the answer tells the kinds apart. None when the board did
// not say (a failed request): ask again later.
std::optional<ReferenceKind> referenceKindOfBoard(VelkBoard *board);

// A bound in a few characters: "25 ns", "4.3 us", "12 ms", "1.5 s", or
// "unknown": to a tenth of the unit below 10 of it, whole above, always
// rounded up, so that a bound is never shown tighter than it is.
std::string describeBound(const TimeErrorBound &bound);

}  // namespace syncwright
