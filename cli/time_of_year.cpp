/*
 * Turns board times and event times into one form, whole microseconds within a minute plus day,
 * hour and minute, and then formats or subtracts them in integers so that no rounding builds up.
 */
#include "time_of_year.h"

#include <cmath>
#include <cstdio>

namespace velk::cli {
namespace {

constexpr int64_t kMicrosPerDay = 86'400'000'000;

uint32_t microsOf(double secsDouble) {
    // The library made secsDouble from whole microseconds; this undoes it.
    return static_cast<uint32_t>(std::llround(secsDouble * 1e6));
}

bool leap(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

}  // namespace

TimeOfYear TimeOfYear::of(const VelkTime &t) {
    return TimeOfYear{t.days, t.hours, t.minutes, microsOf(t.secsDouble), {}};
}

TimeOfYear TimeOfYear::of(const VelkEvent &e, bool withYear) {
    TimeOfYear t{e.days, e.hours, e.minutes, microsOf(e.secsDouble), {}};
    if (withYear) t.year = e.year;
    return t;
}

// The day must be at least 1. Day 2 at 00:01:00 gives 86,400,000,000 + 60,000,000; the 64-bit
// operands keep such products from overflowing.
int64_t TimeOfYear::microsOfYear() const {
    return (int64_t{day} - 1) * kMicrosPerDay + (int64_t{hours} * 60 + minutes) * 60'000'000 + micros;
}

std::string timeText(const TimeOfYear &t, int dayWidth) {
    char text[64];
    std::snprintf(text, sizeof text, "day %*u %02u:%02u:%02u.%06u", dayWidth, unsigned{t.day}, unsigned{t.hours},
                  unsigned{t.minutes}, t.micros / 1'000'000, t.micros % 1'000'000);
    return t.year ? std::to_string(*t.year) + " " + text : text;
}

Json timeJson(const TimeOfYear &t) {
    Json json = {{"day_of_year", t.day}, {"hours", t.hours}, {"minutes", t.minutes}, {"seconds", t.micros / 1e6}};
    if (t.year) json["year"] = *t.year;
    return json;
}

int64_t microsBetween(const TimeOfYear &earlier, const TimeOfYear &later) {
    int64_t micros = later.microsOfYear() - earlier.microsOfYear();
    // From day 365 23:59:59 to day 1 00:00:01 the plain difference is 2 s less 365 days, and
    // adding 365 days leaves 2 s. Without a year, day 365 counts as the last of its year. Other
    // negative differences are returned as they are.
    if (micros < 0 && later.day == 1 && earlier.day >= 365) {
        const bool leapYear = earlier.year ? leap(*earlier.year) : earlier.day == 366;
        micros += (leapYear ? 366 : 365) * kMicrosPerDay;
    }
    return micros;
}

}  // namespace velk::cli
