// The event FIFO and its generator on their own: sequence numbers over a
// flush and past 65535, the generator's rates and the instants it tags, and
// how a gap is split between the room left and the overflow count. The
// board's own event tests cover what a client sees.
#include <chrono>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <vector>

#include <gtest/gtest.h>

#include "event_fifo.h"

namespace {

using namespace std::chrono;
using velk::emu::EventFifo;
using velk::emu::EventGenerator;
using velk::emu::Nanos;
using velk::emu::TimeOfYear;
using velk::emu::TimePoint;

// Drives the event FIFO and the generator that fills it with made-up instants, so no test waits
// for real time. A generator is started with a rate and a start time; each generate call then
// pushes the events due by the given instant, asking a callback for each one's time tag. Events
// that find the FIFO full are only counted as overflows. The schedule moves on either way, so the
// order and the instants of the generate calls matter.
const TimePoint kStart = TimePoint(seconds(1709296496));

// The tag's content is irrelevant here; the tests look at sequence numbers, counts and instants.
TimeOfYear anyTime() { return TimeOfYear{2024, 61, 12, 34, 0, 3, 1}; }

TEST(EventFifo, SequenceNumbersGoOnOverAFlushAndWrapAfter65535) {
    EventFifo fifo;
    EXPECT_FALSE(fifo.pop());
    ASSERT_TRUE(fifo.push(anyTime()));
    ASSERT_TRUE(fifo.push(anyTime()));
    fifo.clear();
    ASSERT_TRUE(fifo.push(anyTime()));
    // The flushed events had used up 1 and 2.
    EXPECT_EQ(fifo.pop()->sequence, 3) << "a flush does not restart the numbering";

    // Popping after each push keeps the FIFO from filling while the numbers run up to 65535.
    for (int i = 4; i <= 65535; ++i) {
        ASSERT_TRUE(fifo.push(anyTime()));
        ASSERT_TRUE(fifo.pop());
    }
    // Numbering starts at 1 but wraps to 0, so 0 appears only after a full round.
    for (const uint16_t expected : {0, 1, 2}) {
        ASSERT_TRUE(fifo.push(anyTime()));
        EXPECT_EQ(fifo.pop()->sequence, expected);
    }
    EXPECT_EQ(fifo.overflows(), 0u);
}

struct RateCase {
    double asked;
    double kept;
    // Empty when the generator is stopped and no event is due.
    std::optional<Nanos> firstAfter;  // when the first event falls, after the start
};

TEST(EventGenerator, RatesOutsideItsRangeStopItOrAreCapped) {
    constexpr double inf = std::numeric_limits<double>::infinity();
    // The period is one second divided by the kept rate: 3 per second gives 333333333 ns. Too high
    // a finite rate is capped, so 5e9 becomes 1e9 with a 1 ns period, but one below kMinRate stops
    // the generator instead of being raised.
    const RateCase cases[] = {
        {10, 10, milliseconds(100)},
        {3, 3, Nanos(333333333)},  // the period is whole nanoseconds
        {EventGenerator::kMinRate, EventGenerator::kMinRate, seconds(1000000)},
        {1e9, 1e9, Nanos(1)},
        {5e9, 1e9, Nanos(1)},
        {0.9e-6, 0, std::nullopt},
        {0, 0, std::nullopt},
        {-5, 0, std::nullopt},
        {inf, 0, std::nullopt},
        {std::nan(""), 0, std::nullopt},
    };
    for (const RateCase &c : cases) {
        SCOPED_TRACE(c.asked);
        EventGenerator generator;
        generator.start(c.asked, kStart);
        EXPECT_EQ(generator.rate(), c.kept);
        const auto next = generator.nextAt();
        // Turned into a distance from the start, keeping "no next event" as an empty value.
        EXPECT_EQ(next ? std::optional<Nanos>(*next - kStart) : std::nullopt, c.firstAfter);
    }
}

TEST(EventGenerator, EachEventIsTaggedAtItsOwnInstantAndOnlyOnce) {
    EventGenerator generator;
    generator.start(10, kStart);
    EventFifo fifo;
    std::vector<TimePoint> tagged;
    const auto tagAt = [&tagged](TimePoint t) {
        tagged.push_back(t);
        return anyTime();
    };
    EXPECT_EQ(generator.generate(kStart - seconds(1), fifo, tagAt), 0u) << "before the start";
    EXPECT_EQ(generator.generate(kStart + Nanos(99999999), fifo, tagAt), 0u);
    EXPECT_EQ(generator.generate(kStart + milliseconds(100), fifo, tagAt), 1u) << "due on the edge itself";
    EXPECT_EQ(generator.generate(kStart + milliseconds(100), fifo, tagAt), 0u) << "not twice";
    // The events of 200 and 300 ms are both due by 350 ms, and each is tagged with its own
    // instant, not with 350.
    EXPECT_EQ(generator.generate(kStart + milliseconds(350), fifo, tagAt), 2u);
    EXPECT_EQ(tagged, (std::vector<TimePoint>{kStart + milliseconds(100), kStart + milliseconds(200),
                                              kStart + milliseconds(300)}));
    EXPECT_EQ(generator.nextAt(), kStart + milliseconds(400));

    // Started again, it counts from the new start.
    generator.start(10, kStart + milliseconds(350));
    // The event pending at 400 ms is dropped: 350 plus one period of 100 gives 450.
    EXPECT_EQ(generator.nextAt(), kStart + milliseconds(450));
    EXPECT_EQ(generator.generate(kStart + milliseconds(449), fifo, tagAt), 0u);
    // Restarting the generator leaves the events already in the FIFO alone.
    EXPECT_EQ(fifo.size(), 3u);
}

struct GapCase {
    std::size_t heldBefore;
    uint64_t due;
    std::size_t made;
    uint64_t overflows;
};

// With room for 2 and 5 events due, 2 are stored and 3 go to the overflow count.
TEST(EventGenerator, AGapFillsTheRoomLeftAndCountsTheRest) {
    const std::size_t depth = EventFifo::kDepth;
    const GapCase cases[] = {
        {0, 5, 5, 0},
        {depth - 2, 5, 2, 3},
        {depth, 5, 0, 5},
        {0, 1000000, depth, 1000000 - depth},
    };
    for (const GapCase &c : cases) {
        SCOPED_TRACE(testing::Message() << c.heldBefore << " held, " << c.due << " due");
        EventFifo fifo;
        for (std::size_t i = 0; i < c.heldBefore; ++i) fifo.push(anyTime());
        EventGenerator generator;
        // At 1000 per second the period is 1 ms, so c.due milliseconds after the start exactly
        // c.due events are due.
        generator.start(1000, kStart);
        std::size_t tagsAsked = 0;
        const auto made = generator.generate(kStart + milliseconds(c.due), fifo, [&](TimePoint) {
            ++tagsAsked;
            return anyTime();
        });
        EXPECT_EQ(made, c.made);
        EXPECT_EQ(tagsAsked, c.made) << "no tag is made for an event that does not fit";
        EXPECT_EQ(fifo.size(), c.heldBefore + c.made);
        EXPECT_EQ(fifo.overflows(), c.overflows);
        // Events that did not fit must advance the schedule too, or the next call would count them
        // again.
        EXPECT_EQ(generator.nextAt(), kStart + milliseconds(c.due + 1)) << "the counted events are not due again";
    }
}

}  // namespace
