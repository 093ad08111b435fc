/*
 * Turns a time of year into a UTC instant and then into JSON. A reference day is settled first,
 * from the board's date or the host's clock, and utcOf uses it to pick a year whenever the time
 * has no usable year of its own. Every candidate year passes through inYear, so a time that fits
 * none leaves the instant empty and the JSON members null.
 */
#include "utc_instant.h"

#include <cstdio>
#include <limits>

namespace velk::cli {
namespace {

using namespace std::chrono;

constexpr int kLastYear = 9999;  // four digits of ISO 8601

// The instant of `t` in `y`, when `t` is a time of that year.
std::optional<UtcInstant> inYear(const TimeOfYear &t, int y) {
    if (y < 1 || y > kLastYear || t.day < 1 || t.hours > 23 || t.minutes > 59 || t.micros >= 60'000'000u)
        return std::nullopt;
    const year_month_day lastDay{year{y} / December / last};
    // The subtraction gives 364 or 365, so day 366 passes in 2028 but not in 2027.
    if (t.day > (sys_days{lastDay} - sys_days{year{y} / January / 1}).count() + 1) return std::nullopt;
    return UtcInstant{sys_days{year{y} / January / 1} + days{t.day - 1} + hours{t.hours} + minutes{t.minutes} +
                      microseconds{t.micros}};
}

}  // namespace

YearReference yearReference(const std::optional<VelkDate> &boardDate, system_clock::time_point hostNow) {
    if (boardDate) {
        const year_month_day date{year{boardDate->year}, month{boardDate->month}, day{boardDate->day}};
        if (date.ok() && boardDate->year >= 1 && boardDate->year <= kLastYear) return {sys_days{date}, true};
    }
    return {floor<days>(hostNow), false};
}

YearReference readYearReference(BoardSession &board, Host &host) {
    VelkDate date{};
    const bool answered = VELK_getDate(board.handle(), &date) == VELK_SUCCESS;
    return yearReference(answered ? std::optional<VelkDate>(date) : std::nullopt, host.utcNow());
}

DatedTime utcOf(const TimeOfYear &t, const YearReference &reference) {
    // An own year that does not fit the fields falls through to the search below.
    if (t.year)
        if (const auto own = inYear(t, *t.year)) return {own, true};
    const int nearYear = static_cast<int>(year_month_day{reference.near}.year());
    std::optional<UtcInstant> best;
    // Neighbouring years matter around New Year: with a reference of 1 January 2027, day 365
    // becomes 31 December 2026, a day away at most, not 31 December 2027.
    for (int y = nearYear - 1; y <= nearYear + 1; ++y) {
        const auto candidate = inYear(t, y);
        if (candidate && (!best || abs(*candidate - reference.near) < abs(*best - reference.near))) best = candidate;
    }
    return {best, reference.fromBoard};
}

Json utcJson(const DatedTime &dated) {
    Json json = {{"utc", nullptr}, {"unix_ns", nullptr}, {"year_from", dated.yearFromBoard ? "board" : "host"}};
    if (!dated.instant) return json;
    // Rounding down, not towards zero, keeps the time of day non-negative before 1970.
    const sys_days day = floor<days>(*dated.instant);
    const year_month_day date{day};
    const hh_mm_ss<microseconds> time{*dated.instant - day};
    char text[40];
    std::snprintf(text, sizeof text, "%04d-%02u-%02uT%02lld:%02lld:%02lld.%06lldZ", static_cast<int>(date.year()),
                  static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
                  static_cast<long long>(time.hours().count()), static_cast<long long>(time.minutes().count()),
                  static_cast<long long>(time.seconds().count()), static_cast<long long>(time.subseconds().count()));
    json["utc"] = text;
    const int64_t micros = dated.instant->time_since_epoch().count();
    // Checked before multiplying, since the product could overflow; utc stays filled even then.
    constexpr int64_t kLimit = std::numeric_limits<int64_t>::max() / 1000;
    if (micros >= -kLimit && micros <= kLimit) json["unix_ns"] = micros * 1000;
    return json;
}

Json datedTimeJson(const TimeOfYear &t, const DatedTime &dated) {
    Json json = timeJson(t);
    json.update(utcJson(dated));
    return json;
}

}  // namespace velk::cli
