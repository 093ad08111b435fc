// The host clock's calendar record: what reading the host clock gives and
// what setting it takes, in UTC or in local time.
#pragma once

#include <cstdint>

namespace hostclock {

// Eight unsigned 16-bit fields, in this order. The day of the week is filled
// when the host clock is read and ignored when it is set.
struct HostTime {
    uint16_t wYear;          // 1601..30827 for a settable time
    uint16_t wMonth;         // 1..12
    uint16_t wDayOfWeek;     // 0 = Sunday
    uint16_t wDay;           // day of the month, 1..31
    uint16_t wHour;          // 0..23
    uint16_t wMinute;        // 0..59
    uint16_t wSecond;        // 0..59
    uint16_t wMilliseconds;  // 0..999

    friend bool operator==(const HostTime &, const HostTime &) = default;
};

}  // namespace hostclock
