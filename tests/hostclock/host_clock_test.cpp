// The real host clock layer: which calendar values it refuses before the
// clock is touched, how UTC and local times become the instant handed to
// clock_settime, and reading the clock. The setter is a recorder here: the
// machine's clock is never set.
#include <cerrno>
#include <chrono>
#include <ctime>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "hostclock/host_clock.h"
#include "scoped_zone.h"

namespace {

using namespace hostclock;
using velk::testing::ScopedZone;

// Stands in for the system call by storing each instant and returning result. The function from
// fn() captures this, so the recorder must outlive the clock that holds it and must not be moved.
struct RecordingSetter {
    std::vector<timespec> calls;
    int result = 0;
    SystemHostClock::Setter fn() {
        return [this](const timespec &ts) {
            calls.push_back(ts);
            return result;
        };
    }
};

struct RefusedCase {
    const char *name;
    HostTime time;
};

// GoogleTest finds this by argument-dependent lookup and prints the case name in place of the
// struct's raw bytes.
void PrintTo(const RefusedCase &c, std::ostream *os) { *os << c.name; }

class Refused : public ::testing::TestWithParam<RefusedCase> {};

// The empty call list is the real proof here: an EINVAL from either set method could also come
// after the setter had run.
TEST_P(Refused, WithEinvalBeforeTheClockIsTouched) {
    const HostTime &t = GetParam().time;
    EXPECT_EQ(validateHostTime(t), EINVAL);
    RecordingSetter setter;
    SystemHostClock clock(setter.fn());
    EXPECT_EQ(clock.setUtc(t), EINVAL);
    EXPECT_EQ(clock.setLocal(t), EINVAL);
    EXPECT_TRUE(setter.calls.empty());
}

// The values run year, month, day of week, day, hour, minute, second, millisecond. Each row spoils
// one field of an otherwise valid time, so a refusal points at that field's check. Year 30828 is
// one past the last year accepted in the UTC table below.
INSTANTIATE_TEST_SUITE_P(Cases, Refused,
                         ::testing::Values(RefusedCase{"MonthZero", {2024, 0, 0, 1, 12, 0, 0, 0}},
                                           RefusedCase{"MonthThirteen", {2024, 13, 0, 1, 12, 0, 0, 0}},
                                           RefusedCase{"DayZero", {2024, 3, 0, 0, 12, 0, 0, 0}},
                                           RefusedCase{"ThirtyFirstOfApril", {2024, 4, 0, 31, 12, 0, 0, 0}},
                                           RefusedCase{"TwentyNinthOfFebruaryOfCommonYear",
                                                       {2023, 2, 0, 29, 12, 0, 0, 0}},
                                           RefusedCase{"Hour24", {2024, 3, 0, 1, 24, 0, 0, 0}},
                                           RefusedCase{"Minute60", {2024, 3, 0, 1, 12, 60, 0, 0}},
                                           RefusedCase{"Second60", {2024, 3, 0, 1, 12, 0, 60, 0}},
                                           RefusedCase{"Millisecond1000", {2024, 3, 0, 1, 12, 0, 0, 1000}},
                                           RefusedCase{"Year1600", {1600, 3, 0, 1, 12, 0, 0, 0}},
                                           RefusedCase{"Year30828", {30828, 3, 0, 1, 12, 0, 0, 0}}),
                         [](const auto &info) { return std::string(info.param.name); });

struct UtcCase {
    const char *name;
    HostTime time;
    time_t seconds;
    long nanos;
};

void PrintTo(const UtcCase &c, std::ostream *os) { *os << c.name; }

class Utc : public ::testing::TestWithParam<UtcCase> {};

TEST_P(Utc, IsHandedToTheSetterAsThatInstant) {
    const UtcCase &c = GetParam();
    RecordingSetter setter;
    SystemHostClock clock(setter.fn());
    EXPECT_EQ(clock.setUtc(c.time), 0);
    // This has to be an ASSERT, since the next lines index the first element.
    ASSERT_EQ(setter.calls.size(), 1u);
    EXPECT_EQ(setter.calls[0].tv_sec, c.seconds);
    EXPECT_EQ(setter.calls[0].tv_nsec, c.nanos);
}

// Milliseconds become nanoseconds, so 789 gives 789000000. The two rows for 12:34:56 differ only
// in the day of week, 0 and 6, and must give the same instant. The 2038 row is 2^31 seconds, one
// more than a signed 32-bit count can hold.
INSTANTIATE_TEST_SUITE_P(
    Cases, Utc,
    ::testing::Values(UtcCase{"Epoch", {1970, 1, 0, 1, 0, 0, 0, 0}, 0, 0},
                      UtcCase{"WithMilliseconds", {2024, 3, 0, 1, 12, 34, 56, 789}, 1709296496, 789000000},
                      UtcCase{"DayOfWeekIsIgnored", {2024, 3, 6, 1, 12, 34, 56, 789}, 1709296496, 789000000},
                      UtcCase{"LeapDay", {2024, 2, 0, 29, 23, 59, 59, 999}, 1709251199, 999000000},
                      UtcCase{"Past2038", {2038, 1, 0, 19, 3, 14, 8, 0}, 2147483648, 0},
                      UtcCase{"LastSettableInstant", {30827, 12, 0, 31, 23, 59, 59, 999}, 910670515199, 999000000}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(Local, IsConvertedThroughTheHostZoneWithItsDaylightRules) {
    // In a POSIX zone string the offset is what must be added to local time to reach UTC, so CET-1
    // lies one hour east. Daylight time runs from the last Sunday of March to the last Sunday of
    // October.
    ScopedZone zone("CET-1CEST,M3.5.0,M10.5.0/3");
    RecordingSetter setter;
    SystemHostClock clock(setter.fn());
    EXPECT_EQ(clock.setLocal({2024, 1, 0, 15, 12, 0, 0, 250}), 0);  // winter: UTC+1
    EXPECT_EQ(clock.setLocal({2024, 7, 0, 1, 12, 0, 0, 0}), 0);     // summer: UTC+2
    ASSERT_EQ(setter.calls.size(), 2u);
    EXPECT_EQ(setter.calls[0].tv_sec, 1705316400);  // 2024-01-15 11:00:00 UTC
    EXPECT_EQ(setter.calls[0].tv_nsec, 250000000);
    EXPECT_EQ(setter.calls[1].tv_sec, 1719828000);  // 2024-07-01 10:00:00 UTC
}

TEST(Setter, ItsErrorIsReturnedAsIs) {
    RecordingSetter setter;
    setter.result = EPERM;
    SystemHostClock clock(setter.fn());
    EXPECT_EQ(clock.setUtc({2024, 3, 0, 1, 12, 0, 0, 0}), EPERM);
    EXPECT_EQ(clock.setLocal({2024, 3, 0, 1, 12, 0, 0, 0}), EPERM);
    EXPECT_EQ(setter.calls.size(), 2u);

    // The time is valid, so ENOSYS can only come from the absent setter and not from the calendar
    // check.
    SystemHostClock noSetter(nullptr);
    EXPECT_EQ(noSetter.setUtc({2024, 3, 0, 1, 12, 0, 0, 0}), ENOSYS);
}

// The zone is 14 hours from UTC, so mixing up the two readings would shift an instant by 50400
// seconds, far outside the before and after bracket.
TEST(HostClockReading, UtcAndLocalNowNameTheSameInstant) {
    ScopedZone zone("<+14>-14");  // always 14 hours ahead of UTC
    SystemHostClock clock;
    const time_t before = std::time(nullptr);
    const HostTime utc = clock.nowUtc();
    const HostTime local = clock.nowLocal();
    const time_t after = std::time(nullptr);

    timespec fromUtc{}, fromLocal{};
    ASSERT_EQ(utcToTimespec(utc, fromUtc), 0);
    ASSERT_EQ(localToTimespec(local, fromLocal), 0);
    EXPECT_GE(fromUtc.tv_sec, before);
    EXPECT_LE(fromUtc.tv_sec, after);
    // The local time is read second, so it may equal the UTC reading or be later, but not earlier.
    EXPECT_GE(fromLocal.tv_sec, fromUtc.tv_sec);
    EXPECT_LE(fromLocal.tv_sec, after);
    // The day of the week is filled from the calendar.
    const std::chrono::sys_days day{
        std::chrono::floor<std::chrono::days>(std::chrono::sys_seconds{std::chrono::seconds{fromUtc.tv_sec}})};
    // c_encoding counts from Sunday as 0 to Saturday as 6, and that is the numbering wDayOfWeek
    // has to follow.
    EXPECT_EQ(utc.wDayOfWeek, std::chrono::weekday{day}.c_encoding());
}

TEST(HostClockReading, RealtimeNowIsCLOCK_REALTIMEToTheNanosecond) {
    SystemHostClock clock;
    // One combined count compares correctly across a second boundary, where tv_nsec falls from
    // 999999999 to 0 while time moves forward.
    auto nanos = [](const timespec &t) { return static_cast<long long>(t.tv_sec) * 1000000000LL + t.tv_nsec; };
    timespec before{}, after{};
    clock_gettime(CLOCK_REALTIME, &before);
    const timespec now = clock.realtimeNow();
    clock_gettime(CLOCK_REALTIME, &after);
    EXPECT_GE(nanos(now), nanos(before));
    EXPECT_LE(nanos(now), nanos(after));
    // The combined count would hide a nanosecond part outside its range, so the field is checked
    // by itself.
    EXPECT_GE(now.tv_nsec, 0);
    EXPECT_LT(now.tv_nsec, 1000000000L);
}

}  // namespace
