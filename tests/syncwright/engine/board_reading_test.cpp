// The reading as a pure step: the year rule across New Year, local time
// through the zone, the narrowest bracket and its offset and delay, and what
// makes no reading or no instant.
#include <chrono>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "board_reading.h"
#include "scoped_zone.h"

namespace {

using namespace std::chrono;
using namespace syncwright;
using velk::testing::ScopedZone;

// `micros` counts from the start of the minute and so carries the seconds too: 30'250'100 is
// 30.2501 s.
Instant utc(int y, unsigned mo, unsigned d, int h, int mi, int64_t micros) {
    return Instant(sys_days{year{y} / month{mo} / day{d}}.time_since_epoch() + hours{h} + minutes{mi} +
                   microseconds{micros});
}

// A time reply of day-of-year `days`, hh:mm and `micros` within the minute.
VelkTime boardTime(uint16_t days, uint8_t h, uint8_t mi, uint32_t micros) {
    // Both seconds fields come from the one count and so agree: 30'250'100 gives secsDouble
    // 30.2501 and seconds 30, the fraction cut off.
    VelkTime t{};
    t.secsDouble = micros / 1000000.0;
    t.seconds = static_cast<uint8_t>(micros / 1000000);
    t.minutes = mi;
    t.hours = h;
    t.days = days;
    return t;
}

// One sample bracketed symmetrically around host instant `mid`, `width` wide.
BracketedTime sampleAround(VelkTime board, Instant mid, nanoseconds width) {
    // Halving is whole-number division, so an odd count of nanoseconds would come out one short.
    // The widths passed here are whole microseconds and split evenly; the test of an odd width
    // builds its bracket by hand.
    return BracketedTime{board, mid - width / 2, mid + width / 2};
}

// The date reply gives year, month and day, the time reply a day of the year without a year. The
// two are separate replies, so midnight may fall between them.
struct YearCase {
    const char *name;
    int dateYear;
    unsigned month, day, timeDay;
    int expected;
};

void PrintTo(const YearCase &c, std::ostream *os) { *os << c.name; }

class YearRule : public ::testing::TestWithParam<YearCase> {};

TEST_P(YearRule, GivesTheYearOfTheTimeRead) {
    const YearCase &c = GetParam();
    EXPECT_EQ(yearOfTimeRead(c.dateYear, c.month, c.day, c.timeDay), c.expected);
}

// Day 366 beside a date of 1 January 2025 belongs to 2024, and day 1 beside 31 December 2024 to
// 2025. A day's difference in midyear changes nothing: 2 July 2024 is day 184, and day 183 keeps
// 2024. Month 0 names no day to compare with, so the date's year stands even though 2025 has no
// day 366.
INSTANTIATE_TEST_SUITE_P(Cases, YearRule,
                         ::testing::Values(YearCase{"SameDay", 2024, 3, 1, 61, 2024},
                                           YearCase{"TimeBeforeMidnightDateAfterLeapYear", 2025, 1, 1, 366, 2024},
                                           YearCase{"TimeBeforeMidnightDateAfterCommonYear", 2026, 1, 1, 365, 2025},
                                           YearCase{"BothOnNewYearsDay", 2025, 1, 1, 1, 2025},
                                           YearCase{"BothOnNewYearsEve", 2024, 12, 31, 366, 2024},
                                           YearCase{"DateReadBeforeNewYearTimeAfter", 2024, 12, 31, 1, 2025},
                                           YearCase{"DayApartAtMidnight", 2024, 7, 2, 183, 2024},
                                           YearCase{"DateNamingNoDayKeepsItsYear", 2025, 0, 1, 366, 2025}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(ReadingStep, KeepsTheNarrowestBracketAndMeasuresFromItsMidpoint) {
    const Instant host = utc(2024, 3, 1, 10, 20, 30'000'000);
    BoardReads reads;
    // The board is 0.25 s ahead; the second read is the narrowest, the last
    // as narrow but later.
    reads.samples = {
        sampleAround(boardTime(61, 10, 20, 30'250'000), host, microseconds(40)),
        sampleAround(boardTime(61, 10, 20, 30'250'100), host + microseconds(100), microseconds(12)),
        sampleAround(boardTime(61, 10, 20, 30'250'207), host + microseconds(200), microseconds(30)),
        sampleAround(boardTime(61, 10, 20, 30'250'300), host + microseconds(300), microseconds(12)),
    };
    reads.date = VelkDate{2024, 3, 1};
    // The false here means the board keeps UTC; the zone test passes true.
    const Reading r = makeReading(reads, false);

    ASSERT_TRUE(r.made());
    ASSERT_TRUE(r.boardUtc);
    // This and hostBefore tell the two 12 us brackets apart: both give an offset of 250 ms, but
    // the later one would read 30.2503 s. On a tie the earlier sample wins.
    EXPECT_EQ(*r.boardUtc, utc(2024, 3, 1, 10, 20, 30'250'100));
    // Measured from the chosen bracket's own midpoint: 30.250100 s less 30.000100 s. The 30 us
    // sample would have given 250.007 ms.
    EXPECT_EQ(r.offset, milliseconds(250));
    EXPECT_EQ(r.delay, microseconds(12));
    // The midpoint is 100 us after `host`, and half of the 12 us width lies on each side: 94 and
    // 106.
    EXPECT_EQ(r.hostBefore, host + microseconds(94));
    EXPECT_EQ(r.hostAfter, host + microseconds(106));
    // Counts the samples taken, not just the one kept.
    EXPECT_EQ(r.samples, 4);
    // The record holds whole milliseconds, so 250.1 ms becomes 250; the weekday is left at 0.
    EXPECT_EQ(r.record, (hostclock::HostTime{2024, 3, 0, 1, 10, 20, 30, 250}));
}

TEST(ReadingStep, ABoardBehindTheHostHasANegativeOffsetToTheNanosecond) {
    const Instant host = utc(2024, 3, 1, 10, 20, 30'000'000) + nanoseconds(777);
    BoardReads reads;
    reads.samples = {BracketedTime{boardTime(61, 10, 20, 29'999'000), host, host + nanoseconds(3001)}};
    reads.date = VelkDate{2024, 3, 1};
    const Reading r = makeReading(reads, false);
    ASSERT_TRUE(r.made());
    // The midpoint of an odd width falls on the earlier nanosecond.
    EXPECT_EQ(r.offset, -microseconds(1000) - nanoseconds(777) - nanoseconds(1500));
    EXPECT_EQ(r.delay, nanoseconds(3001));
}

// Midnight passes between the two replies. Taking 2025 from the date would look for day 366 in a
// year of 365 days; the year rule gives 2024 and the offset comes out as zero.
TEST(ReadingStep, ATimeReadBeforeNewYearWithTheDateReadAfterKeepsItsYear) {
    const Instant host = utc(2024, 12, 31, 23, 59, 59'900'000);
    BoardReads reads;
    reads.samples = {sampleAround(boardTime(366, 23, 59, 59'900'000), host, microseconds(20))};
    reads.date = VelkDate{2025, 1, 1};
    const Reading r = makeReading(reads, false);
    ASSERT_TRUE(r.boardUtc);
    EXPECT_EQ(*r.boardUtc, host);
    EXPECT_EQ(r.offset, nanoseconds(0));
}

TEST(ReadingStep, ABoardKeepingLocalTimeIsReadThroughTheZone) {
    // Holds TZ for the whole test, since the conversion depends on the process's zone, and puts
    // the old value back at the end.
    const ScopedZone zone("America/New_York");
    struct Case {
        const char *what;
        VelkTime time;
        VelkDate date;
        Instant expected;
    } cases[] = {
        {"summer time, UTC-4", boardTime(183, 8, 0, 1'123'456), {2024, 7, 1}, utc(2024, 7, 1, 12, 0, 1'123'456)},
        {"winter time, UTC-5", boardTime(61, 7, 30, 0'000'001), {2024, 3, 1}, utc(2024, 3, 1, 12, 30, 1)},
        {"New Year's Eve locally, already New Year in UTC",
         boardTime(366, 23, 59, 59'900'000),
         {2025, 1, 1},
         utc(2025, 1, 1, 4, 59, 59'900'000)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        BoardReads reads;
        // The bracket is centred on the expected UTC instant, so a right conversion leaves an
        // offset of exactly zero, while a wrong UTC offset would show up as an hour or more.
        reads.samples = {sampleAround(c.time, c.expected, microseconds(10))};
        reads.date = c.date;
        const Reading r = makeReading(reads, true);
        ASSERT_TRUE(r.boardUtc);
        EXPECT_EQ(*r.boardUtc, c.expected);
        EXPECT_EQ(r.offset, nanoseconds(0));
    }
}

// Year 0 in the date makes hostYear the year to use. Day 60 is 1 March in 2023 but 29 February in
// a leap year, so the instant also depends on the fallback being applied before the day is
// counted.
TEST(ReadingStep, AnUnsettableBoardYearIsTheHostYearInBothTheRecordAndTheInstant) {
    BoardReads reads;
    reads.samples = {sampleAround(boardTime(60, 0, 0, 1'000'000), utc(2023, 3, 1, 0, 0, 1'000'000), microseconds(8))};
    reads.date = VelkDate{0, 3, 1};
    reads.hostYear = 2023;
    const Reading r = makeReading(reads, false);
    EXPECT_EQ(r.record.wYear, 2023);
    ASSERT_TRUE(r.boardUtc);
    EXPECT_EQ(*r.boardUtc, utc(2023, 3, 1, 0, 0, 1'000'000));
}

// made() and boardUtc answer different questions: a reading can be made and still have no instant,
// so code that needs one must check boardUtc itself. The offset then stays zero and means nothing.
TEST(ReadingStep, FieldsThatNameNoInstantStillMakeTheSteppingRecord) {
    struct Case {
        const char *what;
        VelkTime time;
        VelkDate date;
    } cases[] = {
        {"day past the year's end", boardTime(366, 1, 0, 0), {2023, 12, 31}},
        {"day 0", boardTime(0, 1, 0, 0), {2023, 1, 1}},
        {"hour 24", boardTime(10, 24, 0, 0), {2023, 1, 10}},
        {"minute 60", boardTime(10, 1, 60, 0), {2023, 1, 10}},
        {"a year past what an instant holds", boardTime(10, 1, 0, 0), {30827, 1, 10}},
        {"a year before it", boardTime(10, 1, 0, 0), {1601, 1, 10}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        BoardReads reads;
        // The host bracket is the same good instant in each case, which leaves the board's fields
        // as the cause of the missing instant.
        reads.samples = {sampleAround(c.time, utc(2023, 1, 10, 1, 0, 0), microseconds(8))};
        reads.date = c.date;
        const Reading r = makeReading(reads, false);
        EXPECT_TRUE(r.made());
        EXPECT_FALSE(r.boardUtc);
        EXPECT_EQ(r.offset, nanoseconds(0));
        // The record takes the hour from the time reply and the day from the date reply as they
        // came, even an hour of 24.
        EXPECT_EQ(r.record.wHour, c.time.hours);
        EXPECT_EQ(r.record.wDay, c.date.day);
    }
}

// A board year far from the host's (a faulty board, `year 1700`) is no
// time to serve: its distance from the host clock would wrap a nanosecond
// count, and past kServedBoardSpan it is refused whatever it is.
TEST(ReadingStep, ABoardTimeFarFromTheHostsIsNotServed) {
    // A signed 64-bit count of nanoseconds spans about 292 years either way. The year 1700 fits as
    // an instant counted from 1970, but its distance from 2027 is 327 years and does not.
    const Instant host = utc(2027, 1, 4, 20, 31, 5'000'000);
    struct Case {
        const char *what;
        int boardYear;
        bool served;
    } cases[] = {
        {"1700: more than 292 years before", 1700, false},
        {"1930: 97 years before", 1930, true},
        {"2126: 99 years after", 2126, true},
        {"2128: 101 years after", 2128, false},
        {"2261: the last year an instant holds", 2261, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        BoardReads reads;
        // Day 4 matches 4 January in each of the years tried, so the year rule leaves the board's
        // year as it is.
        reads.samples = {sampleAround(boardTime(4, 20, 31, 5'000'000), host, microseconds(10))};
        reads.date = VelkDate{static_cast<uint16_t>(c.boardYear), 1, 4};
        const Reading r = makeReading(reads, false);
        const Instant board = utc(c.boardYear, 1, 4, 20, 31, 5'000'000);
        EXPECT_TRUE(r.made()) << "the stepping record is still there to look at";
        if (c.served) {
            ASSERT_TRUE(r.boardUtc);
            EXPECT_EQ(*r.boardUtc, board);
            EXPECT_FALSE(r.farBoardUtc);
            // Both instants are cut to microseconds before the subtraction, so the expected
            // difference is not worked out in nanoseconds.
            EXPECT_EQ(duration_cast<microseconds>(r.offset),
                      time_point_cast<microseconds>(board) - time_point_cast<microseconds>(host));
        } else {
            // The refused instant moves to farBoardUtc, where it can still be reported, and
            // boardUtc stays empty so that nothing serves it.
            EXPECT_FALSE(r.boardUtc);
            ASSERT_TRUE(r.farBoardUtc);
            EXPECT_EQ(*r.farBoardUtc, board);
            EXPECT_EQ(r.offset, nanoseconds(0));
        }
    }
}

// The reason sampling ended passes unchanged into the result, and the count of failed samples is
// kept even though there is no reading.
TEST(ReadingStep, WhereSamplingStoppedIsWhyThereIsNoReading) {
    for (ReadingResult why : {ReadingResult::NotSynchronized, ReadingResult::StatusFailed, ReadingResult::TimeFailed,
                              ReadingResult::DateFailed, ReadingResult::SecondsRefused, ReadingResult::Stopped}) {
        SCOPED_TRACE(describe(why));
        BoardReads reads;
        reads.ended = why;
        reads.failedSamples = 3;
        const Reading r = makeReading(reads, false);
        EXPECT_FALSE(r.made());
        EXPECT_EQ(r.result, why);
        EXPECT_FALSE(r.boardUtc);
        EXPECT_EQ(r.failedSamples, 3);
    }
    // No reason was set here, yet the missing sample alone must keep the result from counting as
    // made.
    EXPECT_EQ(makeReading(BoardReads{}, false).result, ReadingResult::TimeFailed) << "no sample, no reading";
}

// The lower bound is excluded and the upper one included: 0 is refused and one microsecond
// accepted, 55 accepted and one microsecond more refused.
TEST(RetryRule, AcceptsMoreThanZeroUpToFiftyFiveSeconds) {
    EXPECT_FALSE(inSecondsWindow(0.0));
    EXPECT_TRUE(inSecondsWindow(0.000001));
    EXPECT_TRUE(inSecondsWindow(55.0));
    EXPECT_FALSE(inSecondsWindow(55.000001));
    EXPECT_FALSE(inSecondsWindow(59.9));
}

}  // namespace
