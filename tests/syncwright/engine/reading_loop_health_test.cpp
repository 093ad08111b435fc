// The worker's loop keeps the board's health for its run: every reading it
// hands on carries the state and the time since the reference was lost, and
// within the holdover budget an unsynchronized board is still read.
#include <chrono>
#include <mutex>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "clock_sync_worker.h"
#include "emulator_fixture.h"
#include "fakes.h"
#include "velk_protocol.h"

namespace {

using namespace std::chrono_literals;
using namespace syncwright;
using namespace syncwright::testing;
namespace proto = velk::protocol;
using velk::emu::Fault;

// What the board does before a reading.
enum class Board { ReferenceOn, ReferenceOff, StatusFails };

struct Step {
    Board board;
    ReadingResult result;
    BoardState state;
    int sinceLost;  // seconds
    bool boardSynchronized;
};

struct LoopCase {
    const char *name;
    int holdover;  // seconds
    std::vector<Step> steps;
};

void PrintTo(const LoopCase &c, std::ostream *os) { *os << c.name; }

class Loop : public ::testing::Test {
protected:
    void SetUp() override {
        shared.board = emulator.open();
        ASSERT_NE(shared.board, nullptr);
        shared.running = 1;
        shared.pauseMs = 1000;
    }
    void TearDown() override {
        if (worker.joinable()) {
            worker.request_stop();
            worker.join();
        }
        if (shared.board != nullptr) VELK_close(shared.board);
    }

    void prepare(Board b) {
        switch (b) {
        case Board::ReferenceOn: emulator.board().setReference(true); break;
        case Board::ReferenceOff: emulator.board().setReference(false); break;
        case Board::StatusFails: emulator.board().failNext(1, Fault::Busy, proto::kSyncStatus); break;
        }
    }

    velk::testing::EmulatorFixture emulator;
    DaemonShared shared;
    FakeHostClock host;
    // Read once before each reading, 1 s on each time: the readings are 1 s
    // apart on the pause clock.
    FakePauseClock pauseClock;
    RecordingSink sink;
    std::jthread worker;
};

class LoopHealth : public Loop, public ::testing::WithParamInterface<LoopCase> {};

TEST_P(LoopHealth, FillsEveryReadingWithTheStateItLeaves) {
    const LoopCase &c = GetParam();
    SamplingPlan plan = SamplingPlan::precise(2);
    plan.holdover = std::chrono::seconds(c.holdover);
    prepare(c.steps.front().board);
    worker = std::jthread([&](std::stop_token stop) {
        RunReadingLoop(shared, sink, plan, host, pauseClock, stop, FirstReading::AtOnce);
    });
    ASSERT_TRUE(pauseClock.awaitPause(1));
    for (std::size_t i = 1; i < c.steps.size(); ++i) {
        prepare(c.steps[i].board);
        ASSERT_TRUE(pauseClock.runCycle());
    }
    const std::vector<Reading> taken = sink.taken();
    ASSERT_EQ(taken.size(), c.steps.size());
    for (std::size_t i = 0; i < taken.size(); ++i) {
        SCOPED_TRACE("reading " + std::to_string(i + 1));
        const Step &s = c.steps[i];
        EXPECT_EQ(taken[i].result, s.result) << describe(taken[i].result);
        EXPECT_EQ(taken[i].state, s.state) << nameOf(taken[i].state);
        EXPECT_EQ(taken[i].sinceReferenceLost, std::chrono::seconds(s.sinceLost));
        EXPECT_EQ(taken[i].boardSynchronized, s.boardSynchronized);
        EXPECT_EQ(taken[i].servesTime(), s.state == BoardState::Locked || s.state == BoardState::Holdover);
    }
}

using B = Board;
using R = ReadingResult;
using St = BoardState;

INSTANTIATE_TEST_SUITE_P(Cases, LoopHealth,
                         ::testing::Values(LoopCase{"WithoutABudgetAsBefore",
                                                    0,
                                                    {{B::ReferenceOn, R::Made, St::Locked, 0, true},
                                                     {B::ReferenceOff, R::NotSynchronized, St::Unlocked, 1, false},
                                                     {B::ReferenceOn, R::Made, St::Locked, 0, true}}},
                                           LoopCase{"HoldoverWithinTheBudgetThenUnlockedThenLockedAgain",
                                                    3,
                                                    {{B::ReferenceOn, R::Made, St::Locked, 0, true},
                                                     {B::ReferenceOff, R::Made, St::Holdover, 1, false},
                                                     {B::ReferenceOff, R::Made, St::Holdover, 2, false},
                                                     {B::ReferenceOff, R::NotSynchronized, St::Unlocked, 3, false},
                                                     {B::ReferenceOn, R::Made, St::Locked, 0, true},
                                                     {B::StatusFails, R::StatusFailed, St::Failed, 1, false},
                                                     {B::ReferenceOff, R::Made, St::Holdover, 2, false}}},
                                           LoopCase{"NeverLockedIsNotHeldOver",
                                                    600,
                                                    {{B::ReferenceOff, R::NotSynchronized, St::Unlocked, 0, false},
                                                     {B::ReferenceOff, R::NotSynchronized, St::Unlocked, 0, false}}}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(Loop, WithoutABoardEveryReadingFails) {
    VELK_close(shared.board);
    shared.board = nullptr;
    worker = std::jthread([&](std::stop_token stop) {
        RunReadingLoop(shared, sink, SamplingPlan::precise(), host, pauseClock, stop, FirstReading::AtOnce);
    });
    ASSERT_TRUE(pauseClock.awaitPause(1));
    const std::vector<Reading> taken = sink.taken();
    ASSERT_EQ(taken.size(), 1u);
    EXPECT_EQ(taken[0].state, BoardState::Failed);
    EXPECT_FALSE(taken[0].servesTime());
}

}  // namespace
