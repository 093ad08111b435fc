// A board that stops answering: every request has a deadline of its own wait
// (the time-out of the three waits) plus the device's answer margin, after
// which the call fails with 14, the connection is ended and the device is
// taken for gone. The emulated board never answers here: its replies are
// delayed on a virtual clock that does not move. The margin is made small,
// so the deadlines pass in a fraction of a second of real time.
#include <atomic>
#include <chrono>
#include <csignal>
#include <functional>
#include <thread>
#include <utility>

#include <gtest/gtest.h>
#include <pthread.h>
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
        {"heartbeat",
         [](VelkBoard *b) {
             const uint32_t t = kTimeoutMs;
             return VELK_waitHeartbeat(b, &t);
         }},
        {"match",
         [](VelkBoard *b) {
             const uint32_t t = kTimeoutMs;
             return VELK_waitMatch(b, &t);
         }},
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

// The receive time-out a request leaves on the socket is never another's
// deadline: a request after a long wait still fails by its own margin, not
// by the wait's time-out, nor by the margin the handle had when it opened.
TEST(Deadlines, ARequestAfterALongWaitKeepsItsOwnDeadline) {
    EmulatorFixture emulator;
    VelkBoard *board = emulator.open();
    ASSERT_NE(board, nullptr);
    board->device->answerMarginMs = kMarginMs;
    VelkEvent e{};
    e.timeout = 60000;
    {
        BackgroundCall wait(emulator, [&] { return VELK_waitEvent(board, &e); });
        ASSERT_TRUE(emulator.board().awaitWaiters(1));
        std::this_thread::sleep_for(std::chrono::milliseconds(kMarginMs + 50));
        emulator.board().pushExternalEvent();
        ASSERT_EQ(wait.result(), VELK_SUCCESS);
    }
    emulator.board().setReplyDelay(24h);
    VelkTime t{};
    const auto start = Clock::now();
    BackgroundCall read(emulator, [&] { return VELK_getTime(board, &t); });
    EXPECT_EQ(read.result(10s), VELK_REQUEST_FAILED);
    const auto took = Clock::now() - start;
    EXPECT_GE(took, std::chrono::milliseconds(kMarginMs));
    // Far below the 5 s margin of the open and the wait's 60 s.
    EXPECT_LT(took, 3s) << "the request waited for a deadline not its own";
    EXPECT_EQ(VELK_close(board), VELK_SUCCESS);
}

// SIGUSR1 handled by a counter, with the given sigaction flags, for the
// test's lifetime.
class CountedSignal {
public:
    explicit CountedSignal(int flags) {
        count = 0;
        struct sigaction action {};
        action.sa_handler = [](int) { count.fetch_add(1, std::memory_order_relaxed); };
        action.sa_flags = flags;
        sigemptyset(&action.sa_mask);
        sigaction(SIGUSR1, &action, &previous_);
    }
    ~CountedSignal() { sigaction(SIGUSR1, &previous_, nullptr); }
    CountedSignal(const CountedSignal &) = delete;
    CountedSignal &operator=(const CountedSignal &) = delete;

    static inline std::atomic<int> count{0};

private:
    struct sigaction previous_ {};
};

// Runs `call` on a thread of its own, signalled every two milliseconds until
// it returns or `whileSignalled` returns false; returns its status. A call
// still running after five seconds of signals is a failure.
VelkStatus callUnderSignals(
    EmulatorFixture &emulator, std::function<VelkStatus()> call,
    const std::function<bool()> &whileSignalled = [] { return true; }) {
    std::atomic<bool> started{false};
    pthread_t caller{};
    BackgroundCall running(emulator, [&] {
        caller = pthread_self();
        started = true;
        return call();
    });
    while (!started) std::this_thread::yield();
    // The thread is joined only by result(): until then it can be signalled.
    const auto start = Clock::now();
    while (!running.finished() && whileSignalled()) {
        if (Clock::now() - start > 5s) {
            ADD_FAILURE() << "the call went on through five seconds of signals";
            break;
        }
        pthread_kill(caller, SIGUSR1);
        std::this_thread::sleep_for(2ms);
    }
    return running.result(10s);
}

// A signal handled while a request waits for its answer neither ends the
// request nor puts off its deadline, whether the handler asks for
// interrupted calls to be restarted or not.
TEST(Deadlines, SignalsDuringARequestNeitherEndItNorPutOffItsDeadline) {
    for (const int flags : {0, SA_RESTART}) {
        SCOPED_TRACE(flags == 0 ? "handler without SA_RESTART" : "handler with SA_RESTART");
        CountedSignal signal(flags);
        {
            SilentBoard board;
            ASSERT_NE(board.handle, nullptr);
            board.handle->device->answerMarginMs = 300;
            VelkTime t{};
            const auto start = Clock::now();
            // Bounded by callUnderSignals: a deadline put off by every signal
            // would never pass.
            EXPECT_EQ(callUnderSignals(board.emulator, [&] { return VELK_getTime(board.handle, &t); }),
                      VELK_REQUEST_FAILED);
            EXPECT_GE(Clock::now() - start, 300ms) << "gave up before the margin";
            EXPECT_GT(CountedSignal::count.load(), 10);
            EXPECT_EQ(VELK_close(board.handle), VELK_SUCCESS);
        }
        {
            EmulatorFixture emulator;
            VelkBoard *board = emulator.open();
            ASSERT_NE(board, nullptr);
            board->device->answerMarginMs = 20;
            VelkEvent e{};
            e.timeout = 60000;
            const int before = CountedSignal::count.load();
            const auto start = Clock::now();
            // Signalled for 200 ms (ten margins), then the event comes.
            const VelkStatus status = callUnderSignals(
                emulator, [&] { return VELK_waitEvent(board, &e); },
                [&] {
                    if (Clock::now() - start < 200ms) return true;
                    emulator.board().pushExternalEvent();
                    return false;
                });
            EXPECT_EQ(status, VELK_SUCCESS);
            EXPECT_GT(CountedSignal::count.load() - before, 10);
            EXPECT_EQ(VELK_close(board), VELK_SUCCESS);
        }
    }
}

}  // namespace
