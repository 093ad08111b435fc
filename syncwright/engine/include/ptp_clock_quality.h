// A time-error bound as IEEE 1588's clock quality: the clockAccuracy and
// offsetScaledLogVariance a grandmaster announces.
#pragma once

#include <chrono>
#include <cstdint>

#include "time_error_bound.h"

namespace syncwright {

inline constexpr uint8_t kPtpAccuracyUnknown = 0xFE;
inline constexpr uint8_t kPtpAccuracyBeyond10s = 0x31;
inline constexpr uint16_t kPtpVarianceUnknown = 0xFFFF;

// The smallest enumerated clockAccuracy (IEEE 1588-2008 table 6) whose limit
// holds the bound: 0x20 (25 ns), 0x21 (100 ns), 0x22 (250 ns), 0x23 (1 us),
// ... 0x2F (1 s), 0x30 (10 s), 0x31 (more); 0xFE when it is unknown.
uint8_t ptpClockAccuracyOf(const TimeErrorBound &bound);
// The limit of an enumerated clockAccuracy 0x20..0x30; zero for the others.
std::chrono::nanoseconds ptpAccuracyLimit(uint8_t clockAccuracy);

// offsetScaledLogVariance (IEEE 1588-2008 7.6.3.3): log2 of the variance in
// s^2, times 2^8, plus 0x8000, rounded up and kept within 0..0xFFFE. The
// variance is that of a time error whose 3 sigma is the limit of the bound's
// clockAccuracy (the bound itself beyond 10 s), so that the two move
// together and only when the accuracy does; 0xFFFF when unknown. The
// standard's variance is an Allan-type one of the clock's time stamps; an
// oscillator in holdover has no measured one, and the bound's is what a
// follower can use to weigh it.
uint16_t ptpOffsetScaledLogVarianceOf(const TimeErrorBound &bound);

}  // namespace syncwright
