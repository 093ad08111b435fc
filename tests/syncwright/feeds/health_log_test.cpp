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

struct Step {
    BoardState state;
    int sinceLost;  // seconds
    ReadingResult result;
    std::optional<Line> line;  // none: nothing logged
};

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
    HealthLogSink sink(shared, log, seconds(c.budget));
    ASSERT_TRUE(sink.begin());
    std::vector<Line> expected;
    for (const Step &s : c.steps) {
        Reading r;
        r.state = s.state;
        r.sinceReferenceLost = seconds(s.sinceLost);
        r.result = s.result;
        sink.take(r);
        if (s.line) expected.push_back(*s.line);
    }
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
                 Line{kWarning, "board VELKpci0: reference lost 1 s ago, in holdover for up to 600 s"}},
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
