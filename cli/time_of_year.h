// The board's time of year (day of year, time of day to the microsecond) as
// velkctl shows it, and the length of time between two of them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "report.h"
#include "velk_api.h"

namespace velk::cli {

struct TimeOfYear {
    uint16_t day = 0;  // 1 January is day 1
    uint8_t hours = 0;
    uint8_t minutes = 0;
    uint32_t micros = 0;           // within the minute
    std::optional<uint16_t> year;  // when the board told it (events on 0x7000/0x7100)

    static TimeOfYear of(const VelkTime &t);
    static TimeOfYear of(const VelkEvent &e, bool withYear);

    // Microseconds since the start of the year.
    int64_t microsOfYear() const;
};

// "day 61 12:34:56.123456"; `dayWidth` pads the day for columns.
std::string timeText(const TimeOfYear &t, int dayWidth = 0);
// {"day_of_year": 61, "hours": 12, "minutes": 34, "seconds": 56.123456}, and
// "year" when known.
Json timeJson(const TimeOfYear &t);

// Microseconds from `earlier` to `later`. A later time on day 1 following
// one on day 365 or 366 is taken as the next year's.
int64_t microsBetween(const TimeOfYear &earlier, const TimeOfYear &later);

}  // namespace velk::cli
