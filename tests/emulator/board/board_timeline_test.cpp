// The board's timeline on its own: the frequency error's range, the time
// kept across the 400-year cycles, a stall meeting a frequency change, and a
// holdover meeting settings, a stall and waits for a board time.
// What the board makes of it on the wire is in the emulator's own tests.
#include <chrono>
#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "board_timeline.h"
#include "oscillator/oscillator_class.h"

namespace {

using namespace std::chrono;
using velk::emu::BoardTimeline;
using velk::emu::Nanos;
using velk::emu::OscillatorPath;
using velk::emu::TimeOfYear;
using velk::emu::TimePoint;

// 2024-03-01 12:34:56 UTC, day 61.
const TimePoint kStart = TimePoint(seconds(1709296496));

struct FrequencyCase {
    double asked;
    double kept;
};

TEST(BoardTimeline, TheFrequencyErrorIsClampedAndNeverNotANumber) {
    constexpr double inf = std::numeric_limits<double>::infinity();
    const FrequencyCase cases[] = {
        {12.25, 12.25},    {-100000, -100000}, {100000.5, 100000}, {1e300, 100000},
        {-1e300, -100000}, {inf, 0},           {-inf, 0},          {std::nan(""), 0},
    };
    for (const FrequencyCase &c : cases) {
        SCOPED_TRACE(c.asked);
        BoardTimeline timeline;
        timeline.setFrequencyPpm(c.asked, kStart);
        EXPECT_EQ(timeline.frequencyPpm(), c.kept);
        // Over 10 s of the clock the board gains what the kept rate says.
        const auto gained = timeline.at(kStart + seconds(10)) - (kStart + seconds(10));
        EXPECT_EQ(gained, Nanos(std::llround(c.kept * 1e4)));
    }
}

struct ClockAtCase {
    Nanos offset;
    double ppm;
    Nanos ahead;  // the board time asked for, after the start
};

// A wait for a board time sleeps until clockAt() of it: the board must show
// that time then, and not a nanosecond earlier.
TEST(BoardTimeline, ClockAtIsTheFirstInstantTheBoardShowsTheTime) {
    const ClockAtCase cases[] = {
        {Nanos(0), 0, seconds(5)},
        {Nanos(0), 37.5, microseconds(17774)},
        {Nanos(0), 12.25, microseconds(199880)},
        {Nanos(0), 0.7, microseconds(1632144)},
        {Nanos(0), 100000, seconds(11)},
        {Nanos(0), -100000, Nanos(900000001)},
        {milliseconds(2500), -33.3, hours(72) + Nanos(7)},
        {seconds(-3600), 99.9, microseconds(18185)},
    };
    for (const ClockAtCase &c : cases) {
        SCOPED_TRACE(testing::Message() << c.ppm << " ppm, " << c.ahead.count() << " ns ahead");
        BoardTimeline timeline;
        timeline.setOffset(c.offset, kStart - seconds(1));
        timeline.setFrequencyPpm(c.ppm, kStart);
        const TimePoint wanted = kStart + c.offset + c.ahead;
        const TimePoint clock = timeline.clockAt(wanted);
        EXPECT_GE(timeline.at(clock), wanted);
        EXPECT_LT(timeline.at(clock - Nanos(1)), wanted);
    }
}

struct CalendarCase {
    int32_t year, day, hours, minutes;
    int64_t micros;
    TimeOfYear shown;  // year, day, hours, minutes, micros, month, day of month
};

TEST(BoardTimeline, AnyYearIsShownWhileTheTimeKeptStaysWithin1800To2199) {
    const CalendarCase cases[] = {
        {2024, 61, 12, 34, 56000000, {2024, 61, 12, 34, 56000000, 3, 1}},
        {0, 60, 0, 0, 0, {0, 60, 0, 0, 0, 2, 29}},  // year 0 is a leap year
        {1, 1, 0, 0, 0, {1, 1, 0, 0, 0, 1, 1}},
        {1799, 365, 23, 59, 59999999, {1799, 365, 23, 59, 59999999, 12, 31}},
        {1800, 0, 0, 0, 0, {1799, 365, 0, 0, 0, 12, 31}},  // day 0 spills back a year
        {2199, 365, 23, 59, 59999999, {2199, 365, 23, 59, 59999999, 12, 31}},
        {2199, 366, 0, 0, 0, {2200, 1, 0, 0, 0, 1, 1}},  // and a day past the end forward
        {2262, 100, 1, 2, 3000000, {2262, 100, 1, 2, 3000000, 4, 10}},
        {65535, 366, 23, 59, 0, {65536, 1, 23, 59, 0, 1, 1}},  // 65535 is a common year
        {-4, 366, 0, 0, 0, {-4, 366, 0, 0, 0, 12, 31}},        // a leap year before year 0
    };
    const TimePoint keptFrom = TimePoint(seconds(-5364662400));  // 1800-01-01
    const TimePoint keptUntil = TimePoint(seconds(7258118400));  // 2200-01-01
    for (const CalendarCase &c : cases) {
        SCOPED_TRACE(testing::Message() << c.year << " day " << c.day);
        BoardTimeline timeline;
        timeline.setCalendar(c.year, c.day, c.hours, c.minutes, c.micros, kStart);
        const TimePoint kept = timeline.at(kStart);
        EXPECT_GE(kept, keptFrom);
        EXPECT_LT(kept, keptUntil);
        const TimeOfYear shown = timeline.calendarOf(kept);
        EXPECT_EQ(shown.year, c.shown.year);
        EXPECT_EQ(shown.day, c.shown.day);
        EXPECT_EQ(shown.hours, c.shown.hours);
        EXPECT_EQ(shown.minutes, c.shown.minutes);
        EXPECT_EQ(shown.micros, c.shown.micros);
        EXPECT_EQ(shown.month, c.shown.month);
        EXPECT_EQ(shown.dayOfMonth, c.shown.dayOfMonth);
    }
}

TEST(BoardTimeline, AStalledBoardTakesANewFrequencyFromWhenItResumes) {
    BoardTimeline timeline;
    timeline.setOffset(seconds(5), kStart);
    timeline.stall(kStart + seconds(1));
    const TimePoint stalledAt = kStart + seconds(6);
    timeline.setFrequencyPpm(100000, kStart + seconds(2));
    EXPECT_EQ(timeline.at(kStart + seconds(30)), stalledAt) << "a new rate does not unstall the board";
    timeline.resume(kStart + seconds(40));
    EXPECT_FALSE(timeline.stalled());
    EXPECT_EQ(timeline.at(kStart + seconds(40)), stalledAt);
    EXPECT_EQ(timeline.at(kStart + seconds(50)), stalledAt + seconds(11)) << "10 s at 10 % fast";
    // A second stall holds, and resuming twice changes nothing.
    timeline.stall(kStart + seconds(50));
    timeline.stall(kStart + seconds(60));
    EXPECT_EQ(timeline.at(kStart + seconds(70)), stalledAt + seconds(11));
    timeline.resume(kStart + seconds(70));
    timeline.resume(kStart + seconds(80));
    EXPECT_EQ(timeline.at(kStart + seconds(80)), stalledAt + seconds(22));
}

const OscillatorPath &tcxoPath() {
    static const OscillatorPath path(*oscillator::findOscillatorClass("tcxo"), 7, 0);
    return path;
}

// The path's drift between two times since the loss, as the board rounds it.
Nanos drift(Nanos from, Nanos to) {
    return Nanos(std::llround((tcxoPath().errorAt(to) - tcxoPath().errorAt(from)) * 1e9));
}

TEST(BoardTimeline, AHoldoverDriftsFromTheLossAndEndsAtTheOffsetLastSet) {
    BoardTimeline timeline;
    timeline.setOffset(microseconds(250), kStart);
    const TimePoint lost = kStart + seconds(10);
    timeline.startHoldover(tcxoPath(), lost);
    EXPECT_EQ(timeline.at(lost), lost + microseconds(250));
    EXPECT_EQ(timeline.at(lost + hours(1)), lost + hours(1) + microseconds(250) + drift(Nanos(0), hours(1)));
    const auto truth = timeline.holdoverAt(lost + hours(1));
    ASSERT_TRUE(truth);
    EXPECT_EQ(truth->since, hours(1));
    EXPECT_EQ(truth->errorAtLoss, microseconds(250));
    EXPECT_EQ(truth->frequencyOffset, tcxoPath().frequencyOffset());
    EXPECT_EQ(truth->wander, tcxoPath().wanderAt(hours(1)));

    // Set during the holdover, the board drifts on from the time set.
    timeline.setOffset(seconds(1), lost + hours(2));
    EXPECT_EQ(timeline.at(lost + hours(3)), lost + hours(3) + seconds(1) + drift(hours(2), hours(3)));
    // A stall holds the time; resumed, the board drifts on from there.
    timeline.stall(lost + hours(3));
    const TimePoint stalledAt = timeline.at(lost + hours(3));
    EXPECT_EQ(timeline.at(lost + hours(4)), stalledAt);
    timeline.resume(lost + hours(4));
    EXPECT_EQ(timeline.at(lost + hours(5)), stalledAt + hours(1) + drift(hours(4), hours(5)));

    timeline.endHoldover();
    EXPECT_FALSE(timeline.holdoverAt(lost + hours(5)));
    EXPECT_EQ(timeline.at(lost + hours(6)), lost + hours(6) + (stalledAt - (lost + hours(4))))
        << "back on the reference, at the offset the resume left";
}

TEST(BoardTimeline, ClockAtIsTheFirstInstantTheBoardShowsTheTimeInAHoldover) {
    BoardTimeline timeline;
    timeline.setOffset(milliseconds(-3), kStart);
    timeline.startHoldover(tcxoPath(), kStart);
    for (const Nanos ahead : {Nanos(1), Nanos(microseconds(17774)), Nanos(hours(3) + Nanos(7)), Nanos(hours(30))}) {
        SCOPED_TRACE(ahead.count());
        const TimePoint wanted = kStart + ahead;
        const TimePoint clock = timeline.clockAt(wanted);
        EXPECT_GE(timeline.at(clock), wanted);
        EXPECT_LT(timeline.at(clock - Nanos(1)), wanted);
    }
}

TEST(BoardTimeline, KeepingTheTimeEndsTheDriftsWhereTheyStand) {
    BoardTimeline timeline;
    timeline.setFrequencyPpm(100, kStart);
    timeline.keepTime(kStart + seconds(1000));
    EXPECT_EQ(timeline.frequencyPpm(), 0);
    EXPECT_EQ(timeline.at(kStart + seconds(2000)), kStart + seconds(2000) + milliseconds(100));

    timeline.startHoldover(tcxoPath(), kStart + seconds(2000));
    const TimePoint shown = timeline.at(kStart + hours(5));
    timeline.keepTime(kStart + hours(5));
    EXPECT_FALSE(timeline.holdoverAt(kStart + hours(5)));
    EXPECT_EQ(timeline.at(kStart + hours(6)), shown + hours(1));
}

}  // namespace
