// events drain: every event as it comes, then a summary of the intervals,
// checked against the events the board was made to record.
#include <cmath>

#include "cli_harness.h"

namespace {

using namespace velk::clitest;
using std::chrono::microseconds;
using std::chrono::milliseconds;

// Records an external event after each interval (the first at once).
void recordEvents(Velkctl &velkctl, const std::vector<int> &intervalsUs) {
    // One event more than there are intervals, because the first has nothing before it. The
    // virtual clock moves just by the given amounts, which makes the intervals exact.
    ASSERT_EQ(velkctl.control("event"), "ok");
    for (int us : intervalsUs) {
        velkctl.board.clock().advance(microseconds(us));
        ASSERT_EQ(velkctl.control("event"), "ok");
    }
}

TEST(VelkctlDrain, ShowsEachEventWithItsIntervalAndSummarizesThem) {
    // Five intervals make six events, hence the count of 6 below and seven lines with the summary.
    // They add up to 1500 us, which puts the last event at second 56.0015.
    const std::vector<int> intervals{100, 250, 50, 1000, 100};
    Velkctl velkctl;
    recordEvents(velkctl, intervals);
    const Result r = velkctl.run({"--json", "events", "drain", "--count", "6"});
    ASSERT_EQ(r.exit, 0) << r;
    const std::vector<Json> lines = r.jsonLines();
    ASSERT_EQ(lines.size(), 7u) << r;
    // The whole object is compared, which shows that the first event has no interval. The year is
    // marked as coming from the board because a 0x9070 does not record one with its events.
    EXPECT_EQ(lines[0], Json({{"day_of_year", 61},
                              {"hours", 12},
                              {"minutes", 34},
                              {"seconds", 56},
                              {"utc", "2024-03-01T12:34:56.000000Z"},
                              {"unix_ns", 1709296496000000000},
                              {"year_from", "board"},
                              {"event", 1}}));
    for (std::size_t i = 1; i < 6; ++i) {
        EXPECT_EQ(lines[i]["event"], i + 1);
        EXPECT_EQ(lines[i]["interval_us"], intervals[i - 1]) << lines[i];
    }
    EXPECT_EQ(lines[5]["seconds"], 56.0015);
    // Intervals 100, 250, 50, 1000, 100: mean 300, deviations -200, -50,
    // -250, 700, -200, whose squares average 127000.
    const Json &summary = lines[6]["summary"];
    EXPECT_EQ(summary["events"], 6);
    EXPECT_DOUBLE_EQ(summary["interval_mean_us"].get<double>(), 300);
    // The squares are divided by the number of intervals, 5, and not by 4: 635000 / 5 = 127000,
    // whose root is about 356.4.
    EXPECT_DOUBLE_EQ(summary["interval_stddev_us"].get<double>(), std::sqrt(127000.0));
    EXPECT_EQ(summary["interval_min_us"], 50);
    EXPECT_EQ(summary["interval_max_us"], 1000);
    EXPECT_EQ(summary["end"], "count");
    EXPECT_EQ(velkctl.boardState("fifo"), "0");
}

TEST(VelkctlDrain, WritesAlignedLinesAndSummaryForPeople) {
    Velkctl velkctl;
    // A single interval is the smallest case with statistics: mean, minimum and maximum are all
    // 100 us and the deviation is 0, not undefined.
    recordEvents(velkctl, {100});
    const Result r = velkctl.run({"events", "drain", "--count", "2"});
    ASSERT_EQ(r.exit, 0) << r;
    EXPECT_EQ(r.out,
              "     1  day  61 12:34:56.000000\n"
              "     2  day  61 12:34:56.000100  +100 us\n"
              "\n"
              "events         2\n"
              "mean interval  100.000 us\n"
              "std deviation  0.000 us\n"
              "min interval   100 us\n"
              "max interval   100 us\n"
              "ended by       count\n");
}

// The board's generator at 10,000 events a second for 40 ms: 400 events
// 100 us apart, all taken, none lost.
TEST(VelkctlDrain, TakesAGeneratedBurstWithoutLoss) {
    Velkctl velkctl;
    ASSERT_EQ(velkctl.control("event-rate 10000"), "ok");
    // The clock moves before velkctl starts, so all 400 events are already waiting in the board.
    // The overflow count checked below thus shows that the fifo held the whole burst.
    velkctl.board.clock().advance(milliseconds(40));
    const Result r = velkctl.run({"--json", "events", "drain", "--count", "400"});
    ASSERT_EQ(r.exit, 0) << r;
    const std::vector<Json> lines = r.jsonLines();
    ASSERT_EQ(lines.size(), 401u);
    EXPECT_EQ(lines.back()["summary"], Json({{"events", 400},
                                             {"interval_mean_us", 100.0},
                                             {"interval_stddev_us", 0.0},
                                             {"interval_min_us", 100.0},
                                             {"interval_max_us", 100.0},
                                             {"end", "count"}}));
    EXPECT_EQ(velkctl.boardState("overflows"), "0");
    EXPECT_EQ(velkctl.boardState("fifo"), "0");
}

// Across New Year the interval stays 200 us, whether or not the model
// tells the year of each event.
TEST(VelkctlDrain, AnIntervalAcrossNewYearIsTheTimeBetween) {
    const struct {
        uint16_t model;
        Json years;  // of the two events, when told
    } cases[] = {{0x9070, Json::array({nullptr, nullptr})}, {0x7000, Json::array({2024, 2025})}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.model);
        Velkctl velkctl(c.model);
        // Day 366 exists because the board's year is 2024. The second event comes 200 us later,
        // 100 us into day 1, so a difference taken within one year would come out hugely negative.
        ASSERT_EQ(velkctl.control("time 366 23:59:59.9999"), "ok");
        recordEvents(velkctl, {200});
        const Result r = velkctl.run({"--json", "events", "drain", "--count", "2"});
        ASSERT_EQ(r.exit, 0) << r;
        const std::vector<Json> lines = r.jsonLines();
        ASSERT_EQ(lines.size(), 3u);
        EXPECT_EQ(lines[1]["day_of_year"], 1);
        EXPECT_EQ(lines[1]["interval_us"], 200);
        // value() turns a missing year into null, which lets one table serve the model that tells
        // the year and the one that does not.
        for (std::size_t i = 0; i < 2; ++i) EXPECT_EQ(lines[i].value("year", Json(nullptr)), c.years[i]);
    }
}

