// The board's health in the run's log: a sequence of readings whose state
// changes, and the one line with its level that each change must give.
#include "health_log_sink.h"

#include <chrono>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "recording_log.h"

namespace {

using namespace std::chrono;
using namespace syncwright;
using syncwright::testing::RecordingLog;
using Line = RecordingLog::Line;

// One reading handed to the sink, and the log line it must give in the light of the readings
// before it. The same Locked reading gives a line as a first step and none as a second, so the
// steps of a case can't be reordered without new expectations.
struct Step {
    BoardState state;
    int sinceLost;  // seconds
    ReadingResult result;
    std::optional<Line> line;  // none: nothing logged
};

// A budget of 0 stands for a run without one: the case that uses it goes from locked straight to
// unlocked, with no holdover between.
struct HealthLogCase {
    const char *name;
    int budget;  // seconds
    std::vector<Step> steps;
};

void PrintTo(const HealthLogCase &c, std::ostream *os) { *os << c.name; }

class HealthLog : public ::testing::TestWithParam<HealthLogCase> {};

TEST_P(HealthLog, TellsEachChangeOnce) {
    const HealthLogCase &c = GetParam();
    DaemonShared shared;
    setDeviceName(shared, "VELKpci0");
    RecordingLog log;
    // One sink takes all steps of a case, because it must remember the last state to tell a change
    // from a repeat.
    HealthLogSink sink(shared, log, seconds(c.budget));
    ASSERT_TRUE(sink.begin());
    std::vector<Line> expected;
    for (const Step &s : c.steps) {
        // The bound is left as a new Reading has it, which is why the holdover line expected below
        // ends in "error bound unknown".
        Reading r;
        r.state = s.state;
        r.sinceReferenceLost = seconds(s.sinceLost);
        r.result = s.result;
        sink.take(r);
        // Steps without a line add nothing here, so a repeat that is logged after all shows up as
        // a wrong number of lines.
        if (s.line) expected.push_back(*s.line);
    }
    // This must stop the test on a mismatch, since the loop below indexes the log by the number of
    // expected lines.
    ASSERT_EQ(log.lines().size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(log.lines()[i].text, expected[i].text);
        EXPECT_EQ(log.lines()[i].level, expected[i].level) << expected[i].text;
    }
}

using B = BoardState;
using R = ReadingResult;
constexpr auto kError = LogLevel::Error;
constexpr auto kWarning = LogLevel::Warning;
constexpr auto kNotice = LogLevel::Notice;

// The state alone decides whether a line is due: Holdover with Stopped and Failed with
// StatusFailed change only the result and log nothing. The words depend on what came before:
// Locked is "synchronized" at first, "reference back" after a loss and "answers again" after
// Failed. The "about 601 s" is the age told by the last unlocked reading, as the reading that
// brings the reference back carries 0.
INSTANTIATE_TEST_SUITE_P(
    Cases, HealthLog,
    ::testing::Values(
        HealthLogCase{
            "WithABudget",
            600,
            {
                {B::Locked, 0, R::Made, Line{kNotice, "board VELKpci0: synchronized, locked"}},
                {B::Locked, 0, R::Made, {}},
                {B::Holdover, 1, R::Made,
                 Line{kWarning,
                      "board VELKpci0: reference lost 1 s ago, in holdover for up to 600 s, error bound unknown"}},
                {B::Holdover, 2, R::Made, {}},
                {B::Holdover, 3, R::Stopped, {}},
                {B::Unlocked, 600, R::NotSynchronized,
                 Line{kError,
                      "board VELKpci0: holdover of 600 s spent (reference lost 600 s ago), unlocked: its time is no "
                      "longer served"}},
                {B::Unlocked, 601, R::NotSynchronized, {}},
                {B::Locked, 0, R::Made, Line{kNotice, "board VELKpci0: reference back after about 601 s, locked"}},
                {B::Failed, 1, R::TimeFailed,
                 Line{kError, "board VELKpci0: does not answer (time request failed), failed: its time is not served"}},
                {B::Failed, 2, R::StatusFailed, {}},
                {B::Locked, 0, R::Made, Line{kNotice, "board VELKpci0: answers again, locked"}},
            }},
        HealthLogCase{
            "WithoutABudget",
            0,
            {
                {B::Unlocked, 0, R::NotSynchronized,
                 Line{kError, "board VELKpci0: not synchronized, unlocked: its time is not served"}},
                {B::Locked, 0, R::Made, Line{kNotice, "board VELKpci0: synchronized, locked"}},
                {B::Unlocked, 1, R::NotSynchronized,
                 Line{kError, "board VELKpci0: reference lost 1 s ago, unlocked: its time is no longer served"}},
                {B::Failed, 0, R::StatusFailed,
                 Line{kError,
                      "board VELKpci0: does not answer (status request failed), failed: its time is not served"}},
            }}),
    [](const auto &info) { return std::string(info.param.name); });

}  // namespace

namespace {

// With a bound: told beside the state, and a bound past the run's maximal
// error is what unlocked the board, not the budget.
TEST(HealthLogBound, SaysTheBoundAndThatItPassedTheMaximalError) {
    DaemonShared shared;
    setDeviceName(shared, "VELKpci0");
    RecordingLog log;
    // The budget is far above the 720 s reached below, so the unlocking there can't be put down to
    // a spent budget.
    HealthLogSink sink(shared, log, seconds(86400));
    ASSERT_TRUE(sink.begin());
    const auto take = [&](BoardState state, int sinceLost, nanoseconds bound) {
        Reading r;
        r.state = state;
        r.sinceReferenceLost = seconds(sinceLost);
        r.bound = TimeErrorBound::of(bound);
        sink.take(r);
    };
    take(BoardState::Locked, 0, nanoseconds(150));
    take(BoardState::Holdover, 1, nanoseconds(4250));
    // The bound grows from 4250 ns to 9000 ns while the state stays Holdover, and no line is
    // expected for that.
    take(BoardState::Holdover, 2, nanoseconds(9000));
    // Bounds are rounded up to a tenth in the log, never told smaller than they are: 1001 us reads
    // 1.1 ms where the nearest tenth would be 1.0, and the 4250 ns above reads 4.3 us.
    take(BoardState::Unlocked, 720, microseconds(1001));
    take(BoardState::Locked, 0, nanoseconds(150));
    take(BoardState::Unlocked, 0, nanoseconds(150));  // a reference worse than the maximal error
    const std::vector<std::string> expected{
        "board VELKpci0: synchronized, locked, error bound 150 ns",
        "board VELKpci0: reference lost 1 s ago, in holdover for up to 86400 s, error bound 4.3 us",
        "board VELKpci0: error bound 1.1 ms past the maximal error (reference lost 720 s ago), unlocked: its time is "
        "no longer served",
        "board VELKpci0: reference back after about 720 s, locked, error bound 150 ns",
        "board VELKpci0: error bound 150 ns past the maximal error, unlocked: its time is no longer served",
    };
    ASSERT_EQ(log.lines().size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(log.lines()[i].text, expected[i]);
    EXPECT_EQ(log.lines()[2].level, LogLevel::Error);
}

}  // namespace
