// Heartbeat and match waits on the virtual clock: when they return, when
// they time out, and what stops them ever returning.
#include <cerrno>

#include <gtest/gtest.h>

#include "velk_protocol.h"
#include "wire_client.h"

namespace {

using namespace velk::emutest;
namespace proto = velk::protocol;
using std::chrono::milliseconds;
using std::chrono::nanoseconds;
using std::chrono::seconds;

// Kept unsigned like the error in a reply, so that EXPECT_EQ never compares signed with unsigned.
constexpr uint32_t kTimedOut = ETIMEDOUT;

// One row of the table below. In the 3 MHz family a divider of 9000 gives 9000 / 3,000,000 s,
// which is 3 ms.
struct PeriodCase {
    const char *what;
    uint16_t model;
    // For a selectable clock the table writes 65536 minus the wanted count: 65536 - 30000 stores
    // 35536, and the 30000 counts at 10 MHz take 3 ms.
    uint16_t divider;
    uint8_t clockSelect;
    // At least 2 in every row, so that the waits of period - 1 ms below have some length.
    int periodMs;  // the period these settings give
};

// The counter clock of each model family: divider / clock, or on the
// models with a selectable clock, (65536 - divider) / the selected clock.
const PeriodCase kPeriods[] = {
    {"3 MHz family", 0x9070, 9000, 0, 3},
    {"3 MHz family ignores clock select", 0x9170, 6000, 3, 2},
    {"1 kHz family", 0x9052, 2, 0, 2},
    {"1 kHz family", 0x9172, 7, 0, 7},
    {"1.28 MHz", 0x9054, 2560, 0, 2},
    {"selectable, 10 MHz", 0x7000, 65536 - 30000, 0, 3},
    {"selectable, 3 MHz", 0x7000, 65536 - 6000, 1, 2},
    {"selectable, 1 MHz", 0x7100, 65536 - 4000, 2, 4},
    {"selectable, 1 kHz", 0x7100, 65536 - 5, 3, 5},
};

TEST(Heartbeat, PeriodFollowsTheModelsCounterClock) {
    // The four waits follow each other without a gap. For a period of 3 ms they cover 0 to 2, 2 to
    // 3, 3 to 5 and 5 to 6 ms, which pins the edges at 3 and 6 ms to the millisecond and shows
    // that the heartbeat repeats.
    for (const PeriodCase &c : kPeriods) {
        SCOPED_TRACE(testing::Message() << c.what << " model 0x" << std::hex << c.model);
        Session s(c.model);
        ASSERT_EQ(s.client.call(proto::kHeartbeat, heartbeatInput(c.divider, c.clockSelect)).error, 0u);
        const milliseconds period(c.periodMs);
        const milliseconds oneMs(1);
        // Edges fall at k * period from programming, so the first one is
        // after period - 1 ms and no later than period.
        EXPECT_EQ(s.waitAcross(proto::kWaitHeartbeat, c.periodMs - 1, period - oneMs), kTimedOut);
        EXPECT_EQ(s.waitAcross(proto::kWaitHeartbeat, 1, oneMs), 0u);
        // A wait that starts on an edge waits for the next one.
        EXPECT_EQ(s.waitAcross(proto::kWaitHeartbeat, c.periodMs - 1, period - oneMs), kTimedOut);
        EXPECT_EQ(s.waitAcross(proto::kWaitHeartbeat, 1, oneMs), 0u);
    }
}

TEST(Heartbeat, EdgesCountFromProgrammingNotFromTheWait) {
    Session s(0x9052);  // 1 kHz: divider 10 is 10 ms
    ASSERT_EQ(s.client.call(proto::kHeartbeat, heartbeatInput(10, 0)).error, 0u);
    // Nobody is waiting during these 6 ms; the edges must be counted all the same.
    s.emulator.clock().advance(milliseconds(6));
    // Next edge at 10 ms: 4 ms into the wait, not 10.
    EXPECT_EQ(s.waitAcross(proto::kWaitHeartbeat, 3, milliseconds(3)), kTimedOut);
    // 6 + 3 + 1 ms reaches the edge at 10 ms.
    EXPECT_EQ(s.waitAcross(proto::kWaitHeartbeat, 1, milliseconds(1)), 0u);
}

TEST(Heartbeat, NoHeartbeatMeansEveryWaitTimesOut) {
    struct Case {
        const char *what;
        uint16_t model;
        // Without a value the heartbeat request is not sent at all.
        std::optional<Bytes> program;
    } cases[] = {
        {"never programmed", 0x9070, std::nullopt},
        {"divider 0", 0x9070, heartbeatInput(0, 0)},
        {"divider 0, selectable clock", 0x7000, heartbeatInput(0, 1)},
        {"clock select out of range", 0x7100, heartbeatInput(100, 4)},
    };
    // A divider of 0 needs a rule of its own: by the formula above, 0x7000 at 3 MHz would give
    // 65536 / 3,000,000 s, about 22 ms, and the wait of one second would succeed.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Session s(c.model);
        if (c.program) {
            // The board accepts these settings without an error; they show only in the waits that
            // follow.
            ASSERT_EQ(s.client.call(proto::kHeartbeat, *c.program).error, 0u);
        }
        EXPECT_EQ(s.waitAcross(proto::kWaitHeartbeat, 1000, seconds(1)), kTimedOut);
    }
}

