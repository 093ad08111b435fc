// The full UTC instant velkctl --json gives with every board time it reads:
// its year from the board (its date, or the event's own), else from the
// host's UTC day, across New Year's either way.
#include "cli_harness.h"

namespace {

using namespace velk::clitest;
using namespace std::chrono;

// A board time's instant, as JSON gives it.
Json instant(const char *utc, Json unixNs, const char *from = "board") {
    return {{"utc", utc}, {"unix_ns", unixNs}, {"year_from", from}};
}

// The board starts at 2024-03-01 12:34:56 UTC.
TEST(VelkctlUtc, EveryBoardTimeReadCarriesItsUtcInstant) {
    const Json start = instant("2024-03-01T12:34:56.000000Z", 1709296496000000000);
    for (uint16_t model : {0x9070, 0x7100}) {
        SCOPED_TRACE(model);
        Velkctl velkctl(model);
        EXPECT_TRUE(Contains(velkctl.run({"--json", "time"}).json(), start));
        EXPECT_TRUE(Contains(velkctl.run({"--json", "status"}).json(), {{"time", start}}));
        ASSERT_EQ(velkctl.control("event"), "ok");
        EXPECT_TRUE(Contains(velkctl.run({"--json", "events", "wait"}).json(), start));
        ASSERT_EQ(velkctl.control("event"), "ok");
        const Result drain = velkctl.run({"--json", "events", "drain", "--count", "1"});
        ASSERT_EQ(drain.exit, 0) << drain;
        EXPECT_TRUE(Contains(drain.jsonLines().front(), start));
    }
}

TEST(VelkctlUtc, TextAsksTheBoardForNoDate) {
    Velkctl velkctl;
    const Result r = velkctl.run({"time"});
    ASSERT_EQ(r.exit, 0) << r;
    EXPECT_EQ(r.out, "time  day 61 12:34:56.000000\n");
    EXPECT_EQ(velkctl.board.requestCount(velk::protocol::kDate), 0u);
}

// Events on both sides of New Year's, drained after it: the board's date
// is already 1 January when the drain begins.
TEST(VelkctlUtc, EventsAcrossNewYearAreDatedInTheirOwnYears) {
    for (uint16_t model : {0x9070, 0x7000}) {
        SCOPED_TRACE(model);
        Velkctl velkctl(model);
        ASSERT_EQ(velkctl.control("time 366 23:59:59.9999"), "ok");
        ASSERT_EQ(velkctl.control("event"), "ok");
        velkctl.board.clock().advance(microseconds(200));
        ASSERT_EQ(velkctl.control("event"), "ok");
        const Result r = velkctl.run({"--json", "events", "drain", "--count", "2"});
        ASSERT_EQ(r.exit, 0) << r;
        const std::vector<Json> lines = r.jsonLines();
        ASSERT_EQ(lines.size(), 3u);
        EXPECT_TRUE(Contains(lines[0], instant("2024-12-31T23:59:59.999900Z", 1735689599999900000)));
        EXPECT_TRUE(Contains(lines[1], instant("2025-01-01T00:00:00.000100Z", 1735689600000100000)));
    }
}

// A board that gives no date: the host's year, or the one next to it when
// that puts the board's day nearer the host's.
TEST(VelkctlUtc, WithoutTheBoardsDateTheHostsYearNearestTheBoardsDay) {
    const struct {
        const char *what;
        const char *boardTime;
        sys_days hostDay;
        const char *utc;
        int64_t unixNs;
    } cases[] = {
        {"day 365 read on 1 January", "time 365 23:59:59.25", sys_days{year{2027} / January / 1},
         "2026-12-31T23:59:59.250000Z", 1798761599250000000},
        {"day 1 read on 31 December", "time 1 00:00:01", sys_days{year{2026} / December / 31},
         "2027-01-01T00:00:01.000000Z", 1798761601000000000},
        {"day 366 read in a common year", "time 366 12:00:00", sys_days{year{2025} / December / 31},
         "2024-12-31T12:00:00.000000Z", 1735646400000000000},
        {"day 60 in the host's year", "time 60 06:00:00", sys_days{year{2027} / March / 5},
         "2027-03-01T06:00:00.000000Z", 1803880800000000000},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        Velkctl velkctl;
        ASSERT_EQ(velkctl.control(c.boardTime), "ok");
        velkctl.host.setUtc(c.hostDay + hours(9));
        ASSERT_EQ(velkctl.control("fail 1 error date"), "ok");
        const Result r = velkctl.run({"--json", "time"});
        ASSERT_EQ(r.exit, 0) << r;
        EXPECT_TRUE(Contains(r.json(), instant(c.utc, c.unixNs, "host"))) << r;
    }
}

// A year past 2262 has no 64-bit nanoseconds since 1970; its UTC text
// stands (day 61 of a common year is 2 March).
TEST(VelkctlUtc, AYearBeyondNanosecondsSince1970KeepsItsUtcText) {
    Velkctl velkctl;
    ASSERT_EQ(velkctl.control("year 2999"), "ok");
    const Result r = velkctl.run({"--json", "time"});
    ASSERT_EQ(r.exit, 0) << r;
    EXPECT_TRUE(Contains(r.json(), instant("2999-03-02T12:34:56.000000Z", nullptr))) << r;
}

}  // namespace
