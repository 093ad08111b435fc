// The recent readings: what each reading becomes as a point, which points
// stay (by the span of host time, by count, across steps of the host
// clock), the window's feeds keeping them, and snapshots taken while the
// worker's thread adds.
#include "reading_history.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <optional>
#include <ostream>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "fakes.h"
#include "feed_choice.h"

namespace syncwright {
namespace {

using namespace std::chrono;

const Instant kStart{seconds(1709296496)};

HistoryPoint pointAt(seconds t) {
    HistoryPoint p;
    p.hostTime = kStart + t;
    p.offset = microseconds(t.count());
    p.delay = microseconds(20);
    return p;
}

std::vector<long> secondsOf(const HistorySnapshot &snapshot) {
    std::vector<long> times;
    for (const HistoryPoint &p : snapshot.points)
        times.push_back(static_cast<long>(duration_cast<seconds>(p.hostTime - kStart).count()));
    return times;
}

struct KeepCase {
    const char *name;
    long spanSeconds;
    std::size_t capacity;
    std::vector<long> added;  // host times, seconds after kStart, in order
    std::vector<long> kept;
};

void PrintTo(const KeepCase &c, std::ostream *os) { *os << c.name; }

class HistoryKeeps : public ::testing::TestWithParam<KeepCase> {};

TEST_P(HistoryKeeps, TheNewestWithinItsSpanAndCapacityInTimeOrder) {
    const KeepCase &c = GetParam();
    ReadingHistory history(seconds(c.spanSeconds), c.capacity);
    for (long t : c.added) history.add(pointAt(seconds(t)));
    const HistorySnapshot snapshot = history.snapshot();
    EXPECT_EQ(secondsOf(snapshot), c.kept);
    EXPECT_EQ(snapshot.added, c.added.size());
    EXPECT_EQ(history.added(), c.added.size());
}

INSTANTIATE_TEST_SUITE_P(Cases, HistoryKeeps,
                         ::testing::Values(
                             // A point exactly one span older than the newest still counts.
                             KeepCase{"WithinTheSpan", 60, 100, {0, 30, 60}, {0, 30, 60}},
                             KeepCase{"OlderThanTheSpanGoes", 60, 100, {0, 30, 60, 61, 95}, {60, 61, 95}},
                             KeepCase{"CapacityDropsTheOldest", 3600, 3, {0, 1, 2, 3, 4}, {2, 3, 4}},
                             KeepCase{"ZeroCapacityKeepsOne", 3600, 0, {0, 1, 2}, {2}},
                             // The host clock stepped forward past the span: only the newest remains.
                             KeepCase{"ClockSteppedForward", 3600, 100, {0, 10, 20, 7220}, {7220}},
                             // It stepped back: the points after the new one go, so times stay in order.
                             KeepCase{"ClockSteppedBack", 3600, 100, {0, 10, 20, 30, 15, 16}, {0, 10, 15, 16}},
                             KeepCase{"Empty", 3600, 100, {}, {}}),
                         [](const auto &info) { return std::string(info.param.name); });

struct PointCase {
    const char *name;
    ReadingResult result;
    bool withInstant;
    BoardState state;
    // Expected.
    bool added;
    bool hasOffset;
    bool hasDelay;
    bool atHostMidpoint;  // else at the clock's now
};

void PrintTo(const PointCase &c, std::ostream *os) { *os << c.name; }

class ReadingAsPoint : public ::testing::TestWithParam<PointCase> {};

TEST_P(ReadingAsPoint, KeepsWhatTheReadingMeasured) {
    const PointCase &c = GetParam();
    const Instant now = kStart + seconds(100);
    ReadingHistory history(hours(1), 16, [now] { return now; });
    Reading r;
    r.result = c.result;
    r.state = c.state;
    if (c.result == ReadingResult::Made) {
        r.hostBefore = kStart + seconds(99);
        r.hostAfter = r.hostBefore + microseconds(20);
        r.offset = microseconds(-250);
        r.delay = microseconds(20);
        if (c.withInstant) r.boardUtc = r.hostBefore;
        r.bound = TimeErrorBound::of(microseconds(3));
    }
    history.take(r);

    const HistorySnapshot snapshot = history.snapshot();
    ASSERT_EQ(snapshot.points.size(), c.added ? 1u : 0u);
    if (!c.added) return;
    const HistoryPoint &p = snapshot.points.front();
    EXPECT_EQ(p.state, c.state);
    EXPECT_EQ(p.offset, c.hasOffset ? std::optional<nanoseconds>(microseconds(-250)) : std::nullopt);
    EXPECT_EQ(p.delay, c.hasDelay ? std::optional<nanoseconds>(microseconds(20)) : std::nullopt);
    // The bound as the reading had it, known or not.
    EXPECT_EQ(p.bound, r.bound.error);
    EXPECT_EQ(p.hostTime, c.atHostMidpoint ? kStart + seconds(99) + microseconds(10) : now);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ReadingAsPoint,
    ::testing::Values(
        PointCase{"Made", ReadingResult::Made, true, BoardState::Locked, true, true, true, true},
        PointCase{"MadeInHoldover", ReadingResult::Made, true, BoardState::Holdover, true, true, true, true},
        // The board's fields named no instant: measured, but no offset.
        PointCase{"MadeWithoutInstant", ReadingResult::Made, false, BoardState::Locked, true, false, true, true},
        PointCase{"NotSynchronized", ReadingResult::NotSynchronized, false, BoardState::Unlocked, true, false, false,
                  false},
        PointCase{"BoardFailed", ReadingResult::StatusFailed, false, BoardState::Failed, true, false, false, false},
        PointCase{"TimeFailed", ReadingResult::TimeFailed, false, BoardState::Failed, true, false, false, false},
        // Cut short by the worker's stop: no reading at all.
        PointCase{"Stopped", ReadingResult::Stopped, false, BoardState::Locked, false, false, false, false}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(ReadingHistoryFeed, OnlyTheWindowsFeedsKeepTheReadings) {
    DaemonShared shared;
    testing::FakeHostClock hostClock;
    testing::FakePrivilege privilege;
    testing::RecordingMessages messages;
    const FeedServices services{shared, hostClock, privilege, messages};

    RunFeeds headless(FeedChoice{}, services);
    EXPECT_EQ(headless.history(), nullptr);

    RunFeeds window(windowFeedChoice({}), services);
    ASSERT_NE(window.history(), nullptr);
    Reading failed;
    failed.result = ReadingResult::StatusFailed;
    failed.state = BoardState::Failed;
    window.sink().take(failed);
    const HistorySnapshot snapshot = window.history()->snapshot();
    ASSERT_EQ(snapshot.points.size(), 1u);
    EXPECT_EQ(snapshot.points.front().state, BoardState::Failed);
}

// The worker's thread adds a point a second while this one takes
// snapshots: each is whole, a run of consecutive points ending at the one
// its count names, never more than the capacity.
TEST(ReadingHistoryThreads, SnapshotsAreWholeWhileTheWorkerAdds) {
    constexpr std::size_t kCapacity = 64;
    constexpr long kPoints = 20000;
    ReadingHistory history(hours(1), kCapacity);
    std::atomic<bool> done{false};
    std::thread worker([&] {
        for (long t = 0; t < kPoints; ++t) history.add(pointAt(seconds(t)));
        done = true;
    });

    int snapshots = 0;
    bool whole = true;
    while (!done.load() || snapshots == 0) {
        const HistorySnapshot s = history.snapshot();
        ++snapshots;
        const std::vector<long> times = secondsOf(s);
        if (times.size() != std::min<std::size_t>(s.added, kCapacity)) whole = false;
        if (!times.empty() && times.back() != static_cast<long>(s.added) - 1) whole = false;
        for (std::size_t i = 1; i < times.size(); ++i)
            if (times[i] != times[i - 1] + 1) whole = false;
        if (!whole) break;
    }
    worker.join();
    EXPECT_TRUE(whole);
    EXPECT_EQ(history.snapshot().points.size(), kCapacity);
    EXPECT_EQ(history.added(), static_cast<std::uint64_t>(kPoints));
}

}  // namespace
}  // namespace syncwright
