// A board that goes away under a running worker (its connection dropped, its
// emulator restarted) is closed and opened again on the keeper's backoff,
// told once each way, and its readings resume; a board that opens but never
// answers makes the waits grow instead of a busy loop.
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "board_keeper.h"
#include "clock_sync_worker.h"
#include "emulator_fixture.h"
#include "fakes.h"
#include "recording_log.h"
#include "velk_protocol.h"

namespace {

using namespace std::chrono_literals;
using namespace syncwright;
using namespace syncwright::testing;
namespace proto = velk::protocol;
using velk::emu::Fault;

// The wait is 2^(misses-1) seconds, capped at 30, then raised to the interval if that is longer.
// Five misses give 16 s, more than an interval of 10 s; three give 4 s, which an interval of 5 s
// overrides; an interval of 60 s goes past the cap. The row with 1000 misses needs a doubling that
// stops at the cap and does not overflow.
TEST(ReopenWait, OneSecondDoublingUpToThirtyNeverShorterThanTheInterval) {
    const struct {
        int misses;
        std::chrono::milliseconds interval;
        std::chrono::milliseconds wait;
    } cases[] = {
        {1, 1s, 1s},  {2, 1s, 2s},     {3, 1s, 4s},   {4, 1s, 8s},   {5, 1s, 16s}, {6, 1s, 30s},
        {7, 1s, 30s}, {1000, 1s, 30s}, {1, 60s, 60s}, {5, 10s, 16s}, {3, 5s, 5s},
    };
    for (const auto &c : cases)
        EXPECT_EQ(reopenWait(c.misses, c.interval), c.wait) << c.misses << " misses, interval " << c.interval.count();
}

// Runs the reading loop on its own thread against an emulated board, with the pauses in the test's
// hands. In these tests each runCycle adds one reading and one pause length.
class Keeper : public ::testing::Test {
protected:
    void SetUp() override {
        // The emulator's clock starts at second 56 of a minute; 26 s less puts the board at second
        // 30, inside the window above 0 and up to 55 that inSecondsWindow accepts.
        emulator.board().setBoardTime(emulator.clock().now() - std::chrono::seconds(26));
        setDeviceName(shared, emulator.name());
        shared.pauseMs = 1000;
        ASSERT_EQ(keeper.open(), VELK_SUCCESS);
        // Drops the open just made from the log, so the kOpen counts in the tests cover reopening
        // alone.
        emulator.board().clearLog();
        shared.running = 1;
        worker = std::jthread([this](std::stop_token stop) {
            RunReadingLoop(shared, sink, SamplingPlan::precise(1), host, pauseClock, stop, FirstReading::AtOnce,
                           &keeper);
        });
        // The first reading is over once the worker reaches this pause. That is why the expected
        // results start with Made and the lengths with the interval, and why a test can change the
        // board now without racing that reading.
        ASSERT_TRUE(pauseClock.awaitPause(1));
    }
    void TearDown() override {
        // The stop request has to come before the join, which would otherwise wait for a loop that
        // nobody ended.
        worker.request_stop();
        worker.join();
    }

    std::vector<ReadingResult> results() const {
        std::vector<ReadingResult> all;
        for (const Reading &r : sink.taken()) all.push_back(r.result);
        return all;
    }

