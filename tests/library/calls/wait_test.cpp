// The three waits against the emulated board on its virtual clock: the
// heartbeat edge and the match crossing against their time-outs, time-tag
// events in order, FIFO overflow, a wait answered from a second connection,
// and a connection that goes away while a call waits. The blocking call runs
// on its own thread; the test waits until the board holds it, then moves the
// clock. Nothing sleeps for real.
#include <chrono>

#include <gtest/gtest.h>

#include "library_test_support.h"

namespace {

using namespace velk::libtest;
using namespace std::chrono_literals;
namespace proto = velk::protocol;

Bytes timeoutBytes(uint32_t ms, std::size_t size) {
    Bytes b(size, 0);
    proto::putU32(b.data(), ms);
    return b;
}

TEST(Waits, SendTheCallersTimeout) {
    // A failing board answers at once, whatever the time-out.
    OpenBoard board(0x7100);
    ASSERT_NE(board.handle(), nullptr);
    for (const uint32_t timeout : {0u, 1u, 1000u, 0x12345678u, 0xFFFFFFFFu}) {
        SCOPED_TRACE(timeout);
        board.clearLog();
        board.emulated().failNext(1, Fault::Error);
        EXPECT_EQ(VELK_waitHeartbeat(board.handle(), &timeout), VELK_REQUEST_FAILED);
        EXPECT_EQ(board.sentOnce(proto::kWaitHeartbeat), timeoutBytes(timeout, 4));

        board.clearLog();
        board.emulated().failNext(1, Fault::Error);
        EXPECT_EQ(VELK_waitMatch(board.handle(), &timeout), VELK_REQUEST_FAILED);
        EXPECT_EQ(board.sentOnce(proto::kWaitMatch), timeoutBytes(timeout, 4));

        board.clearLog();
        board.emulated().failNext(1, Fault::Error);
        VelkEvent e{};
        e.timeout = timeout;
        EXPECT_EQ(VELK_waitEvent(board.handle(), &e), VELK_REQUEST_FAILED);
        EXPECT_EQ(board.sentOnce(proto::kWaitEvent), timeoutBytes(timeout, 16));
    }
}

TEST(WaitHeartbeat, ReturnsAtTheNextEdgeOrTimesOut) {
    // 50 Hz on the 3 MHz family: divider 60000, one edge every 20 ms.
    const struct {
        const char *what;
        bool programmed;
        uint32_t timeout;
        std::chrono::milliseconds before, after;  // advanced before and after the check in between
        VelkStatus status;
    } cases[] = {
        {"edge before the time-out", true, 1000, 19ms, 1ms, VELK_SUCCESS},
        {"time-out before the edge", true, 10, 9ms, 1ms, VELK_NOT_READY},
        {"no heartbeat programmed", false, 500, 499ms, 1ms, VELK_NOT_READY},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        OpenBoard board;
        ASSERT_NE(board.handle(), nullptr);
        if (c.programmed) {
            const VelkHeartbeat hb{1, 0xE5, 0, 50.0};
            ASSERT_EQ(VELK_setHeartbeat(board.handle(), &hb), VELK_SUCCESS);
        }
        BackgroundCall wait(board.emulator(), [&] { return VELK_waitHeartbeat(board.handle(), &c.timeout); });
        ASSERT_TRUE(board.emulated().awaitWaiters(1));
        board.clock().advance(c.before);
        EXPECT_FALSE(wait.finished());
        EXPECT_TRUE(board.emulated().awaitWaiters(1, 1s));  // still held by the board
        board.clock().advance(c.after);
        EXPECT_EQ(wait.result(), c.status);
    }
}

TEST(WaitMatch, ReturnsWhenTheBoardReachesTheMatchOrTimesOut) {
    // The board starts at day 61 12:34:56.000000; the match is 4.5 s later.
    const struct {
        const char *what;
        uint32_t timeout;
        std::chrono::milliseconds before, after;
        VelkStatus status;
    } cases[] = {
        {"match before the time-out", 10000, 4499ms, 1ms, VELK_SUCCESS},
        {"time-out before the match", 3000, 2999ms, 1ms, VELK_NOT_READY},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        OpenBoard board;
        ASSERT_NE(board.handle(), nullptr);
        const VelkMatch m{0, 0.5, 35, 12, 61};
        ASSERT_EQ(VELK_setMatchTime(board.handle(), &m), VELK_SUCCESS);
        BackgroundCall wait(board.emulator(), [&] { return VELK_waitMatch(board.handle(), &c.timeout); });
        ASSERT_TRUE(board.emulated().awaitWaiters(1));
        board.clock().advance(c.before);
        EXPECT_FALSE(wait.finished());
        board.clock().advance(c.after);
        EXPECT_EQ(wait.result(), c.status);
    }
}

TEST(WaitEvent, TimesOutLeavingTheRecordAlone) {
    OpenBoard board;
    ASSERT_NE(board.handle(), nullptr);
    VelkEvent e;
    fillSentinel(e);
    e.timeout = 250;
    const Bytes before = bytesOf(e);
    BackgroundCall wait(board.emulator(), [&] { return VELK_waitEvent(board.handle(), &e); });
    ASSERT_TRUE(board.emulated().awaitWaiters(1));
    board.clock().advance(249ms);
    EXPECT_FALSE(wait.finished());
    board.clock().advance(1ms);
    EXPECT_EQ(wait.result(), VELK_NOT_READY);
    EXPECT_EQ(bytesOf(e), before);
}

TEST(WaitEvent, AnsweredBySimEventOnAnotherConnection) {
    OpenBoard board;
    ASSERT_NE(board.handle(), nullptr);
    VelkBoard *second = nullptr;
    ASSERT_EQ(VELK_open(&second, board.emulator().name().c_str()), VELK_SUCCESS);
    board.clearLog();

    VelkEvent e;
    fillSentinel(e);
    e.timeout = 60000;
    BackgroundCall wait(board.emulator(), [&] { return VELK_waitEvent(board.handle(), &e); });
    ASSERT_TRUE(board.emulated().awaitWaiters(1));
    EXPECT_EQ(VELK_simEvent(second), VELK_SUCCESS);
    EXPECT_EQ(wait.result(), VELK_SUCCESS);

    EXPECT_EQ(e.timeout, 60000u);
    EXPECT_DOUBLE_EQ(e.secsDouble, 56.0);
    EXPECT_EQ(e.minutes, 34);
    EXPECT_EQ(e.hours, 12);
    EXPECT_EQ(e.days, 61);
    EXPECT_EQ(e.year, 0);  // model 0x9070 carries no year
    EXPECT_EQ(e.extra[0], 0);
    EXPECT_EQ(e.extra[1], 0);

    const auto log = board.requests();
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[0].code, proto::kWaitEvent);
    EXPECT_EQ(log[0].input, timeoutBytes(60000, 16));
    EXPECT_EQ(log[1].code, proto::kSimEvent);
    EXPECT_TRUE(log[1].input.empty());
    release(second);
}

