// A board that stops answering: every request has a deadline of its own wait
// (the time-out of the three waits) plus the device's answer margin, after
// which the call fails with 14, the connection is ended and the device is
// taken for gone. The emulated board never answers here: its replies are
// delayed on a virtual clock that does not move. The margin is made small,
// so the deadlines pass in a fraction of a second of real time.
#include <chrono>
#include <functional>
#include <thread>
#include <utility>

#include <gtest/gtest.h>
#include <unistd.h>

#include "library_test_support.h"

namespace {

using namespace velk::libtest;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
namespace proto = velk::protocol;

constexpr uint32_t kMarginMs = 100;

// An emulated board that takes requests and never answers them, and a
// handle to it whose margin is kMarginMs. The handle is the test's to close.
struct SilentBoard {
    SilentBoard() {
        handle = emulator.open();
        if (handle == nullptr) return;
        handle->device->answerMarginMs = kMarginMs;
        emulator.board().setReplyDelay(24h);
    }
    EmulatorFixture emulator;
    VelkBoard *handle = nullptr;
};

// The status of `call` and how long it took, bounded by BackgroundCall.
std::pair<VelkStatus, Clock::duration> timed(SilentBoard &board, std::function<VelkStatus()> call) {
    const auto start = Clock::now();
    BackgroundCall running(board.emulator, std::move(call));
    const VelkStatus status = running.result(10s);
    return {status, Clock::now() - start};
}

TEST(Deadlines, AnUnansweredRequestFailsAndTheDeviceIsTakenForGone) {
    SilentBoard board;
    ASSERT_NE(board.handle, nullptr);
    VelkTime t;
    fillSentinel(t);
    const VelkTime before = byteCopy(t);
    const auto [status, took] = timed(board, [&] { return VELK_getTime(board.handle, &t); });
    EXPECT_EQ(status, VELK_REQUEST_FAILED);
    EXPECT_GE(took, std::chrono::milliseconds(kMarginMs)) << "gave up before the margin";
    EXPECT_TRUE(sameBytes(t, before));

    // The connection is ended, so the board's late answer has nowhere to go.
    auto &server = board.emulator.endpoint().device();
    for (int i = 0; i < 5000 && server.connectionCount() != 0; ++i) usleep(1000);
    EXPECT_EQ(server.connectionCount(), 0u);

    // Later calls fail at once without a request; the close releases.
    const std::size_t requests = board.emulator.board().requestCount();
    VelkDate d{};
    EXPECT_EQ(VELK_getDate(board.handle, &d), VELK_REQUEST_FAILED);
    EXPECT_EQ(VELK_simEvent(board.handle), VELK_REQUEST_FAILED);
    EXPECT_EQ(board.emulator.board().requestCount(), requests);
    EXPECT_EQ(VELK_close(board.handle), VELK_SUCCESS);
}

TEST(Deadlines, AWaitIsGivenItsTimeOutPlusTheMargin) {
    constexpr uint32_t kTimeoutMs = 300;
    const struct {
        const char *what;
        VelkStatus (*call)(VelkBoard *);
    } waits[] = {
        {"heartbeat", [](VelkBoard *b) { const uint32_t t = kTimeoutMs; return VELK_waitHeartbeat(b, &t); }},
        {"match", [](VelkBoard *b) { const uint32_t t = kTimeoutMs; return VELK_waitMatch(b, &t); }},
        {"event",
         [](VelkBoard *b) {
             VelkEvent e{};
             e.timeout = kTimeoutMs;
             return VELK_waitEvent(b, &e);
         }},
    };
    for (const auto &w : waits) {
        SCOPED_TRACE(w.what);
        SilentBoard board;
        ASSERT_NE(board.handle, nullptr);
        const auto [status, took] = timed(board, [&] { return w.call(board.handle); });
        EXPECT_EQ(status, VELK_REQUEST_FAILED);
        EXPECT_GE(took, std::chrono::milliseconds(kTimeoutMs + kMarginMs));
        EXPECT_EQ(VELK_close(board.handle), VELK_SUCCESS);
    }
}

TEST(Deadlines, AWaitAnsweredWithinItsTimeOutSucceedsLongAfterTheMargin) {
    EmulatorFixture emulator;
    VelkBoard *board = emulator.open();
    ASSERT_NE(board, nullptr);
    board->device->answerMarginMs = 20;
    VelkEvent e{};
    e.timeout = 60000;
    BackgroundCall wait(emulator, [&] { return VELK_waitEvent(board, &e); });
    ASSERT_TRUE(emulator.board().awaitWaiters(1));
    // Ten margins of real time, well within the wait's own time-out.
    std::this_thread::sleep_for(200ms);
    emulator.board().pushExternalEvent();
    EXPECT_EQ(wait.result(), VELK_SUCCESS);
    EXPECT_EQ(VELK_close(board), VELK_SUCCESS);
}

}  // namespace
