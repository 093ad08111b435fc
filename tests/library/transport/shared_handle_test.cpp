// One handle used from several threads at once, as a program sharing its
// board between threads uses it: every call gets its own answer, and a wait
// on one thread holds up no call on another. The board runs on its virtual
// clock; the thread that simulates events moves it, so nothing sleeps.
#include <atomic>
#include <chrono>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

#include <gtest/gtest.h>

#include "library_test_support.h"

namespace {

using namespace velk::libtest;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Enough calls to see replies handed to the wrong caller many times over
// on a transport that mixes them up; fewer where a sanitizer slows each one.
#if defined(__SANITIZE_THREAD__) || defined(__SANITIZE_ADDRESS__)
constexpr uint64_t kCalls = 50000;
#else
constexpr uint64_t kCalls = 100000;
#endif

// The calls made and the wrong answers among them, over every thread.
struct Tally {
    std::atomic<uint64_t> calls{0};
    std::atomic<uint64_t> wrong{0};
    std::atomic<bool> stop{false};

    void count(bool right) {
        if (!right) wrong.fetch_add(1);
        if (calls.fetch_add(1) + 1 >= kCalls) stop = true;
    }
};

// What the thread that waits for events must get from its next wait: set
// by the simulating thread before it ends the wait.
class Plan {
public:
    struct Answer {
        bool event = false;  // an event, else the wait's time-out
        double secsDouble = 0;
        uint8_t minutes = 0, hours = 0;
        uint16_t days = 0;
    };
    void set(const Answer &a) {
        std::lock_guard guard(mutex_);
        answer_ = a;
    }
    bool matches(VelkStatus s, const VelkEvent &e) const {
        std::lock_guard guard(mutex_);
        if (!answer_.event) return s == VELK_NOT_READY;
        return s == VELK_SUCCESS && e.secsDouble == answer_.secsDouble && e.minutes == answer_.minutes &&
               e.hours == answer_.hours && e.days == answer_.days;
    }

private:
    mutable std::mutex mutex_;
    Answer answer_;
};

// Waits until `done` reaches `count`, for at most a few seconds of real time.
bool awaitCount(const std::atomic<uint64_t> &done, uint64_t count) {
    const auto until = Clock::now() + 5s;
    while (done.load() < count)
        if (Clock::now() > until)
            return false;
        else
            std::this_thread::yield();
    return true;
}

// Four threads on one handle: dates, synchronization status, event waits
// with 100 ms time-outs, and an event simulated every 20 ms of the board's
// time with a wait left to expire after every fourth. The event thread and
// the simulating thread take turns (the simulating one moves the clock only
// once the wait is held by the board); the other two call as fast as they
// can meanwhile.
TEST(SharedHandle, FourThreadsEachGetTheirOwnAnswers) {
    OpenBoard board;
    VelkBoard *handle = board.handle();
    ASSERT_NE(handle, nullptr);
    Tally tally;
    Plan plan;
    std::atomic<uint64_t> turnsTaken{0};
    std::atomic<uint64_t> failedTurns{0};

    std::vector<std::thread> threads;
    threads.emplace_back([&] {
        while (!tally.stop) {
            VelkDate d{};
            const bool right = VELK_getDate(handle, &d) == VELK_SUCCESS && d.year == 2024 && d.month == 3 && d.day == 1;
            tally.count(right);
        }
    });
    threads.emplace_back([&] {
        while (!tally.stop) {
            uint8_t block[4] = {0, 0, 0, 0};
            tally.count(VELK_synchStatus(handle, block) == VELK_SUCCESS && block[0] == 1);
        }
    });
    // Set before the simulating thread ends the last wait it will end.
    std::atomic<bool> lastTurn{false};
    threads.emplace_back([&] {
        for (uint64_t turn = 0;; ++turn) {
            VelkEvent e{};
            e.timeout = 100;
            const VelkStatus s = VELK_waitEvent(handle, &e);
            tally.count(plan.matches(s, e));
            turnsTaken = turn + 1;
            if (lastTurn) return;
        }
    });
    threads.emplace_back([&] {
        for (uint64_t turn = 0;; ++turn) {
            if (!board.emulated().awaitWaiters(1, 5s)) {
                failedTurns.fetch_add(1);
                break;
            }
            const bool last = tally.stop;
            lastTurn = last;
            if (turn % 5 == 4) {
                plan.set({});
                board.clock().advance(150ms);
            } else {
                board.clock().advance(20ms);
                VelkTime t{};
                const bool read = VELK_getTime(handle, &t) == VELK_SUCCESS;
                tally.count(read && t.days == 61 && t.hours == 12);
                plan.set({true, t.secsDouble, t.minutes, t.hours, t.days});
                tally.count(VELK_simEvent(handle) == VELK_SUCCESS);
            }
            if (!awaitCount(turnsTaken, turn + 1)) {
                failedTurns.fetch_add(1);
                break;
            }
            if (last) break;
        }
        lastTurn = true;
        tally.stop = true;
    });
    for (auto &t : threads) t.join();

    EXPECT_GE(tally.calls.load(), kCalls);
    EXPECT_EQ(tally.wrong.load(), 0u) << "wrong answers in " << tally.calls.load() << " calls";
    EXPECT_EQ(failedTurns.load(), 0u) << "an event wait that never returned";
    EXPECT_GT(turnsTaken.load(), 10u);
}

// A call on one thread while another waits on the same handle is answered
// at once, not after the wait: here the wait would last seconds of real
// time (its board time never comes), the call gets its answer in far less.
TEST(SharedHandle, ACallIsAnsweredWhileAnotherThreadWaits) {
    OpenBoard board;
    VelkBoard *handle = board.handle();
    ASSERT_NE(handle, nullptr);
    VelkEvent e{};
    e.timeout = 3000;
    BackgroundCall wait(board.emulator(), [&] { return VELK_waitEvent(handle, &e); });
    ASSERT_TRUE(board.emulated().awaitWaiters(1));

    const auto t0 = Clock::now();
    VelkTime t{};
    EXPECT_EQ(VELK_getTime(handle, &t), VELK_SUCCESS);
    EXPECT_LT(Clock::now() - t0, 1s) << "the call waited for the other thread's wait";
    EXPECT_EQ(t.days, 61);
    EXPECT_FALSE(wait.finished());
    // The call's connection became an open device as the first did.
    namespace proto = velk::protocol;
    EXPECT_EQ(board.emulator().requestCodes(), (std::vector<uint32_t>{proto::kWaitEvent, proto::kOpen, proto::kTime}));

    // The event, simulated on the same handle, ends the wait with its time.
    ASSERT_EQ(VELK_simEvent(handle), VELK_SUCCESS);
    EXPECT_EQ(wait.result(), VELK_SUCCESS);
    EXPECT_EQ(e.secsDouble, t.secsDouble);
}

// A device found gone by one call is gone for every call on the handle:
// a call that gets no answer by its deadline ends a wait in progress on
// another thread at once, and later calls fail without being sent.
TEST(SharedHandle, ADeviceGoneForOneCallIsGoneForAll) {
    OpenBoard board;
    VelkBoard *handle = board.handle();
    ASSERT_NE(handle, nullptr);
    handle->device->answerMarginMs = 20;
    const uint32_t timeout = 3000;  // board time that never comes
    BackgroundCall wait(board.emulator(), [&] { return VELK_waitHeartbeat(handle, &timeout); });
    ASSERT_TRUE(board.emulated().awaitWaiters(1));

    board.emulated().setReplyDelay(std::chrono::seconds(1));  // on the board's clock, which stays
    VelkTime t{};
    EXPECT_EQ(VELK_getTime(handle, &t), VELK_REQUEST_FAILED);
    EXPECT_EQ(wait.result(1s), VELK_REQUEST_FAILED) << "the wait outlived its device";
    board.emulated().setReplyDelay(std::chrono::seconds(0));
    board.clearLog();
    EXPECT_EQ(VELK_getTime(handle, &t), VELK_REQUEST_FAILED);
    EXPECT_TRUE(board.nothingSent());
}

// A further connection goes to the board that was opened, or to none: a
// path that now names another board's socket makes the device gone at once,
// and that board never sees a request.
TEST(SharedHandle, AnotherBoardAtThePathIsNeverReached) {
    OpenBoard board;
    VelkBoard *handle = board.handle();
    ASSERT_NE(handle, nullptr);
    const std::string path = board.emulator().dir() + "/" + board.emulator().name();
    for (const std::string suffix : {"", ".control"})
        ASSERT_EQ(std::rename((path + suffix).c_str(), (path + suffix + ".moved").c_str()), 0);
    velk::emu::BoardEndpoint &other = board.emulator().addBoard(0x9070, board.emulator().name());
    const uint32_t timeout = 3000;
    BackgroundCall wait(board.emulator(), [&] { return VELK_waitHeartbeat(handle, &timeout); });
    ASSERT_TRUE(board.emulated().awaitWaiters(1));

    const auto t0 = Clock::now();
    VelkTime t{};
    EXPECT_EQ(VELK_getTime(handle, &t), VELK_REQUEST_FAILED);
    EXPECT_LT(Clock::now() - t0, 1s) << "the call was not refused at once";
    EXPECT_EQ(wait.result(1s), VELK_REQUEST_FAILED);
    EXPECT_EQ(other.board().requestCount(), 0u);
}

// Closing a handle while another thread waits on it is the caller's fault,
// but ends sanely: the close is answered at once, the wait ends with 14,
// and the handle is released after it.
TEST(SharedHandle, CloseDuringAWaitEndsTheWait) {
    EmulatorFixture emulator;
    VelkBoard *handle = emulator.open();
    ASSERT_NE(handle, nullptr);
    const uint32_t timeout = 3000;
    BackgroundCall wait(emulator, [&] { return VELK_waitHeartbeat(handle, &timeout); });
    ASSERT_TRUE(emulator.board().awaitWaiters(1));

    const auto t0 = Clock::now();
    EXPECT_EQ(VELK_close(handle), VELK_SUCCESS);
    EXPECT_LT(Clock::now() - t0, 1s);
    EXPECT_EQ(wait.result(1s), VELK_REQUEST_FAILED);
    EXPECT_EQ(emulator.requestCount(velk::protocol::kClose), 1u);
}

// A handle opened through a relative device directory reaches its board
// on further connections after the program changed its directory.
TEST(SharedHandle, FurtherConnectionsFollowARelativeDeviceDirectory) {
    EmulatorFixture emulator;
    char previous[PATH_MAX];
    ASSERT_NE(getcwd(previous, sizeof previous), nullptr);
    ASSERT_EQ(chdir(emulator.dir().c_str()), 0);
    setenv("VELK_DEVICE_DIR", ".", 1);
    VelkBoard *handle = emulator.open();
    setenv("VELK_DEVICE_DIR", emulator.dir().c_str(), 1);
    ASSERT_EQ(chdir("/"), 0);
    ASSERT_NE(handle, nullptr);
    {
        const uint32_t timeout = 3000;
        BackgroundCall wait(emulator, [&] { return VELK_waitHeartbeat(handle, &timeout); });
        ASSERT_TRUE(emulator.board().awaitWaiters(1));
        VelkTime t{};
        EXPECT_EQ(VELK_getTime(handle, &t), VELK_SUCCESS);
        emulator.clock().advance(std::chrono::milliseconds(timeout));
        EXPECT_EQ(wait.result(), VELK_NOT_READY);
    }
    EXPECT_EQ(VELK_close(handle), VELK_SUCCESS);
    EXPECT_EQ(chdir(previous), 0);
}

}  // namespace