TEST(WaitEvent, TakesEventsOldestFirstWithYearAndExtraOnYearModels) {
    OpenBoard board(0x7100);
    ASSERT_NE(board.handle(), nullptr);
    ASSERT_EQ(VELK_simEvent(board.handle()), VELK_SUCCESS);  // 12:34:56.000
    board.clock().advance(1500ms);
    board.emulated().pushExternalEvent();  // 12:34:57.500
    board.clock().advance(63250ms);
    ASSERT_EQ(VELK_simEvent(board.handle()), VELK_SUCCESS);  // 12:36:00.750

    const struct {
        double secs;
        uint8_t minutes;
        uint8_t sequence;  // the emulated board's tag number, in the extra bytes
    } expected[] = {{56.0, 34, 1}, {57.5, 34, 2}, {0.75, 36, 3}};
    for (const auto &x : expected) {
        SCOPED_TRACE(int(x.sequence));
        VelkEvent e{};
        e.timeout = 0;
        ASSERT_EQ(VELK_waitEvent(board.handle(), &e), VELK_SUCCESS);
        EXPECT_DOUBLE_EQ(e.secsDouble, x.secs);
        EXPECT_EQ(e.minutes, x.minutes);
        EXPECT_EQ(e.hours, 12);
        EXPECT_EQ(e.days, 61);
        EXPECT_EQ(e.year, 2024);
        EXPECT_EQ(e.extra[0], x.sequence);
        EXPECT_EQ(e.extra[1], 0);
    }
    VelkEvent e{};
    EXPECT_EQ(VELK_waitEvent(board.handle(), &e), VELK_NOT_READY);  // empty, time-out 0
}

