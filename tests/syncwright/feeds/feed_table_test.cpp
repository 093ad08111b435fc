// The table of feeds as a run uses it: each feed found by its name, the
// board read as the chosen feeds need (the receiver asked by the worker for
// the feeds that need it), and the run's words for its feeds.
#include "feed_table.h"

#include <set>
#include <string>

#include <gtest/gtest.h>

#include "fakes.h"
#include "feed_choice.h"

namespace syncwright {
namespace {

TEST(FeedTable, EachFeedHasOneEntryFoundByItsName) {
    std::set<std::string> names;
    for (const FeedEntry &entry : feedTable()) {
        EXPECT_TRUE(names.insert(entry.name).second) << entry.name << " named twice";
        EXPECT_EQ(feedNamed(entry.name), &entry);
        EXPECT_EQ(&entryOf(entry.feed), &entry);
        EXPECT_NE(entry.make, nullptr) << entry.name;
        EXPECT_NE(entry.describe, nullptr) << entry.name;
        EXPECT_FALSE(entry.help.empty()) << entry.name;
        // --print-config names a time server's feed as it was chosen.
        EXPECT_EQ(entry.commandWords != nullptr, entry.kind == FeedKind::TimeServer) << entry.name;
    }
    EXPECT_EQ(feedNamed("ntp"), nullptr);
}

class ChosenFeeds : public ::testing::Test {
protected:
    DaemonShared shared;
    testing::FakeHostClock hostClock;
    testing::FakePrivilege privilege;
    testing::RecordingMessages messages;
    FeedServices services{shared, hostClock, privilege, messages};
};

TEST_F(ChosenFeeds, TheBoardIsReadAsTheirFeedsNeed) {
    struct {
        const char *name;
        FeedChoice choice;
        int samples;  // 1: the stepping feed's single read in the seconds window
        ReceiverReads receiver;
    } cases[] = {
        {"window", windowFeedChoice({}), 1, ReceiverReads::Never},
        {"window with metrics", windowFeedChoice("/run/m.prom"), 1, ReceiverReads::EveryReading},
        {"step and ptp4l", {.feeds = {Feed::Step, Feed::Ptp4l}}, 1, ReceiverReads::UntilKnown},
        {"chrony and shm", {.feeds = {Feed::Chrony, Feed::Shm}, .samples = 3}, 3, ReceiverReads::Never},
        {"chrony, ptp4l, metrics",
         {.feeds = {Feed::Chrony, Feed::Ptp4l}, .samples = 5, .metricsFile = "/run/m.prom"},
         5,
         ReceiverReads::EveryReading},
    };
    for (const auto &c : cases) {
        const RunFeeds feeds(c.choice, services);
        EXPECT_EQ(feeds.plan().samples, c.samples) << c.name;
        EXPECT_EQ(feeds.plan().secondsWindow, c.samples == 1) << c.name;
        EXPECT_EQ(feeds.plan().receiver, c.receiver) << c.name;
    }
}

TEST_F(ChosenFeeds, TheRunsWordsNameEachFeedTheFeedsBesideLast) {
    FeedChoice choice{.feeds = {Feed::Shm, Feed::Chrony, Feed::Ptp4l},
                      .chronySocket = "/run/c.sock",
                      .shmUnit = 7,
                      .ptp4lSocket = "/run/gm",
                      .samples = 3};
    const RunFeeds feeds(choice, services);
    EXPECT_EQ(feeds.description(false),
              "written to shared memory unit 7 (key 0x4e545037) and sent to chronyd at /run/c.sock (3 reads each)");
    EXPECT_EQ(feeds.besideDescription(), "; grandmaster settings kept in ptp4l at /run/gm");
    EXPECT_EQ(RunFeeds(FeedChoice{}, services).description(true), "stepping the host clock (dry run)");
    EXPECT_EQ(RunFeeds(FeedChoice{}, services).besideDescription(), "");
}

}  // namespace
}  // namespace syncwright
