// The poll, filter and precision of the refclock lines: for every interval a
// reference clock's poll can take, chrony 4.3 gets samples (a poll holds at
// least min(4, filter) readings and chrony keeps the whole filter), and the
// lines read as each server's syntax has them.
#include <cmath>
#include <cstdint>
#include <string>

#include <gtest/gtest.h>

#include "refclock_config.h"

namespace {

using namespace syncwright;

TEST(RefclockPoll, EveryIntervalGetsAPollThatChronyAndNtpdUse) {
    for (uint32_t interval = 1; interval <= maxRefclockInterval(); ++interval) {
        const auto p = refclockPollFor(interval);
        ASSERT_TRUE(p) << interval;
        const uint64_t pollSeconds = uint64_t{1} << p->poll;
        ASSERT_GE(p->filter, kReadingsPerPoll) << interval;
        // The filter holds a poll's readings and no more...
        ASSERT_LE(uint64_t(p->filter) * interval, pollSeconds) << interval;
        // ...and the shortest poll that holds kReadingsPerPoll of them.
        ASSERT_LT(pollSeconds / 2, uint64_t{interval} * kReadingsPerPoll) << interval;
        // chronyd reads the segment at least twice a reading, and its reads in
        // a poll leave the filter its whole length.
        ASSERT_LE(std::ldexp(1.0, p->driverPoll), interval / 2.0) << interval;
        ASSERT_GE(uint64_t{1} << (p->poll - p->driverPoll), uint64_t(p->filter)) << interval;
        ASSERT_LE(p->poll, kMaxRefclockPoll);
    }
    EXPECT_FALSE(refclockPollFor(maxRefclockInterval() + 1));
    EXPECT_FALSE(refclockPollFor(0));
    EXPECT_EQ(maxRefclockInterval(), 16384u);
}

TEST(RefclockPoll, ShortIntervalsAsAReaderSeesThem) {
    const struct {
        uint32_t interval;
        int poll, filter, driverPoll;
    } cases[] = {{1, 3, 8, -1}, {2, 4, 8, 0}, {3, 5, 10, 0}, {5, 6, 12, 1}, {300, 12, 13, 7}};
    for (const auto &c : cases) {
        const auto p = refclockPollFor(c.interval);
        ASSERT_TRUE(p);
        EXPECT_EQ(p->poll, c.poll) << c.interval;
        EXPECT_EQ(p->filter, c.filter) << c.interval;
        EXPECT_EQ(p->driverPoll, c.driverPoll) << c.interval;
    }
}

TEST(RefclockPrecision, IsRoundedUpToOneDigit) {
    const struct {
        double seconds;
        const char *text;
    } cases[] = {{2.3e-05, "3e-05"}, {1e-05, "1e-05"}, {9.5e-06, "1e-05"}, {1.00000001e-06, "1e-06"},
                 {1e-09, "1e-09"},   {0.5, "5e-01"},   {1.2, "2e+00"},     {0, "1e-09"}};
    for (const auto &c : cases) EXPECT_EQ(precisionText(c.seconds), c.text) << c.seconds;
}

TEST(RefclockPrecision, ADelayGivesTheStepOfOneTwoFiveAtOrAboveIt) {
    const struct {
        int64_t delayNs;
        const char *text;
    } cases[] = {{0, "1e-09"},      {1, "1e-09"},
                 {2, "2e-09"},      {3, "5e-09"},
                 {6'000, "1e-05"},  {8'000, "1e-05"},
                 {9'500, "1e-05"},  {10'000, "1e-05"},
                 {10'001, "2e-05"}, {20'000, "2e-05"},
                 {23'000, "5e-05"}, {50'000, "5e-05"},
                 {51'000, "1e-04"}, {1'500'000'000, "2e+00"}};
    for (const auto &c : cases)
        EXPECT_EQ(precisionText(precisionOf(std::chrono::nanoseconds(c.delayNs))), c.text) << c.delayNs;
}

TEST(RefclockLine, ReadsAsEachServersSyntax) {
    FeedChoice choice;
    choice.chronySocket = "/run/chrony/velk.sock";
    const RefclockPoll poll{3, 8, -1};
    const struct {
        TimeServer server;
        Feed feed;
        int unit;
        const char *line;
    } cases[] = {
        {TimeServer::Chrony, Feed::Chrony, 0,
         "refclock SOCK /run/chrony/velk.sock refid VELK poll 3 filter 8 precision 2e-05"},
        {TimeServer::Chrony, Feed::Shm, 1, "refclock SHM 1 refid VELK poll 3 dpoll -1 filter 8 precision 2e-05"},
        {TimeServer::Chrony, Feed::Shm, 2,
         "refclock SHM 2:perm=0666 refid VELK poll 3 dpoll -1 filter 8 precision 2e-05"},
        {TimeServer::Ntpd, Feed::Shm, 0, "refclock shm unit 0 refid VELK minpoll 3 maxpoll 3 time1 0.0 flag4 1"},
        {TimeServer::Ntpd, Feed::Shm, 200, "refclock shm unit 200 refid VELK minpoll 3 maxpoll 3 time1 0.0 flag4 1"},
    };
    for (const auto &c : cases) {
        choice.shmUnit = c.unit;
        EXPECT_EQ(refclockLine(c.server, c.feed, choice, poll, 1.6e-05), c.line);
    }
}

}  // namespace
