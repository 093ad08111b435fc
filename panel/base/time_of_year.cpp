/*
 * Turns a host date and time into the board's time-of-year form, with a table lookup for the day.
 */
#include "time_of_year.h"

#include <array>
#include <cstddef>

namespace velkpanel {

int demoDayOfYear(const hostclock::HostTime &date) {
    static constexpr std::array<int, 12> kCommon{0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334};
    static constexpr std::array<int, 12> kLeap{0, 31, 60, 91, 121, 152, 182, 213, 244, 274, 305, 335};
    const auto &before = date.wYear % 4 == 0 ? kLeap : kCommon;
    // A month outside 1 to 12 counts as January, which keeps the index inside the table.
    const int month = date.wMonth >= 1 && date.wMonth <= 12 ? date.wMonth : 1;
    // 1 March gives 60 + 1 = 61 in a leap year and 59 + 1 = 60 otherwise.
    return before[static_cast<std::size_t>(month - 1)] + date.wDay;
}

VelkTime demoTimeOfYear(const hostclock::HostTime &utc) {
    VelkTime time{};
    time.days = static_cast<uint16_t>(demoDayOfYear(utc));
    time.hours = static_cast<uint8_t>(utc.wHour);
    time.minutes = static_cast<uint8_t>(utc.wMinute);
    time.seconds = static_cast<uint8_t>(utc.wSecond);
    time.secsDouble = utc.wSecond + utc.wMilliseconds / 1000.0;
    return time;
}

}  // namespace velkpanel
