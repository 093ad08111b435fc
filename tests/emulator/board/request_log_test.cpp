// The request log on its own: what the excerpt since the mark holds and
// counts as dropped after a mark, a clear and an overflow, in any order.
// The control socket's log command is tested with the board.
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "request_log.h"

namespace {

using velk::emu::LogExcerpt;
using velk::emu::RequestLog;

// Steps: a number records that many requests (numbered from 1, the code is
// the number), 'm' marks, 'c' clears.
struct ExcerptCase {
    const char *name;
    std::vector<std::string> steps;
    std::size_t firstNumber, held, dropped;
};

// Request number n goes to sources[n % size], nullptr being the log's own ring.
void play(RequestLog &log, const std::vector<std::string> &steps,
          const std::vector<RequestLog::Ring *> &sources = {nullptr}) {
    for (const std::string &step : steps) {
        if (step == "m") {
            log.mark();
        } else if (step == "c") {
            log.clear();
        } else {
            const std::size_t n = std::stoul(step);
            for (std::size_t i = 0; i < n; ++i) {
                const auto number = static_cast<uint32_t>(log.count() + 1);
                const uint8_t input[] = {static_cast<uint8_t>(number), static_cast<uint8_t>(number >> 8)};
                log.record(number, input, sources[number % sources.size()]);
            }
        }
    }
}

TEST(RequestLog, TheExcerptSinceTheMarkCountsWhatItNoLongerHolds) {
    const std::size_t depth = RequestLog::kDepth;
    const std::string overfull = std::to_string(depth + 3);
    const ExcerptCase cases[] = {
        {"nothing yet", {}, 1, 0, 0},
        {"no mark", {"3"}, 1, 3, 0},
        {"marked", {"3", "m", "2"}, 4, 2, 0},
        {"marked, nothing since", {"3", "m"}, 4, 0, 0},
        {"cleared after the mark", {"3", "m", "2", "c", "1"}, 6, 1, 2},
        {"cleared before the mark", {"3", "c", "2", "m", "1"}, 6, 1, 0},
        {"cleared, marked, nothing since", {"3", "c", "m"}, 4, 0, 0},
        {"overflowed, no mark", {overfull}, 4, depth, 3},
        {"overflowed before the mark", {overfull, "m", "1"}, depth + 4, 1, 0},
        {"marked, then overflowed", {"5", "m", overfull}, 9, depth, 3},
    };
    // All in the log's own ring, and spread over three connections' and it.
    for (const bool connections : {false, true})
        for (const ExcerptCase &c : cases) {
            SCOPED_TRACE(std::string(c.name) + (connections ? ", over connections" : ""));
            RequestLog log;
            const RequestLog::Source a = log.newSource(), b = log.newSource(), c3 = log.newSource();
            using Sources = std::vector<RequestLog::Ring *>;
            play(log, c.steps, connections ? Sources{a.get(), nullptr, b.get(), c3.get(), a.get()} : Sources{nullptr});
            const LogExcerpt excerpt = log.sinceMark();
            EXPECT_EQ(excerpt.firstNumber, c.firstNumber);
            ASSERT_EQ(excerpt.requests.size(), c.held);
            EXPECT_EQ(excerpt.dropped, c.dropped);
            for (std::size_t i = 0; i < c.held; ++i) {
                const auto number = static_cast<uint32_t>(c.firstNumber + i);
                ASSERT_EQ(excerpt.requests[i].code, number) << i;
                ASSERT_EQ(excerpt.requests[i].input,
                          (std::vector<uint8_t>{static_cast<uint8_t>(number), static_cast<uint8_t>(number >> 8)}));
            }
        }
}

TEST(RequestLog, ClearingForgetsTheRequestsHeldButNotTheirCount) {
    RequestLog log;
    play(log, {"4", "c"});
    EXPECT_TRUE(log.entries().empty());
    EXPECT_EQ(log.count(), 4u);
    play(log, {"1"});
    ASSERT_EQ(log.entries().size(), 1u);
    EXPECT_EQ(log.entries()[0].code, 5u);
}

// Slots are reused as the log wraps: an input, short or long (longer than
// any the device socket takes), reads back as recorded whatever the slot
// held before.
TEST(RequestLog, EveryInputReadsBackAsRecordedAcrossTheRingsReuse) {
    auto inputOf = [](std::size_t number) {
        const std::size_t sizes[] = {0, 1, 16, 52, 56, 57, 200};
        std::vector<uint8_t> input(sizes[(number * 5 + number / RequestLog::kDepth) % std::size(sizes)]);
        for (std::size_t i = 0; i < input.size(); ++i) input[i] = static_cast<uint8_t>(number * 31 + i);
        return input;
    };
    RequestLog log;
    // Two connections at different rates: their rings wrap at different times.
    const RequestLog::Source one = log.newSource(), other = log.newSource();
    const std::size_t total = 3 * RequestLog::kDepth + 7;
    for (std::size_t number = 1; number <= total; ++number)
        log.record(static_cast<uint32_t>(number), inputOf(number), number % 3 == 0 ? one.get() : other.get());
    const auto held = log.entries();
    ASSERT_EQ(held.size(), RequestLog::kDepth);
    for (std::size_t i = 0; i < held.size(); ++i) {
        const std::size_t number = total - RequestLog::kDepth + 1 + i;
        ASSERT_EQ(held[i].code, number) << i;
        ASSERT_EQ(held[i].input, inputOf(number)) << number;
    }
}

// A connection's ring goes once the connection has let go of it and the
// log holds none of its requests any more: not while either still holds.
TEST(RequestLog, AGoneConnectionsRingIsFreedOnceItsRequestsHaveLeftTheLog) {
    RequestLog log;
    RequestLog::Source gone = log.newSource();
    const RequestLog::Source staying = log.newSource();
    const uint8_t input[] = {1};
    log.record(1, input, gone.get());
    gone.reset();
    const RequestLog::Source next = log.newSource();
    EXPECT_EQ(log.ringsHeld(), 4u) << "its request is still held";
    ASSERT_EQ(log.entries().size(), 1u);
    for (std::size_t i = 0; i < RequestLog::kDepth; ++i) log.record(2, input, staying.get());
    const RequestLog::Source another = log.newSource();
    EXPECT_EQ(log.ringsHeld(), 4u) << "the log's own, staying, next, another";
    EXPECT_EQ(log.entries().front().code, 2u);

    RequestLog cleared;
    RequestLog::Source idle = cleared.newSource();
    cleared.record(1, input, idle.get());
    idle.reset();
    cleared.clear();
    EXPECT_EQ(cleared.ringsHeld(), 1u);
}

// A log kept for a thousand short connections (a script running a program
// again and again) takes a few slots for each; a long connection's ring
// grows to the whole ring and no further.
TEST(RequestLog, ShortConnectionsTakeFewSlotsAndALongOnesRingStopsAtTheDepth) {
    RequestLog log;
    const uint8_t input[] = {1};
    for (int run = 0; run < 1000; ++run) {
        const RequestLog::Source connection = log.newSource();
        log.record(1, input, connection.get());
        log.record(2, input, connection.get());
    }
    ASSERT_EQ(log.ringsHeld(), 1001u) << "all their requests are still held";
    EXPECT_LE(log.slotsReserved(), 1000u * 4);

    const RequestLog::Source longOne = log.newSource();
    for (std::size_t i = 0; i < 3 * RequestLog::kDepth; ++i) log.record(3, input, longOne.get());
    const RequestLog::Source next = log.newSource();
    EXPECT_EQ(log.ringsHeld(), 3u) << "the log's own, the long one, next";
    EXPECT_EQ(log.slotsReserved(), RequestLog::kDepth);
    EXPECT_EQ(log.entries().size(), RequestLog::kDepth);
}

}  // namespace
