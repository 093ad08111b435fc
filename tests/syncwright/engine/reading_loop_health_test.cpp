// The worker's loop keeps the board's health for its run: every reading it
// hands on carries the state and the time since the reference was lost, and
// within the holdover budget an unsynchronized board is still read; and the
// bound on its time error, which unlocks the board past the run's maxError.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <mutex>
#include <optional>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "clock_sync_worker.h"
#include "emulator_fixture.h"
#include "fakes.h"
#include "oscillator/oscillator_class.h"
#include "velk_protocol.h"

namespace {

using namespace std::chrono_literals;
using namespace syncwright;
using namespace syncwright::testing;
namespace proto = velk::protocol;
using velk::emu::Fault;

// What the board does before a reading.
enum class Board { ReferenceOn, ReferenceOff, StatusFails };

// One reading of a case: what is done to the board beforehand, then what the reading must say. The
// result and boardSynchronized are separate because a holdover reading is made although the board
// is not synchronized.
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

// The worker's loop on an emulated board, its readings recorded.
class Loop : public ::testing::Test {
protected:
    void SetUp() override {
        shared.board = emulator.open();
        ASSERT_NE(shared.board, nullptr);
        shared.running = 1;
        shared.pauseMs = 1000;
    }
    void TearDown() override {
        // The worker uses shared.board, so it must be stopped and joined before the board is
        // closed. This also covers a test that left early on a failed assertion with its loop
        // still running.
        if (worker.joinable()) {
            worker.request_stop();
            worker.join();
        }
        // Null when SetUp failed to open the board, or when the test closed it itself.
        if (shared.board != nullptr) VELK_close(shared.board);
    }

