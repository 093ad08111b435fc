// What a ptp4l serving the host clock should announce as its grandmaster
// settings, from the board's health, the precision of its readings and the
// host's UTC offset. ptp4l serves the system clock with software time
// stamps, a clock in UTC, so the timescale is never PTP's (announcing it
// would move every follower by the UTC offset).
//
//   state     clockClass  accuracy, variance     traceable  timeSource
//   locked    6           from the reading       yes        the board's reference
//   holdover  7           from the last reading  no         internal oscillator (0xA0)
//   unlocked  248         unknown (0xFE, 0xFFFF) no         internal oscillator
//   failed    248         unknown                no         internal oscillator
#pragma once

#include <chrono>
#include <cstdint>

#include "board_state.h"
#include "leap_second_table.h"
#include "ptp_management.h"

namespace syncwright {

// PTP's time sources that a board can follow.
inline constexpr uint8_t kTimeSourceGps = 0x20;
// A serial time code (IRIG and the like): closer to what a time-code board
// follows than TERRESTRIAL_RADIO (0x30, a broadcast) or OTHER (0x90).
inline constexpr uint8_t kTimeSourceSerialTimeCode = 0x39;
inline constexpr uint8_t kTimeSourceOther = 0x90;
inline constexpr uint8_t kTimeSourceInternalOscillator = 0xA0;

inline constexpr uint8_t kClockAccuracyUnknown = 0xFE;
inline constexpr uint16_t kOffsetScaledLogVarianceUnknown = 0xFFFF;

// The clockAccuracy whose bound is the smallest that holds `error`:
// 0x20 (25 ns), 0x21 (100 ns), 0x22 (250 ns), 0x23 (1 us), ... 0x2F (1 s),
// 0x30 (10 s), 0x31 (more).
uint8_t clockAccuracyFor(std::chrono::nanoseconds error);
// The bound of such a clockAccuracy; none for 0x31 and the others.
std::chrono::nanoseconds accuracyBoundOf(uint8_t clockAccuracy);

// PTP's scaled log variance of a time error of standard deviation `sigma`:
// log2 of the variance in s^2, times 256, plus 0x8000, rounded up (0 to
// 0xFFFE).
uint16_t offsetScaledLogVarianceFor(std::chrono::nanoseconds sigma);

// The error a reading of bracket width `delay` can have: the board's time
// was read somewhere within the bracket, whose midpoint is taken, so at
// most half of it.
std::chrono::nanoseconds readingError(std::chrono::nanoseconds delay);

// The settings for `state`. `delay` is the last reading's bracket width;
// accuracy and variance both come from the accuracy class it falls in (the
// variance as if the class's bound were one standard deviation), so that
// they move together and only when the class does.
GrandmasterSettings grandmasterSettingsFor(BoardState state, std::chrono::nanoseconds delay, uint8_t boardTimeSource,
                                           const UtcOffset &utc);

// What is left with ptp4l once nothing keeps the host clock to the board (a
// run ended, or was released after it was killed): clockClass 248, the
// internal oscillator as the time source.
GrandmasterSettings releasedSettings(const UtcOffset &utc);

}  // namespace syncwright
