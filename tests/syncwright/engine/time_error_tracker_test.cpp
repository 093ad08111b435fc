// The bound reading by reading: a run of readings as the board's health
// leaves them, and the bound each gets. The reference kind of a board
// model, asked of the emulated board.
#include <chrono>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "emulator_fixture.h"
#include "ptp_clock_quality.h"
#include "time_error_tracker.h"
#include "velk_protocol.h"

namespace {

using namespace std::chrono;
using namespace syncwright;

// The settings below keep the address of this object, so it is handed out by reference and
// compared runs share one oscillator class.
const oscillator::OscillatorClass &tcxo() { return *oscillator::findOscillatorClass("tcxo"); }

// The holdover envelope is computed in seconds, scaled to nanoseconds and rounded up, so a
// fraction of a nanosecond never makes the bound smaller. The runs compare bounds for exact
// equality, so rounding differently here would fail them by one nanosecond.
nanoseconds envelope(seconds since) {
    return nanoseconds(
        static_cast<int64_t>(std::ceil(oscillator::holdoverEnvelope(tcxo(), double(since.count())) * 1e9)));
}

// A reading as BoardHealth::fill leaves it.
struct Step {
    BoardState state;
    // The whole bracket of the request; half of it enters the bound, so 2 us adds 1000 ns.
    nanoseconds delay{};
    // Counted from the loss of the reference, not from the previous step: steps at 60 s and 3600 s
    // expect the envelopes of 60 s and 3600 s, not of their sum.
    seconds sinceLost{};
    bool made = true;
};

Reading readingOf(const Step &s) {
    Reading r;
    // A failed status request stands for every reading that was not made; the state is still
    // passed on beside it.
    r.result = s.made ? ReadingResult::Made : ReadingResult::StatusFailed;
    r.delay = s.delay;
    r.state = s.state;
    // Only a locked board reports itself synchronized; holdover, unlocked and failed all clear the
    // flag.
    r.boardSynchronized = s.state == BoardState::Locked;
    r.sinceReferenceLost = s.sinceLost;
    return r;
}

// One run through a single tracker. Steps and bounds pair up by index, so both lists must have the
// same length.
struct TrackerCase {
    const char *name;
    BoundSettings settings;
    std::vector<Step> steps;
    // The bound of each step; none: unknown.
    std::vector<std::optional<nanoseconds>> bounds;
};

// GoogleTest prints the case through this overload, which names it instead of dumping its bytes.
void PrintTo(const TrackerCase &c, std::ostream *os) { *os << c.name; }

class Tracker : public ::testing::TestWithParam<TrackerCase> {};

// The tracker lives for the whole run, so each bound depends on the steps before it as well as on
// its own.
TEST_P(Tracker, GivesEachReadingItsBound) {
    const TrackerCase &c = GetParam();
    // Fatal on a mismatch, because the loop indexes the bounds by the position of the step.
    ASSERT_EQ(c.steps.size(), c.bounds.size());
    TimeErrorTracker tracker(c.settings);
    for (std::size_t i = 0; i < c.steps.size(); ++i) {
        const BoundVerdict v = tracker.update(readingOf(c.steps[i]));
        EXPECT_EQ(v.bound.error, c.bounds[i]) << "reading " << i;
        // Every run here has no maximum error, so nothing can pass it and the state must come out
        // as it went in.
        EXPECT_FALSE(v.pastMaxError);
        EXPECT_EQ(v.state, c.steps[i].state);
    }
}

constexpr auto L = BoardState::Locked;
constexpr auto H = BoardState::Holdover;
constexpr auto U = BoardState::Unlocked;
constexpr auto F = BoardState::Failed;
// The members are the reference's accuracy, the oscillator and the maximum error; nullopt sets no
// maximum. These objects are built before main runs, so the oscillator lookup happens then too.
const BoundSettings kReceiverTcxo{kReceiverReferenceAccuracy, &tcxo(), std::nullopt};
const BoundSettings kNoOscillator{kReceiverReferenceAccuracy, nullptr, std::nullopt};
const BoundSettings kTimeCodeTcxo{kTimeCodeReferenceAccuracy, &tcxo(), std::nullopt};

// A locked receiver with a 2 us bracket gives 100 + 1000 = 1100 ns, and holdover adds the envelope
// to that. In the "NeverBetter" run the time since the loss falls from 3600 s to 60 s after a
// failed reading, yet the bound stays at the 3600 s value; a lock in between lets the next
// holdover start again from 60 s.
INSTANTIATE_TEST_SUITE_P(
    Runs, Tracker,
    ::testing::Values(
        TrackerCase{"LockedIsTheReferencesAccuracyAndHalfTheBracket",
                    kReceiverTcxo,
                    {{L, microseconds(2)}},
                    {nanoseconds(1100)}},
        TrackerCase{"ATimeCodeReferenceIsWorthLess", kTimeCodeTcxo, {{L, microseconds(2)}}, {nanoseconds(11000)}},
        TrackerCase{"HoldoverAddsTheEnvelopeToTheBoundAtTheLoss",
                    kReceiverTcxo,
                    {{L, microseconds(2)}, {H, {}, seconds(60)}, {H, microseconds(50), seconds(3600)}},
                    {nanoseconds(1100), nanoseconds(1100) + envelope(seconds(60)),
                     nanoseconds(1100) + envelope(seconds(3600))}},
        TrackerCase{"UnknownInHoldoverWithoutAnOscillator",
                    kNoOscillator,
                    {{L, microseconds(2)}, {H, {}, seconds(60)}},
                    {nanoseconds(1100), std::nullopt}},
        TrackerCase{"NeverBetterInOneHoldoverWhateverCameBetween",
                    kReceiverTcxo,
                    {{L, microseconds(2)}, {H, {}, seconds(3600)}, {F, {}, seconds(3660), false}, {H, {}, seconds(60)}},
                    {nanoseconds(1100), nanoseconds(1100) + envelope(seconds(3600)), std::nullopt,
                     nanoseconds(1100) + envelope(seconds(3600))}},
        TrackerCase{"ALockEndsTheHoldoverAndTheNextStartsAfresh",
                    kReceiverTcxo,
                    {{L, microseconds(2)}, {H, {}, seconds(3600)}, {L, microseconds(2)}, {H, {}, seconds(60)}},
                    {nanoseconds(1100), nanoseconds(1100) + envelope(seconds(3600)), nanoseconds(1100),
                     nanoseconds(1100) + envelope(seconds(60))}},
        TrackerCase{"UnlockedAndFailedAreUnknown",
                    kReceiverTcxo,
                    {{U, {}, {}, false}, {F, {}, {}, false}, {L, {}}},
                    {std::nullopt, std::nullopt, kReceiverReferenceAccuracy}},
        TrackerCase{"TheWidestBracketOfTheWindowCounts", kReceiverTcxo,
                    [] {
                        // One wide bracket, then a full window of narrow ones, so the wide one
                        // leaves the window exactly at the last step.
                        std::vector<Step> s{{L, microseconds(10)}};
                        s.insert(s.end(), kLockedWindow, Step{L, microseconds(2)});
                        return s;
                    }(),
                    [] {
                        // While the 10 us bracket is in the window the bound is 100 + 5000 = 5100
                        // ns; the last reading sees only 2 us brackets and drops to 1100 ns.
                        std::vector<std::optional<nanoseconds>> b(kLockedWindow, nanoseconds(5100));
                        b.push_back(nanoseconds(1100));
                        return b;
                    }()},
        TrackerCase{"AHoldoverWithoutALockedReadingStartsFromTheReference",
                    kReceiverTcxo,
                    {{L, {}, {}, false}, {H, {}, seconds(60)}},
                    {kReceiverReferenceAccuracy, kReceiverReferenceAccuracy + envelope(seconds(60))}}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(TrackerLimit, PastTheMaximumErrorTheBoardCountsAsUnlockedUntilItLocksAgain) {
    TimeErrorTracker tracker({kReceiverReferenceAccuracy, &tcxo(), microseconds(100)});
    EXPECT_EQ(tracker.update(readingOf({L, microseconds(2)})).state, BoardState::Locked);
    // The TCXO's envelope passes 100 us after about 17 minutes.
    const BoundVerdict within = tracker.update(readingOf({H, {}, minutes(10)}));
    EXPECT_FALSE(within.pastMaxError);
    EXPECT_EQ(within.state, BoardState::Holdover);
    // Two readings past the limit show that the unlocked state holds and is not reported just
    // once.
    for (const minutes m : {minutes(20), minutes(21)}) {
        const BoundVerdict past = tracker.update(readingOf({H, {}, m}));
        EXPECT_TRUE(past.pastMaxError);
        EXPECT_EQ(past.state, BoardState::Unlocked);
        // Must stop the test when the bound is unknown, since the next line dereferences it.
        ASSERT_TRUE(past.bound.known()) << "the bound is still told";
        EXPECT_GT(*past.bound.error, microseconds(100));
    }
    // Failure outranks the limit: the state is Failed, not Unlocked, although the limit was passed
    // before.
    const BoundVerdict failed = tracker.update(readingOf({F, {}, minutes(22), false}));
    EXPECT_EQ(failed.state, BoardState::Failed) << "a board that does not answer stays failed";
    EXPECT_EQ(tracker.update(readingOf({L, microseconds(2)})).state, BoardState::Locked);
}

// The limit applies without any holdover: 10 us for the time code plus half of the 2 us bracket is
// 11 us, above the 5 us allowed.
TEST(TrackerLimit, ALockedBoundPastTheMaximumUnlocksToo) {
    TimeErrorTracker tracker({kTimeCodeReferenceAccuracy, &tcxo(), microseconds(5)});
    const BoundVerdict v = tracker.update(readingOf({L, microseconds(2)}));
    EXPECT_TRUE(v.pastMaxError);
    EXPECT_EQ(v.state, BoardState::Unlocked);
}

// With a reference accuracy of zero the bound is the half bracket alone, which puts it just either
// side of the class limit.
TEST(TrackerHysteresis, ClockAccuracyDoesNotFlapWhileBracketsStraddleAClassLimit) {
    // Half brackets of 24 and 26 us: 0x26 (25 us) and 0x27 (100 us) read by read.
    TimeErrorTracker tracker({nanoseconds(0), &tcxo(), std::nullopt});
    std::vector<uint8_t> accuracies;
    for (int i = 0; i < 40; ++i)
        accuracies.push_back(
            ptpClockAccuracyOf(tracker.update(readingOf({L, microseconds(i % 2 == 0 ? 48 : 52)})).bound));
    EXPECT_EQ(accuracies.front(), 0x26);
    // From the second reading on, the window holds a 52 us bracket, so the bound stays at 26 us
    // even when the newest bracket is 48 us.
    for (std::size_t i = 1; i < accuracies.size(); ++i) EXPECT_EQ(accuracies[i], 0x27) << "reading " << i;
}

struct ModelCase {
    const char *name;
    uint16_t model;
    ReferenceKind kind;
};

class ReferenceOfModel : public ::testing::TestWithParam<ModelCase> {};

TEST_P(ReferenceOfModel, ReceiverModelsAnswerTheSatelliteRequest) {
    velk::testing::EmulatorFixture emulator(GetParam().model);
    VelkBoard *board = emulator.open();
    ASSERT_NE(board, nullptr);
    EXPECT_EQ(referenceKindOfBoard(board), GetParam().kind);
    // Both arms convert to nanoseconds, so the time-code default is compared as 10000 ns.
    EXPECT_EQ(defaultReferenceAccuracy(GetParam().kind),
              GetParam().kind == ReferenceKind::Receiver ? nanoseconds(100) : microseconds(10));
    // A time-code model is told by the library's model table, without a
    // request; a receiver model's failed request tells nothing.
    emulator.board().failNext(1, velk::emu::Fault::Busy, velk::protocol::kSatInfo);
    // The fault is armed only after the first query succeeded, so it meets this second one. The
    // answer must be empty for a receiver, not a guess of the other kind.
    if (GetParam().kind == ReferenceKind::Receiver)
        EXPECT_EQ(referenceKindOfBoard(board), std::nullopt);
    else
        EXPECT_EQ(referenceKindOfBoard(board), ReferenceKind::TimeCode);
    EXPECT_EQ(VELK_close(board), VELK_SUCCESS);
}

INSTANTIATE_TEST_SUITE_P(Models, ReferenceOfModel,
                         ::testing::Values(ModelCase{"Model9070", 0x9070, ReferenceKind::Receiver},
                                           ModelCase{"Model7100", 0x7100, ReferenceKind::Receiver},
                                           ModelCase{"Model9051", 0x9051, ReferenceKind::TimeCode},
                                           ModelCase{"Model9150", 0x9150, ReferenceKind::TimeCode}),
                         [](const auto &info) { return std::string(info.param.name); });

}  // namespace
