// The full UTC instant of a board time of year. The board counts the day of
// the year, not the year: the year is the event's own where the board tells
// it (events on 0x7000 and 0x7100), else the one that puts the time nearest
// a day it was read on: the board's date, or the host's UTC day when the
// board gives no date.
#pragma once

#include <chrono>
#include <optional>

#include "board.h"
#include "report.h"
#include "time_of_year.h"
#include "velkctl.h"

namespace velk::cli {

using UtcInstant = std::chrono::sys_time<std::chrono::microseconds>;

// A day near the board times to date, and whether it is the board's.
struct YearReference {
    std::chrono::sys_days near;
    bool fromBoard = false;
};

// The board's date when it answers with a calendar date, else the host's
// UTC day.
YearReference yearReference(const std::optional<VelkDate> &boardDate, std::chrono::system_clock::time_point hostNow);
// The same, asking the board for its date.
YearReference readYearReference(BoardSession &board, Host &host);

// The instant of `t`, and whether its year is the board's; nothing when its
// fields are no time of year (day 0, 24 hours, day 366 of no year near).
struct DatedTime {
    std::optional<UtcInstant> instant;
    bool yearFromBoard = false;
};
DatedTime utcOf(const TimeOfYear &t, const YearReference &reference);

// {"utc": "2027-01-04T20:31:05.123456Z", "unix_ns": 1799094665123456000,
// "year_from": "board" or "host"}; null where there is no instant, and
// unix_ns null past the 64 bits of nanoseconds (before 1678, after 2262).
Json utcJson(const DatedTime &dated);
// timeJson(t) with the members of utcJson.
Json datedTimeJson(const TimeOfYear &t, const DatedTime &dated);

}  // namespace velk::cli
