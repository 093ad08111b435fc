/*
 * Converts between the calendar record HostTime and the timespec of CLOCK_REALTIME. Reads take the
 * clock once, split it with gmtime_r or localtime_r, and let fromTm build the record from that
 * same instant. Sets run the other way: the record is validated, turned into seconds and
 * nanoseconds, and only then handed to the stored setter, so a refused time never reaches the
 * clock.
 */
#include "hostclock/host_clock.h"

#include <cerrno>
#include <chrono>
#include <cstdint>

namespace hostclock {
namespace {

constexpr uint16_t kFirstYear = 1601;
constexpr uint16_t kLastYear = 30827;

// tm counts years from 1900 and months from 0, so tm_year 124 with tm_mon 1 becomes year 2024,
// month 2.
HostTime fromTm(const std::tm &tm, long nanos) {
    HostTime t{};
    t.wYear = static_cast<uint16_t>(tm.tm_year + 1900);
    t.wMonth = static_cast<uint16_t>(tm.tm_mon + 1);
    t.wDayOfWeek = static_cast<uint16_t>(tm.tm_wday);
    t.wDay = static_cast<uint16_t>(tm.tm_mday);
    t.wHour = static_cast<uint16_t>(tm.tm_hour);
    t.wMinute = static_cast<uint16_t>(tm.tm_min);
    // A leap second reads as the last second of its minute.
    t.wSecond = static_cast<uint16_t>(tm.tm_sec > 59 ? 59 : tm.tm_sec);
    // Division truncates, so 999999999 ns gives 999 and never spills into a 1000th millisecond.
    t.wMilliseconds = static_cast<uint16_t>(nanos / 1000000);
    return t;
}

timespec readRealtime() {
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    return ts;
}

}  // namespace

int validateHostTime(const HostTime &t) {
    using namespace std::chrono;
    if (t.wYear < kFirstYear || t.wYear > kLastYear) return EINVAL;
    if (t.wMonth < 1 || t.wMonth > 12 || t.wDay < 1) return EINVAL;
    // Needs the month check above: last() is meaningful only for a real month. February gives 28
    // in 2023 and 29 in 2024.
    const year_month_day_last last{year{t.wYear} / month{t.wMonth} / std::chrono::last};
    if (t.wDay > static_cast<unsigned>(last.day())) return EINVAL;
    if (t.wHour > 23 || t.wMinute > 59 || t.wSecond > 59 || t.wMilliseconds > 999) return EINVAL;
    return 0;
}

int utcToTimespec(const HostTime &t, timespec &out) {
    using namespace std::chrono;
    if (const int error = validateHostTime(t)) return error;
    const sys_days day{year{t.wYear} / month{t.wMonth} / std::chrono::day{t.wDay}};
    // Times before 1970 come out negative while tv_nsec still counts forward: 1969-12-31
    // 23:59:59.500 is tv_sec -1, tv_nsec 500000000.
    const seconds s = day.time_since_epoch() + hours{t.wHour} + minutes{t.wMinute} + seconds{t.wSecond};
    out.tv_sec = static_cast<time_t>(s.count());
    out.tv_nsec = static_cast<long>(t.wMilliseconds) * 1000000L;
    return 0;
}

int localToTimespec(const HostTime &t, timespec &out) {
    // Checked here, not left to mktime: it would quietly turn month 0 into
    // December of the year before, or hour 24 into the next day.
    if (const int error = validateHostTime(t)) return error;
    std::tm tm{};
    tm.tm_year = t.wYear - 1900;
    tm.tm_mon = t.wMonth - 1;
    tm.tm_mday = t.wDay;
    tm.tm_hour = t.wHour;
    tm.tm_min = t.wMinute;
    tm.tm_sec = t.wSecond;
    tm.tm_isdst = -1;  // the zone's rules decide
    errno = 0;
    const time_t seconds = mktime(&tm);
    // -1 is also the valid answer for one second before the epoch, so only an errno set since it
    // was cleared marks a failure.
    if (seconds == static_cast<time_t>(-1) && errno != 0) return EINVAL;
    out.tv_sec = seconds;
    out.tv_nsec = static_cast<long>(t.wMilliseconds) * 1000000L;
    return 0;
}

int SystemHostClock::setRealtime(const timespec &ts) { return clock_settime(CLOCK_REALTIME, &ts) == 0 ? 0 : errno; }

SystemHostClock::SystemHostClock(Setter setter) : setter_(std::move(setter)) {}

HostTime SystemHostClock::nowUtc() {
    const timespec ts = readRealtime();
    std::tm tm{};
    gmtime_r(&ts.tv_sec, &tm);
    return fromTm(tm, ts.tv_nsec);
}

HostTime SystemHostClock::nowLocal() {
    const timespec ts = readRealtime();
    std::tm tm{};
    tzset();  // localtime_r need not look at a changed TZ by itself
    localtime_r(&ts.tv_sec, &tm);
    return fromTm(tm, ts.tv_nsec);
}

timespec SystemHostClock::realtimeNow() { return readRealtime(); }

int SystemHostClock::setUtc(const HostTime &t) {
    timespec ts{};
    if (const int error = utcToTimespec(t, ts)) return error;
    // Calling an empty std::function would throw, so a clock built without a setter reports ENOSYS
    // instead.
    return setter_ ? setter_(ts) : ENOSYS;
}

int SystemHostClock::setLocal(const HostTime &t) {
    timespec ts{};
    if (const int error = localToTimespec(t, ts)) return error;
    return setter_ ? setter_(ts) : ENOSYS;
}

}  // namespace hostclock
