// A board set off the host clock by a known amount and running at a known
// frequency error: what a reference clock measurement is checked against.
#include <chrono>
#include <string>

#include <gtest/gtest.h>

#include "velk_protocol.h"
#include "wire_client.h"

namespace {

using namespace std::chrono;
using namespace velk::emutest;
using velk::testing::EmulatorFixture;
namespace proto = velk::protocol;

nanoseconds boardMinusClock(EmulatorFixture &emulator) { return emulator.board().boardTime() - emulator.clock().now(); }

TEST(OffsetAndFrequency, OffsetHoldsToTheMicrosecondAndTheFrequencyErrorAddsUp) {
    EmulatorFixture emulator;
    ASSERT_EQ(emulator.endpoint().command("offset 0.250001"), "ok");
    EXPECT_EQ(boardMinusClock(emulator), microseconds(250001));
    emulator.clock().advance(hours(1));
    EXPECT_EQ(boardMinusClock(emulator), microseconds(250001)) << "no frequency error: the offset stays";

    ASSERT_EQ(emulator.endpoint().command("frequency 100"), "ok");
    emulator.clock().advance(seconds(1000));  // 100 ppm of 1000 s: 0.1 s gained
    EXPECT_EQ(boardMinusClock(emulator), microseconds(350001));
    ASSERT_EQ(emulator.endpoint().command("frequency -50"), "ok");
    emulator.clock().advance(seconds(2000));  // and 0.1 s lost again
    EXPECT_EQ(boardMinusClock(emulator), microseconds(250001));
    EXPECT_EQ(statusField(emulator.board(), "offset-us"), "250001");
    EXPECT_EQ(statusField(emulator.board(), "frequency-ppm"), "-50");
}

TEST(OffsetAndFrequency, ChangingTheFrequencyNeverMovesTheBoardsTime) {
    EmulatorFixture emulator;
    ASSERT_EQ(emulator.endpoint().command("frequency 37.5"), "ok");
    emulator.clock().advance(seconds(3333));
    for (const char *command : {"frequency 0", "frequency -100000", "frequency 12.25"}) {
        SCOPED_TRACE(command);
        const auto before = emulator.board().boardTime();
        ASSERT_EQ(emulator.endpoint().command(command), "ok");
        EXPECT_EQ(emulator.board().boardTime(), before);
    }
}

TEST(OffsetAndFrequency, TheLibraryReadsTheOffsetBoardTime) {
    Session s;
    // The clock stands at 12:34:56.000000 on day 61.
    ASSERT_EQ(s.emulator.endpoint().command("offset -1.000250"), "ok");
    VelkBoard *board = s.emulator.open();
    ASSERT_NE(board, nullptr);
    VelkTime time{};
    ASSERT_EQ(VELK_getTime(board, &time), VELK_SUCCESS);
    EXPECT_EQ(time.minutes, 34);
    EXPECT_DOUBLE_EQ(time.secsDouble, 54.99975);
    EXPECT_EQ(VELK_close(board), VELK_SUCCESS);
}

TEST(OffsetAndFrequency, AnOffsetReplacesTheTimeASetTimeOrStallLeft) {
    EmulatorFixture emulator;
    ASSERT_EQ(emulator.endpoint().command("year 2999"), "ok");
    ASSERT_EQ(emulator.endpoint().command("offset 2"), "ok");
    EXPECT_EQ(boardMinusClock(emulator), seconds(2));
    EXPECT_EQ(statusField(emulator.board(), "time").substr(0, 4), "2024");

    ASSERT_EQ(emulator.endpoint().command("stall"), "ok");
    ASSERT_EQ(emulator.endpoint().command("offset 0.5"), "ok");
    emulator.clock().advance(seconds(10));
    EXPECT_EQ(boardMinusClock(emulator), milliseconds(500) - seconds(10)) << "still stalled, at clock + 0.5 s";
    ASSERT_EQ(emulator.endpoint().command("resume"), "ok");
    emulator.clock().advance(seconds(10));
    EXPECT_EQ(boardMinusClock(emulator), milliseconds(500) - seconds(10));
}

TEST(OffsetAndFrequency, AMatchFollowsABoardThatRunsFast) {
    Session s;
    ASSERT_EQ(s.emulator.endpoint().command("frequency 100000"), "ok");  // 11 board seconds in 10
    // 12:35:07.000000 on the board: 11 s ahead, 10 s of the clock.
    ASSERT_EQ(s.client.call(proto::kMatchTime, matchInput(61, 12, 35, 7000000)).error, 0u);
    EXPECT_EQ(s.waitAcross(proto::kWaitMatch, 9999, milliseconds(9999)), uint32_t{ETIMEDOUT});
    EXPECT_EQ(s.waitAcross(proto::kWaitMatch, 1000, milliseconds(1)), 0u);
}

TEST(OffsetAndFrequency, AMatchOnADriftingBoardFallsDueTheInstantTheBoardReachesIt) {
    Session s;
    // 37.5 ppm fast from the start: x ns of the clock after it the board is
    // x + round(x * 37.5e-6) ns ahead of its start. The match, 17774 us ahead,
    // is reached first at the x found here; a nanosecond before, the board
    // is a nanosecond short of it and the wait goes on.
    ASSERT_EQ(s.emulator.endpoint().command("frequency 37.5"), "ok");
    ASSERT_EQ(s.client.call(proto::kMatchTime, matchInput(61, 12, 34, 56017774)).error, 0u);
    const int64_t target = 17774000;
    int64_t x = target * 10000000 / 10000375 - 2;
    while (x + (x * 375 + 5000000) / 10000000 < target) ++x;
    auto pending = startCall(s.client, proto::kWaitMatch, timeoutInput(1000));
    ASSERT_TRUE(s.emulator.board().awaitWaiters(1));
    s.emulator.clock().advance(nanoseconds(x - 1));
    s.emulator.clock().advance(nanoseconds(1));
    EXPECT_EQ(pending.get().error, 0u);
}

}  // namespace
