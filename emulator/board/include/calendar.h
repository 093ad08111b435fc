// Conversions between instants and the board's time of year (day of year,
// hours, minutes, microseconds within the minute) in the proleptic Gregorian
// calendar, UTC.
#pragma once

#include <cstdint>
#include <optional>

#include "clock.h"

namespace velk::emu {

struct TimeOfYear {
    int32_t year;
    uint16_t day;  // 1 = 1 January
    uint8_t hours;
    uint8_t minutes;
    uint32_t micros;     // microseconds within the minute
    uint8_t month;       // 1..12
    uint8_t dayOfMonth;  // 1..31
};

TimeOfYear toTimeOfYear(TimePoint t);

// The instant of `day` (1-based; 0 or past the year's end spill into the
// neighbouring years) and time of day in `year`.
TimePoint fromTimeOfYear(int32_t year, int32_t day, int32_t hours, int32_t minutes, int64_t micros);

// The same instant as microseconds since 1970: wide enough for any year a
// 16-bit field carries (TimePoint, in nanoseconds, reaches only 1677..2262).
int64_t microsFromTimeOfYear(int32_t year, int32_t day, int32_t hours, int32_t minutes, int64_t micros);

// `micros` since 1970 as a TimePoint, or nullopt when it lies beyond one.
std::optional<TimePoint> timePointOf(int64_t micros);

// a / b rounded toward negative infinity (b != 0).
int64_t floorDiv(int64_t a, int64_t b);

// 400 Gregorian years: after them dates fall on the same days of the year.
inline constexpr int64_t kMicrosPer400Years = 146097LL * 86400 * 1000000;

}  // namespace velk::emu
