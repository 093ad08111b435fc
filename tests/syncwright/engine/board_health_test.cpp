// The board's health over a run: sequences of readings at given times on the
// pause clock, each with the state and the time since the reference was lost
// that it must leave, for a run with and without a holdover budget.
#include <chrono>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "board_health.h"

namespace {

using namespace std::chrono_literals;
using namespace syncwright;

// What a reading brought, as the sampler makes it.
enum class Seen { Synchronized, Unsynchronized, HeldOver, NoAnswer, NoDate, StalledSynchronized, Stopped };

// A default Reading stands for a made reading from a synchronized board, so Synchronized changes
// nothing and each other value moves a single field away from that.
Reading readingOf(Seen seen) {
    Reading r;
    switch (seen) {
    case Seen::Synchronized: break;
    case Seen::Unsynchronized: r.result = ReadingResult::NotSynchronized; break;
    // Still a made reading; the cleared flag alone tells the health that the reference is gone.
    // Unsynchronized is the opposite mix: there the result says so and the flag keeps its default.
    case Seen::HeldOver: r.boardSynchronized = false; break;
    case Seen::NoAnswer: r.result = ReadingResult::StatusFailed; break;
    case Seen::NoDate: r.result = ReadingResult::DateFailed; break;
    // boardSynchronized keeps its default here, so the refused seconds do not count as a lost
    // reference and the health stays Locked.
    case Seen::StalledSynchronized: r.result = ReadingResult::SecondsRefused; break;
    case Seen::Stopped: r.result = ReadingResult::Stopped; break;
    }
    return r;
}

// One reading and what it must leave behind. A step depends on those before it, because the health
// remembers when the board was last synchronized.
struct Step {
    Seen seen;
    int at;  // seconds on the pause clock
    BoardState state;
    // Counted from the last synchronized reading, not from the first one without it: synchronized
    // at 10 and unsynchronized at 11 gives 1. It stays 0 while there has been no synchronized
    // reading yet.
    int sinceLost;  // seconds
    // The answer of holdsOver at the same second as the reading. It is true for a Locked board as
    // well, and for a Failed one within the budget, as long as the budget is above zero.
    bool holdsOverAfter;
};

struct HealthCase {
    const char *name;
    // Zero means no holdover: the first reading without the reference unlocks the board.
    int budget;  // seconds
    std::vector<Step> steps;
};

// GoogleTest finds this by argument-dependent lookup and prints the case's name in place of the
// struct's raw bytes.
void PrintTo(const HealthCase &c, std::ostream *os) { *os << c.name; }

class Health : public ::testing::TestWithParam<HealthCase> {};

TEST_P(Health, FollowsTheReadings) {
    const HealthCase &c = GetParam();
    // One health for the whole sequence; a new one at each step would forget the last synchronized
    // reading.
    BoardHealth health(std::chrono::seconds(c.budget));
    for (std::size_t i = 0; i < c.steps.size(); ++i) {
        const Step &s = c.steps[i];
        SCOPED_TRACE("step " + std::to_string(i) + " at " + std::to_string(s.at) + " s");
        Reading reading = readingOf(s.seen);
        // fill writes state and sinceReferenceLost into the reading it is given; the checks then
        // ask the health itself too, so the two must agree.
        health.fill(reading, std::chrono::seconds(s.at));
        EXPECT_EQ(reading.state, s.state) << nameOf(reading.state);
        EXPECT_EQ(reading.sinceReferenceLost, std::chrono::seconds(s.sinceLost));
        EXPECT_EQ(health.state(), s.state);
        EXPECT_EQ(health.holdsOver(std::chrono::seconds(s.at)), s.holdsOverAfter);
    }
}

using S = Seen;
using B = BoardState;

// With a budget of 5 and the last synchronized reading at 100, second 104 is still Holdover, but
// 105 is 5 s on and Unlocked, so the limit itself is outside. A Failed reading neither ends nor
// restarts the count: synchronized at 0 and failing at 3 and 4, the board is in Holdover at 6 with
// 6 s gone. A Stopped reading repeats the previous state and age, 1 s and not 2. The names become
// test names, so they must be unique and made of characters GoogleTest accepts there.
INSTANTIATE_TEST_SUITE_P(Cases, Health,
                         ::testing::Values(HealthCase{"NoBudgetUnlocksAtTheFirstUnsynchronizedReading",
                                                      0,
                                                      {{S::Synchronized, 10, B::Locked, 0, false},
                                                       {S::Unsynchronized, 11, B::Unlocked, 1, false},
                                                       {S::Synchronized, 12, B::Locked, 0, false}}},
                                           HealthCase{"NeverSynchronizedIsUnlockedWhateverTheBudget",
                                                      600,
                                                      {{S::Unsynchronized, 1, B::Unlocked, 0, false},
                                                       {S::Unsynchronized, 2, B::Unlocked, 0, false},
                                                       {S::NoAnswer, 3, B::Failed, 0, false},
                                                       {S::Synchronized, 4, B::Locked, 0, true}}},
                                           HealthCase{"HoldoverLastsLessThanTheBudgetAfterTheLastSynchronizedReading",
                                                      5,
                                                      {{S::Synchronized, 100, B::Locked, 0, true},
                                                       {S::HeldOver, 101, B::Holdover, 1, true},
                                                       {S::HeldOver, 104, B::Holdover, 4, true},
                                                       {S::Unsynchronized, 105, B::Unlocked, 5, false},
                                                       {S::Unsynchronized, 200, B::Unlocked, 100, false},
                                                       {S::Synchronized, 201, B::Locked, 0, true},
                                                       {S::HeldOver, 202, B::Holdover, 1, true}}},
                                           HealthCase{"ABoardThatStopsAnsweringFailsAndItsHoldoverGoesOnCounting",
                                                      10,
                                                      {{S::Synchronized, 0, B::Locked, 0, true},
                                                       {S::NoAnswer, 3, B::Failed, 3, true},
                                                       {S::NoDate, 4, B::Failed, 4, true},
                                                       {S::HeldOver, 6, B::Holdover, 6, true},
                                                       {S::NoAnswer, 8, B::Failed, 8, true},
                                                       {S::Unsynchronized, 12, B::Unlocked, 12, false}}},
                                           HealthCase{"AnsweringAgainWhileSynchronizedLocks",
                                                      0,
                                                      {{S::NoAnswer, 1, B::Failed, 0, false},
                                                       {S::Synchronized, 2, B::Locked, 0, false}}},
                                           HealthCase{"AStalledBoardStillReportingSynchronizedStaysLocked",
                                                      5,
                                                      {{S::Synchronized, 1, B::Locked, 0, true},
                                                       {S::StalledSynchronized, 20, B::Locked, 0, true}}},
                                           HealthCase{"AStoppedReadingChangesNothing",
                                                      5,
                                                      {{S::Synchronized, 1, B::Locked, 0, true},
                                                       {S::HeldOver, 2, B::Holdover, 1, true},
                                                       {S::Stopped, 3, B::Holdover, 1, true}}}),
                         [](const auto &info) { return std::string(info.param.name); });

}  // namespace