    velk::testing::EmulatorFixture emulator;
    DaemonShared shared;
    FakeHostClock host;
    FakePauseClock pauseClock;
    RecordingSink sink;
    RecordingLog log;
    BoardKeeper keeper{shared, log};
    // Declared last and so destroyed first: its destructor stops and joins the thread while the
    // members the loop uses still exist.
    std::jthread worker;
};

using R = ReadingResult;

TEST_F(Keeper, ABoardDroppedAndThenRestartedIsOpenedAgainAndReadAtOnce) {
    // Dropped: the reading finds it gone, the handle is closed, and after
    // one second the board, still served, opens and is read.
    emulator.endpoint().device().dropConnections();
    ASSERT_TRUE(pauseClock.runCycle());
    EXPECT_EQ(shared.board, nullptr) << "the gone handle is closed";
    ASSERT_TRUE(pauseClock.runCycle());
    EXPECT_EQ(emulator.requestCount(proto::kOpen), 1u);
    ASSERT_EQ(log.count("no answer; its handle is closed"), 1) << log.all();
    ASSERT_EQ(log.count("opened again, answering after 1 s"), 1) << log.all();

    // Restarted: away for three tries, each waiting longer; back at the fourth.
    emulator.endpoint().stop();
    ::testing::internal::CaptureStdout();  // each failed open prints its "Last error" line
    // The first of these cycles finds the open handle dead; the next two try to open and fail.
    // Hence three StatusFailed readings and waits of 1, 2 and 4 s.
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(pauseClock.runCycle()) << i;
    ::testing::internal::GetCapturedStdout();
    emulator.endpoint().start();
    ASSERT_TRUE(pauseClock.runCycle());

    EXPECT_EQ(results(), (std::vector<R>{R::Made, R::StatusFailed, R::Made, R::StatusFailed, R::StatusFailed,
                                         R::StatusFailed, R::Made}));
    const std::vector<Reading> taken = sink.taken();
    EXPECT_EQ(taken.at(3).state, BoardState::Failed);
    EXPECT_EQ(taken.at(5).state, BoardState::Failed) << "failed while away";
    EXPECT_TRUE(taken.back().servesTime());
    EXPECT_EQ(pauseClock.lengths(), (std::vector<std::chrono::milliseconds>{1s, 1s, 1s, 1s, 2s, 4s, 1s}))
        << "the interval, the first wait, the interval; then 1, 2, 4 s away and the interval once back";
    // Opens tried while the endpoint was stopped did not reach the board, so its log holds one
    // from after the drop and one from after the restart.
    EXPECT_EQ(emulator.requestCount(proto::kOpen), 2u);
    EXPECT_EQ(log.count("no answer; its handle is closed"), 2) << log.all();
    EXPECT_EQ(log.count("opened again, answering after 3 s"), 1) << log.all();
    // Two losses and two returns; the failed tries in between add no lines.
    EXPECT_EQ(log.lines().size(), 4u) << log.all();
}

TEST_F(Keeper, ABoardThatOpensButNeverAnswersIsTriedLessAndLessOftenAndToldOnce) {
    // Status requests alone fail, so opening still works; 1000 is far more than six cycles use up.
    emulator.board().failNext(1000, Fault::Error, proto::kSyncStatus);
    for (int i = 0; i < 6; ++i) ASSERT_TRUE(pauseClock.runCycle()) << i;
    const std::vector<std::chrono::milliseconds> lengths = pauseClock.lengths();
    EXPECT_EQ(lengths, (std::vector<std::chrono::milliseconds>{1s, 1s, 2s, 4s, 8s, 16s, 30s}));
    EXPECT_EQ(emulator.requestCount(proto::kOpen), 5u) << "opened at each try, read in vain";
    // One more than the opens, because the first failure is on the handle SetUp opened.
    EXPECT_EQ(emulator.requestCount(proto::kClose), 6u) << "every handle closed";
    EXPECT_EQ(log.count("no answer"), 1) << log.all();
    // An open that succeeds is not told as a return; that takes an answered reading.
    EXPECT_EQ(log.count("answering"), 0) << log.all();
}

TEST_F(Keeper, ABoardThatAnswersAgainStartsTheWaitsOver) {
    emulator.board().failNext(2, Fault::Error, proto::kSyncStatus);
    for (int i = 0; i < 4; ++i) ASSERT_TRUE(pauseClock.runCycle()) << i;
    emulator.board().failNext(1, Fault::Error, proto::kSyncStatus);
    ASSERT_TRUE(pauseClock.runCycle());
    EXPECT_EQ(results(),
              (std::vector<R>{R::Made, R::StatusFailed, R::StatusFailed, R::Made, R::Made, R::StatusFailed}));
    // The two failures wait 1 s and 2 s, the two answered readings wait the interval, and the new
    // failure waits 1 s again. A miss count carried over would have made that last wait 4 s.
    EXPECT_EQ(pauseClock.lengths(), (std::vector<std::chrono::milliseconds>{1s, 1s, 2s, 1s, 1s, 1s}));
    EXPECT_EQ(log.count("no answer"), 2) << log.all();
}

}  // namespace