TEST(VelkctlDrain, EndsAfterItsDurationOnTheHostsSteadyClock) {
    Velkctl velkctl;
    recordEvents(velkctl, {300});
    // The drain runs on its own thread since this one has to move the clock. The loop steps 100 ms
    // whenever a wait is pending on the board, so five steps cover the 0.5 s; the limit of 100
    // rounds keeps a drain that never ends from hanging the test.
    auto result = velkctl.start({"--json", "events", "drain", "--duration", "0.5"});
    // Each wait lasts at most 100 ms of the clock the test moves.
    for (int i = 0; i < 100 && result.wait_for(std::chrono::seconds(0)) != std::future_status::ready; ++i)
        if (velkctl.board.board().awaitWaiters(1, milliseconds(200))) velkctl.board.clock().advance(milliseconds(100));
    // Checked before get(), which would block without limit if the drain had not finished.
    ASSERT_EQ(result.wait_for(kPatience), std::future_status::ready);
    const Result r = result.get();
    ASSERT_EQ(r.exit, 0) << r;
    const Json summary = r.jsonLines().back()["summary"];
    EXPECT_EQ(summary["events"], 2);
    EXPECT_EQ(summary["end"], "duration");
}

TEST(VelkctlDrain, StopsWhenAskedAndStillSummarizes) {
    Velkctl velkctl;
    recordEvents(velkctl, {10, 20});
    // Without a count or a duration, neither of those can end this drain; it goes on until the
    // stop request.
    auto result = velkctl.start({"--json", "events", "drain"});
    // All three taken and waiting for a fourth.
    ASSERT_TRUE(velk::emutest::eventually(
        [&] { return velkctl.boardState("fifo") == "0" && velkctl.boardState("waiters") == "1"; }));
    EXPECT_TRUE(velkctl.host.catching);
    // The flag has to be set before the clock moves. The advance ends the pending wait, and
    // velkctl then finds the request. The other way round it could begin a new wait on a clock
    // that nobody moves any more.
    velkctl.host.stop = true;
    velkctl.board.clock().advance(milliseconds(100));
    ASSERT_EQ(result.wait_for(kPatience), std::future_status::ready);
    const Result r = result.get();
    ASSERT_EQ(r.exit, 0) << r;
    const Json summary = r.jsonLines().back()["summary"];
    EXPECT_EQ(summary["events"], 3);
    // The mean of 10 and 20 us. An interrupted drain counts as a success, so its exit status is 0
    // and the summary covers what was taken up to then.
    EXPECT_EQ(summary["interval_mean_us"], 15.0);
    EXPECT_EQ(summary["end"], "interrupt");
}

TEST(VelkctlDrain, AFailedWaitEndsItWithTheSummaryAndTheStatus) {
    Velkctl velkctl;
    // Makes the very first wait fail, so the summary has to cope with no events at all. It still
    // goes to the output, while the reason goes to the error stream and the exit status is 1.
    ASSERT_EQ(velkctl.control("fail 1 error wait-event"), "ok");
    const Result r = velkctl.run({"--json", "events", "drain", "--count", "5"});
    EXPECT_EQ(r.exit, 1);
    EXPECT_EQ(r.jsonLines().back()["summary"]["end"], "failure");
    EXPECT_EQ(r.jsonLines().back()["summary"]["events"], 0);
    EXPECT_EQ(r.err, "velkctl: events drain: the request failed (status 14: request failed)\n");
}

}  // namespace
