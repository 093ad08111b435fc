// What a ptp4l serving the host clock should announce as its grandmaster
// settings, from the board's health, the bound on its time error and the
// host's UTC offset. ptp4l serves the system clock with software time
// stamps, a clock in UTC, so the timescale is never PTP's (announcing it
// would move every follower by the UTC offset). IEEE 1588's default
// profile's classes:
//
//   state     clockClass  accuracy, variance         traceable  timeSource
//   locked    6           from the bound             yes        the board's reference
//   holdover  7           from the bound, or unknown no         internal oscillator (0xA0)
//   unlocked  248         unknown (0xFE, 0xFFFF)     no         internal oscillator
//   failed    248         unknown                    no         internal oscillator
//
// A holdover whose bound passed the run's maximal error reads unlocked.
#pragma once

#include <cstdint>

#include "board_state.h"
#include "leap_second_table.h"
#include "ptp_management.h"
#include "time_error_bound.h"

namespace syncwright {

// PTP's time sources that a board can follow.
inline constexpr uint8_t kTimeSourceGps = 0x20;
// A serial time code (IRIG and the like): closer to what a time-code board
// follows than TERRESTRIAL_RADIO (0x30, a broadcast) or OTHER (0x90).
inline constexpr uint8_t kTimeSourceSerialTimeCode = 0x39;
inline constexpr uint8_t kTimeSourceOther = 0x90;
inline constexpr uint8_t kTimeSourceInternalOscillator = 0xA0;

// The settings for `state`: clockAccuracy and offsetScaledLogVariance from
// `bound` (ptp_clock_quality.h), which moves only when the accuracy does;
// unknown, whatever the bound, unless locked or in holdover.
GrandmasterSettings grandmasterSettingsFor(BoardState state, const TimeErrorBound &bound, uint8_t boardTimeSource,
                                           const UtcOffset &utc);

// What is left with ptp4l once nothing keeps the host clock to the board (a
// run ended, or was released after it was killed): clockClass 248, the
// internal oscillator as the time source.
GrandmasterSettings releasedSettings(const UtcOffset &utc);

}  // namespace syncwright