TEST(WaitEvent, FullFifoDropsTheNewestEvents) {
    constexpr int kDepth = 512;
    OpenBoard board(0x7000);
    ASSERT_NE(board.handle(), nullptr);
    for (int i = 0; i < kDepth + 2; ++i) {
        ASSERT_EQ(VELK_simEvent(board.handle()), VELK_SUCCESS);
        board.clock().advance(1ms);
    }
    VelkEvent e{};
    for (int i = 0; i < kDepth; ++i) {
        e.timeout = 0;
        ASSERT_EQ(VELK_waitEvent(board.handle(), &e), VELK_SUCCESS) << i;
    }
    // The last one kept is the 512th: 511 ms after the first, tag 512.
    EXPECT_NEAR(e.secsDouble, 56.511, 1e-9);
    EXPECT_EQ(e.extra[0], 0x00);
    EXPECT_EQ(e.extra[1], 0x02);
    e.timeout = 0;
    EXPECT_EQ(VELK_waitEvent(board.handle(), &e), VELK_NOT_READY);
}

TEST(Waits, ConnectionDroppedDuringTheWaitGives14Promptly) {
    const struct {
        const char *what;
        VelkStatus (*call)(VelkBoard *);
    } waits[] = {
        {"heartbeat",
         [](VelkBoard *b) {
             const uint32_t t = 60000;
             return VELK_waitHeartbeat(b, &t);
         }},
        {"match",
         [](VelkBoard *b) {
             const uint32_t t = 60000;
             return VELK_waitMatch(b, &t);
         }},
        {"event",
         [](VelkBoard *b) {
             VelkEvent e{};
             e.timeout = 60000;
             return VELK_waitEvent(b, &e);
         }},
    };
    for (const auto &w : waits) {
        SCOPED_TRACE(w.what);
        OpenBoard board;
        ASSERT_NE(board.handle(), nullptr);
        BackgroundCall wait(board.emulator(), [&] { return w.call(board.handle()); });
        ASSERT_TRUE(board.emulated().awaitWaiters(1));
        board.emulator().endpoint().device().dropConnections();
        EXPECT_EQ(wait.result(5s), VELK_REQUEST_FAILED);
        // The device is gone for good on this handle.
        VelkDate d{};
        EXPECT_EQ(VELK_getDate(board.handle(), &d), VELK_REQUEST_FAILED);
    }
}

TEST(SimEvent, RecordsTheBoardTimeForEveryModel) {
    // Sent for every model; the emulated board tags its current time.
    for (const uint16_t model : {0x7000, 0x7100, 0x9051, 0x9070, 0x1234}) {
        SCOPED_TRACE(hex16(model));
        OpenBoard board(model);
        ASSERT_NE(board.handle(), nullptr);
        board.clock().advance(2250ms);
        EXPECT_EQ(VELK_simEvent(board.handle()), VELK_SUCCESS);
        EXPECT_TRUE(board.sentOnce(proto::kSimEvent).empty());
        VelkEvent e{};
        ASSERT_EQ(VELK_waitEvent(board.handle(), &e), VELK_SUCCESS);
        EXPECT_DOUBLE_EQ(e.secsDouble, 58.25);
    }
}

TEST(FlushFIFO, EmptiesTheFifo) {
    OpenBoard board(0x9170);
    ASSERT_NE(board.handle(), nullptr);
    for (int i = 0; i < 3; ++i) ASSERT_EQ(VELK_simEvent(board.handle()), VELK_SUCCESS);
    board.clearLog();
    EXPECT_EQ(VELK_flushFIFO(board.handle()), VELK_SUCCESS);
    EXPECT_TRUE(board.sentOnce(proto::kFlushFifo).empty());
    VelkEvent e{};
    EXPECT_EQ(VELK_waitEvent(board.handle(), &e), VELK_NOT_READY);
}

TEST(FlushFIFO, RefusedOnSelectableClockModelsKeepingTheEvents) {
    for (const uint16_t model : {0x7000, 0x7100}) {
        SCOPED_TRACE(hex16(model));
        OpenBoard board(model);
        ASSERT_NE(board.handle(), nullptr);
        ASSERT_EQ(VELK_simEvent(board.handle()), VELK_SUCCESS);
        board.clearLog();
        EXPECT_EQ(VELK_flushFIFO(board.handle()), VELK_NOT_SUPPORTED);
        EXPECT_TRUE(board.nothingSent());
        VelkEvent e{};
        EXPECT_EQ(VELK_waitEvent(board.handle(), &e), VELK_SUCCESS);
    }
}

}  // namespace