TEST(Heartbeat, AnEdgeAfterTheTimeOutIsATimeOutHoweverFarTheClockJumps) {
    Session s(0x9052);  // 1 kHz: divider 2000 is 2 s
    ASSERT_EQ(s.client.call(proto::kHeartbeat, heartbeatInput(2000, 0)).error, 0u);
    // The wait ends at 1 s and the edge is at 2 s. One jump to 5 s passes both, and the earlier
    // one decides. The next wait runs from 5 s to 6 s, and the third edge falls exactly there.
    EXPECT_EQ(s.waitAcross(proto::kWaitHeartbeat, 1000, seconds(5)), kTimedOut);
    // An edge exactly at the time-out still counts.
    EXPECT_EQ(s.waitAcross(proto::kWaitHeartbeat, 1000, seconds(5)), 0u);
}

TEST(Heartbeat, ReprogrammingDuringAWaitMovesItsEdge) {
    Session s(0x9052);
    // A second connection, because the first is taken up by its wait.
    WireClient other(s.emulator.endpoint().devicePath());
    auto pending = startCall(s.client, proto::kWaitHeartbeat, timeoutInput(10000));
    // Makes sure that the wait began while there was no heartbeat; otherwise the programming could
    // come first and the test would show nothing new.
    ASSERT_TRUE(s.emulator.board().awaitWaiters(1));
    ASSERT_EQ(other.call(proto::kHeartbeat, heartbeatInput(3000, 0)).error, 0u);
    // 3000 counts at 1 kHz are 3 s, well inside the time-out of 10 s, so only the new edge can end
    // the wait.
    s.emulator.clock().advance(seconds(3));
    EXPECT_EQ(pending.get().error, 0u);
}

// Board time at the start of every test: day 61, 12:34:56.000000.
constexpr uint16_t kDay = 61;

TEST(Match, ReturnsWhenTheBoardTimeReachesTheMatchTime) {
    Session s;
    // 12:35:01.000000, five seconds ahead.
    ASSERT_EQ(s.client.call(proto::kMatchTime, matchInput(kDay, 12, 35, 1000000)).error, 0u);
    EXPECT_EQ(s.waitAcross(proto::kWaitMatch, 4999, milliseconds(4999)), kTimedOut);
    // The time-out is far longer than the 1 ms that passes, so success can only come from the
    // match.
    EXPECT_EQ(s.waitAcross(proto::kWaitMatch, 1000, milliseconds(1)), 0u);
}

TEST(Match, FollowsTheBoardTimeNotTheHostClock) {
    Session s;
    ASSERT_EQ(s.client.call(proto::kSetTime, setTimeInput(200, 8, 0, 0)).error, 0u);
    // Seconds and microseconds share the last field: 2500000 is 2.5 s after 08:00:00.
    ASSERT_EQ(s.client.call(proto::kMatchTime, matchInput(200, 8, 0, 2500000)).error, 0u);
    EXPECT_EQ(s.waitAcross(proto::kWaitMatch, 2499, milliseconds(2499)), kTimedOut);
    // Match and time-out fall on the same instant here, and the match wins.
    EXPECT_EQ(s.waitAcross(proto::kWaitMatch, 1, milliseconds(1)), 0u);
}

TEST(Match, AMatchProgrammedDuringTheWaitEndsItWhenItFallsDue) {
    Session s;
    WireClient other(s.emulator.endpoint().devicePath());
    auto pending = startCall(s.client, proto::kWaitMatch, timeoutInput(10000));
    ASSERT_TRUE(s.emulator.board().awaitWaiters(1));
    s.emulator.clock().advance(seconds(1));
    // The board stands at 12:34:57 by now, so the match is 3 s ahead and falls due 4 s into a wait
    // of 10 s.
    ASSERT_EQ(other.call(proto::kMatchTime, matchInput(kDay, 12, 35, 0)).error, 0u);  // 12:35:00
    s.emulator.clock().advance(seconds(3));
    EXPECT_EQ(pending.get().error, 0u);
}

TEST(Match, TimesOutWhenTheMatchCannotFallDueInTime) {
    struct Case {
        const char *what;
        std::optional<Bytes> match;
        // Stops the board's time while the clock runs on. The match is one second ahead and is
        // never reached, yet the time-out still ends the wait.
        bool stall;
        uint32_t timeoutMs;
        nanoseconds advance;
    } cases[] = {
        {"no match programmed", std::nullopt, false, 2000, seconds(2)},
        {"match already past", matchInput(kDay, 12, 34, 0), false, 2000, seconds(2)},
        {"match earlier in the year", matchInput(1, 0, 0, 0), false, 2000, seconds(2)},
        {"stalled board", matchInput(kDay, 12, 34, 57000000), true, 5000, seconds(5)},
        {"match after the time-out, clock jumps past both", matchInput(kDay, 12, 35, 1000000), false, 2000,
         seconds(10)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Session s;
        if (c.match) {
            ASSERT_EQ(s.client.call(proto::kMatchTime, *c.match).error, 0u);
        }
        // Stalled only after the match is set, so the match is a valid one that lies ahead.
        if (c.stall) s.emulator.board().stall();
        EXPECT_EQ(s.waitAcross(proto::kWaitMatch, c.timeoutMs, c.advance), kTimedOut);
    }
}

TEST(Match, ImpossibleMatchFieldsNeverMatchAndNeverCrash) {
    Session s;
    // Both go to the same board, the second replacing the first. Each is accepted without an error
    // and then simply never falls due.
    for (const Bytes &match : {matchInput(0xFFFF, 0xFF, 0xFF, 0xFFFFFFFF), matchInput(400, 99, 99, 0)}) {
        ASSERT_EQ(s.client.call(proto::kMatchTime, match).error, 0u);
        EXPECT_EQ(s.waitAcross(proto::kWaitMatch, 1000, seconds(1)), kTimedOut);
    }
}

}  // namespace
