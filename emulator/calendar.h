// Conversions between instants and the board's time of year (day of year,
// hours, minutes, microseconds within the minute) in the proleptic Gregorian
// calendar, UTC.
#pragma once

#include <cstdint>

#include "clock.h"

namespace velk::emu {

struct TimeOfYear {
    int32_t year;
    uint16_t day;        // 1 = 1 January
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

}  // namespace velk::emu