    void prepare(Board b) {
        switch (b) {
        case Board::ReferenceOn: emulator.board().setReference(true); break;
        case Board::ReferenceOff: emulator.board().setReference(false); break;
        // Arms a single failed status request and leaves the reference as the step before had it.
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
    // Declared last and so destroyed first: the thread is joined before the clocks, the sink and
    // the shared state it refers to go away.
    std::jthread worker;
};

class LoopHealth : public Loop, public ::testing::WithParamInterface<LoopCase> {};

TEST_P(LoopHealth, FillsEveryReadingWithTheStateItLeaves) {
    const LoopCase &c = GetParam();
    SamplingPlan plan = SamplingPlan::precise(2);
    plan.holdover = std::chrono::seconds(c.holdover);
    // The loop takes its first reading at once, so the first step must be in place before the
    // thread starts.
    prepare(c.steps.front().board);
    worker = std::jthread([&](std::stop_token stop) {
        RunReadingLoop(shared, sink, plan, host, pauseClock, stop, FirstReading::AtOnce);
    });
    // Once the worker has reached its first pause, the first reading has been handed on. The later
    // steps are likewise prepared while it is paused, so the board does not change in the middle
    // of a reading.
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
        // Time is served in exactly two states, Locked and Holdover; a reading that is Unlocked or
        // Failed must not be used.
        EXPECT_EQ(taken[i].servesTime(), s.state == BoardState::Locked || s.state == BoardState::Holdover);
    }
}

using B = Board;
using R = ReadingResult;
using St = BoardState;

// The readings are 1 s apart, and sinceLost counts from the last locked one. With a budget of 3 s,
// seconds 1 and 2 are Holdover and second 3 is already Unlocked, so the budget's end is excluded.
// A failed status counts as time without the reference: Failed at 1 s is followed by Holdover at 2
// s, not at 1 s. A board that was never locked has nothing to count from and stays at 0, however
// large its budget.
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
    // Cleared so that TearDown does not close the board a second time, and so that the loop sees
    // that it has none.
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

using std::chrono::nanoseconds;

// The worker's bound on every reading it hands on, after the health.
class LoopBound : public Loop {
protected:
    // One reading with the reference on, then `lost` readings with it off.
    std::vector<Reading> run(const SamplingPlan &plan, int lost) {
        // Gives lost + 1 readings: number 0 is locked, and number s is taken s seconds later with
        // the reference off. The reference is switched while the worker is paused.
        emulator.board().setReference(true);
        worker = std::jthread([&](std::stop_token stop) {
            RunReadingLoop(shared, sink, plan, host, pauseClock, stop, FirstReading::AtOnce);
        });
        // An empty result makes the caller's size assertion fail, since ASSERT macros cannot be
        // used in a function that returns a value.
        if (!pauseClock.awaitPause(1)) return {};
        emulator.board().setReference(false);
        for (int i = 0; i < lost; ++i)
            if (!pauseClock.runCycle()) return {};
        return sink.taken();
    }
};

// The board was read somewhere within the bracket, so its midpoint is wrong by at most half the
// width.
nanoseconds halfBracket(const Reading &r) { return r.delay / 2; }

// The envelope in whole nanoseconds, rounded up as the bound takes it.
nanoseconds envelopeAt(const oscillator::OscillatorClass &c, int seconds) {
    // The envelope is in seconds. Rounding up keeps the bound from falling short: 1.2 ns becomes 2
    // ns.
    return nanoseconds(static_cast<nanoseconds::rep>(std::ceil(oscillator::holdoverEnvelope(c, seconds) * 1e9)));
}

TEST_F(LoopBound, HoldoverWidensByTheOscillatorsEnvelopeUntilMaxErrorUnlocks) {
    const oscillator::OscillatorClass &tcxo = *oscillator::findOscillatorClass("tcxo");
    SamplingPlan plan = SamplingPlan::precise(2);
    plan.holdover = std::chrono::hours(1);
    plan.bound.oscillator = &tcxo;
    // The receiver model's 100 ns (the fake host clock stands still: no
    // bracket), then the envelope: passed between the second and third second.
    const nanoseconds envelope2 = envelopeAt(tcxo, 2), envelope3 = envelopeAt(tcxo, 3);
    // Makes sure that the halfway point, cut to whole nanoseconds, still lies between the two
    // envelopes. With 10 and 13 ns it is 11 ns: second 2 stays below it and second 3 passes it.
    ASSERT_LT(envelope2 + 2ns, envelope3);
    plan.bound.maxError = 100ns + (envelope2 + envelope3) / 2;
    const std::vector<Reading> taken = run(plan, 3);
    ASSERT_EQ(taken.size(), 4u);

    ASSERT_TRUE(taken[0].bound.known());
    // The bound at the last locked reading is the base for the whole holdover: the expectations
    // below add the envelope to it and take no half bracket from the later readings.
    const nanoseconds atLoss = 100ns + halfBracket(taken[0]);
    EXPECT_EQ(*taken[0].bound.error, atLoss);
    for (int s = 1; s <= 3; ++s) {
        SCOPED_TRACE("holdover second " + std::to_string(s));
        const Reading &r = taken[static_cast<std::size_t>(s)];
        ASSERT_TRUE(r.bound.known());
        EXPECT_EQ(*r.bound.error, atLoss + envelopeAt(tcxo, s));
        EXPECT_TRUE(r.made());
        // The third holdover reading is still made, with a bound that is known. It is Unlocked
        // because of maxError alone, as the budget of one hour is far from spent.
        EXPECT_EQ(r.state, s < 3 ? BoardState::Holdover : BoardState::Unlocked) << nameOf(r.state);
        EXPECT_EQ(r.servesTime(), s < 3);
    }
}

TEST_F(LoopBound, WithoutAnOscillatorTheHoldoverBoundIsUnknownAndTimeStillServed) {
    SamplingPlan plan = SamplingPlan::precise(2);
    plan.holdover = std::chrono::hours(1);
    plan.bound.maxError = 1ns;  // a known bound would pass it at once
    const std::vector<Reading> taken = run(plan, 2);
    ASSERT_EQ(taken.size(), 3u);
    // Locked, the bound is known and passes maxError: unlocked.
    EXPECT_TRUE(taken[0].bound.known());
    // The receiver's 100 ns already exceeds 1 ns. Yet the readings that follow are Holdover, which
    // a board that was never locked does not get: passing maxError changes the state of this
    // reading but does not erase the lock from the board's health.
    EXPECT_EQ(taken[0].state, BoardState::Unlocked);
    for (std::size_t i = 1; i < taken.size(); ++i) {
        // Without an oscillator there is no envelope to widen by. An unknown bound cannot be
        // compared with maxError, so only the budget limits the holdover.
        EXPECT_FALSE(taken[i].bound.known());
        EXPECT_EQ(taken[i].state, BoardState::Holdover);
        EXPECT_TRUE(taken[i].servesTime());
    }
}

TEST_F(LoopBound, ANoBoardReadingHasNoBound) {
    VELK_close(shared.board);
    shared.board = nullptr;
    worker = std::jthread([&](std::stop_token stop) {
        RunReadingLoop(shared, sink, SamplingPlan::precise(), host, pauseClock, stop, FirstReading::AtOnce);
    });
    ASSERT_TRUE(pauseClock.awaitPause(1));
    const std::vector<Reading> taken = sink.taken();
    ASSERT_EQ(taken.size(), 1u);
    EXPECT_FALSE(taken[0].bound.known());
}

// One source of the reference accuracy. Without a set value the board's model decides; with one,
// the model has no say.
struct ReferenceCase {
    const char *name;
    uint16_t model;
    std::optional<nanoseconds> set;  // --reference-accuracy
    bool satInfoFailsFirst;
    nanoseconds expected;  // of the locked readings, besides the half bracket
};

void PrintTo(const ReferenceCase &c, std::ostream *os) { *os << c.name; }

// Not derived from Loop, because the emulator here has to be built with the model of the case.
class LoopReference : public ::testing::TestWithParam<ReferenceCase> {};

TEST_P(LoopReference, TheLockedBoundIsTheModelsReferenceAccuracyUnlessSet) {
    const ReferenceCase &c = GetParam();
    velk::testing::EmulatorFixture emulator(c.model);
    DaemonShared shared;
    shared.board = emulator.open();
    ASSERT_NE(shared.board, nullptr);
    shared.running = 1;
    shared.pauseMs = 1000;
    FakeHostClock host;
    FakePauseClock pauseClock;
    RecordingSink sink;
    SamplingPlan plan = SamplingPlan::precise(2);
    plan.bound.referenceAccuracy = c.set;
    // A failed satellite request tells nothing: the wider time-code
    // accuracy stands in, and the board is asked again.
    if (c.satInfoFailsFirst) emulator.board().failNext(1, velk::emu::Fault::Busy, proto::kSatInfo);
    {
        // The inner block ends the thread's life: its destructor joins, and only then is the board
        // closed and the sink read.
        std::jthread worker([&](std::stop_token stop) {
            RunReadingLoop(shared, sink, plan, host, pauseClock, stop, FirstReading::AtOnce);
        });
        ASSERT_TRUE(pauseClock.awaitPause(1));
        ASSERT_TRUE(pauseClock.runCycle());
        worker.request_stop();
    }
    VELK_close(shared.board);
    const std::vector<Reading> taken = sink.taken();
    ASSERT_EQ(taken.size(), 2u);
    ASSERT_TRUE(taken[1].bound.known());
    ASSERT_TRUE(taken[0].bound.known());
    // The locked bound is expected to keep the wider of the two half brackets, so a narrower
    // second bracket would not lower it.
    const nanoseconds half = std::max(halfBracket(taken[0]), halfBracket(taken[1]));
    EXPECT_EQ(*taken[1].bound.error, c.expected + half);
    if (c.satInfoFailsFirst) {
        // While the receiver has not answered, the first bound rests on 10 us. The second falls to
        // 100 ns, which shows that the fallback was not kept.
        EXPECT_EQ(*taken[0].bound.error, kTimeCodeReferenceAccuracy + halfBracket(taken[0]));
    }
}

// The same time-code model appears with and without a set value: 10 us by itself, 250 ns when set.
INSTANTIATE_TEST_SUITE_P(Models, LoopReference,
                         ::testing::Values(ReferenceCase{"Receiver", 0x9070, std::nullopt, false, 100ns},
                                           ReferenceCase{"TimeCode", 0x9051, std::nullopt, false, 10us},
                                           ReferenceCase{"SetOnTheCommandLine", 0x9051, 250ns, false, 250ns},
                                           ReferenceCase{"ReceiverAskedAgainAfterAFailedRequest", 0x9070, std::nullopt,
                                                         true, 100ns}),
                         [](const auto &info) { return std::string(info.param.name); });

}  // namespace
