/*
 * Converts between time points and calendar fields, with dates as day counts from 1970-01-01 and
 * times as microseconds. Where the input can be negative, division rounds down, so moments before
 * 1970 work like later ones. Going from fields to a time, the values are added up without range
 * checks, so excess spills into the neighbouring units.
 */
#include "calendar.h"

#include <limits>

namespace velk::emu {
namespace {

// Days since 1970-01-01 of a civil date (Howard Hinnant's algorithm).
int64_t daysFromCivil(int64_t y, unsigned m, unsigned d) {
    // Years are counted from March, which puts the leap day last. 1970-01-01 becomes year 1969,
    // era 4, year of era 369, day 306 and day of era 135080; 4 * 146097 + 135080 - 719468 = 0.
    y -= m <= 2;
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

void civilFromDays(int64_t z, int64_t &y, unsigned &m, unsigned &d) {
    z += 719468;
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    d = doy - (153 * mp + 2) / 5 + 1;
    m = mp < 10 ? mp + 3 : mp - 9;
    y = static_cast<int64_t>(yoe) + era * 400 + (m <= 2);
}

constexpr int64_t kMicrosPerDay = 86400LL * 1000000;

}  // namespace

// Rounds down for either sign: -1 / 86400 is 0 in C++, and taking off 1 gives -1.
int64_t floorDiv(int64_t a, int64_t b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }

TimeOfYear toTimeOfYear(TimePoint t) {
    const int64_t micros = std::chrono::duration_cast<std::chrono::microseconds>(
                               std::chrono::floor<std::chrono::microseconds>(t).time_since_epoch())
                               .count();
    const int64_t days = floorDiv(micros, kMicrosPerDay);
    const int64_t inDay = micros - days * kMicrosPerDay;
    int64_t y;
    unsigned m, d;
    civilFromDays(days, y, m, d);
    TimeOfYear r{};
    r.year = static_cast<int32_t>(y);
    r.day = static_cast<uint16_t>(days - daysFromCivil(y, 1, 1) + 1);
    r.hours = static_cast<uint8_t>(inDay / 3600000000LL);
    r.minutes = static_cast<uint8_t>(inDay / 60000000LL % 60);
    // Counts within the minute, so it holds the seconds too: 0 to 59,999,999.
    r.micros = static_cast<uint32_t>(inDay % 60000000LL);
    r.month = static_cast<uint8_t>(m);
    r.dayOfMonth = static_cast<uint8_t>(d);
    return r;
}

int64_t microsFromTimeOfYear(int32_t year, int32_t day, int32_t hours, int32_t minutes, int64_t micros) {
    // Day 1 is 1 January; day 0 gives 31 December of the year before.
    const int64_t days = daysFromCivil(year, 1, 1) + day - 1;
    return days * kMicrosPerDay + hours * 3600000000LL + minutes * 60000000LL + micros;
}

TimePoint fromTimeOfYear(int32_t year, int32_t day, int32_t hours, int32_t minutes, int64_t micros) {
    return TimePoint(std::chrono::microseconds(microsFromTimeOfYear(year, day, hours, minutes, micros)));
}

std::optional<TimePoint> timePointOf(int64_t micros) {
    // A TimePoint counts nanoseconds, 1000 to the microsecond, so larger values would overflow it.
    constexpr int64_t kLimit = std::numeric_limits<int64_t>::max() / 1000;
    if (micros > kLimit || micros < -kLimit) return std::nullopt;
    return TimePoint(std::chrono::microseconds(micros));
}

}  // namespace velk::emu
