#include "feed_choice.h"

#include "chrony_sock_sink.h"
#include "chrony_socket_path.h"
#include "feed_tally.h"
#include "health_log_sink.h"
#include "metrics_file.h"
#include "metrics_sink.h"
#include "notifier_sink.h"
#include "ptp4l_sink.h"
#include "reading_log_sink.h"
#include "shm_sink.h"
#include "step_clock_sink.h"

namespace syncwright {
namespace {

std::vector<ReadingSink *> pointersTo(const std::vector<std::unique_ptr<ReadingSink>> &sinks) {
    std::vector<ReadingSink *> pointers;
    for (const auto &sink : sinks) pointers.push_back(sink.get());
    return pointers;
}

// `feed`, its samples counted under `name` in the metrics.
template <class Sink>
std::unique_ptr<ReadingSink> counted(const char *name, std::unique_ptr<Sink> feed, std::vector<FeedTally> &tallies) {
    tallies.push_back(FeedTally::of(name, *feed));
    return feed;
}

std::vector<std::unique_ptr<ReadingSink>> chosenSinks(const FeedChoice &choice, const SamplingPlan &plan,
                                                      const FeedServices &services, ServiceNotifier *notifier,
                                                      const ReadingHistory **history) {
    std::vector<std::unique_ptr<ReadingSink>> sinks;
    // The time server feeds whose samples the metrics count: one line each.
    std::vector<FeedTally> tallies;
    for (const Feed feed : chosenFeeds(choice)) {
        if (feed == Feed::Chrony)
            sinks.push_back(
                counted("chrony", std::make_unique<ChronySockSink>(choice.chronySocket, *services.log), tallies));
        else if (feed == Feed::Shm)
            sinks.push_back(counted("shm", std::make_unique<ShmSink>(choice.shmUnit, *services.log), tallies));
        else
            sinks.push_back(std::make_unique<StepClockSink>(services.shared, services.hostClock, services.privilege,
                                                            services.messages));
    }
    if (!choice.ptp4lSocket.empty())
        sinks.push_back(std::make_unique<Ptp4lSink>(choice.ptp4lSocket, *services.log, [&shared = services.shared] {
            return timeSourceOfBoard(shared.board);
        }));
    if (choice.readingLog) {
        sinks.push_back(std::make_unique<ReadingLogSink>(*services.log));
        sinks.push_back(std::make_unique<HealthLogSink>(services.shared, *services.log, choice.holdover));
    }
    if (!choice.metricsFile.empty()) {
        sinks.push_back(std::make_unique<MetricsSink>(services.shared, choice.metricsFile,
                                                      failureReasons(plan.secondsWindow), services.metricsReport,
                                                      std::move(tallies)));
    }
    if (choice.readingHistory) {
        auto sink = std::make_unique<ReadingHistory>();
        *history = sink.get();
        sinks.push_back(std::move(sink));
    }
    if (notifier != nullptr) sinks.push_back(std::make_unique<NotifierSink>(*notifier));
    return sinks;
}

std::string descriptionOf(Feed feed, const FeedChoice &choice, bool dryRun) {
    switch (feed) {
    case Feed::Chrony:
        return "sent to chronyd at " + choice.chronySocket + " (" + std::to_string(choice.samples) + " reads each)";
    case Feed::Shm: return "written to " + shmUnitName(choice.shmUnit);
    case Feed::Step: break;
    }
    return dryRun ? "stepping the host clock (dry run)" : "stepping the host clock";
}

bool feedsAnyTimeServer(const FeedChoice &choice) {
    for (const Feed feed : chosenFeeds(choice))
        if (feedsTimeServer(feed)) return true;
    return false;
}

SamplingPlan planOf(const FeedChoice &choice) {
    SamplingPlan plan = feedsAnyTimeServer(choice) ? SamplingPlan::precise(choice.samples) : SamplingPlan::stepping();
    plan.holdover = choice.holdover;
    return plan;
}

}  // namespace

const char *nameOf(Feed feed) {
    switch (feed) {
    case Feed::Step: return "step";
    case Feed::Chrony: return "chrony";
    case Feed::Shm: return "shm";
    }
    return "step";
}

std::vector<Feed> chosenFeeds(const FeedChoice &choice) {
    std::vector<Feed> feeds{choice.feed};
    feeds.insert(feeds.end(), choice.moreFeeds.begin(), choice.moreFeeds.end());
    return feeds;
}

bool hasFeed(const FeedChoice &choice, Feed feed) {
    for (const Feed chosen : chosenFeeds(choice))
        if (chosen == feed) return true;
    return false;
}

std::string startRefusal(const FeedChoice &choice) {
    if (!choice.metricsFile.empty())
        if (const std::string problem = metricsPathProblem(choice.metricsFile); !problem.empty())
            return "--metrics-file " + choice.metricsFile + ": refused: " + problem;
    if (hasFeed(choice, Feed::Chrony))
        if (const std::string problem = chronySocketProblem(choice.chronySocket); !problem.empty())
            return "--chrony-socket " + choice.chronySocket + ": refused: " + problem;
    return {};
}

FeedChoice windowFeedChoice(const std::string &metricsFile) {
    FeedChoice choice;
    choice.feed = Feed::Step;
    choice.metricsFile = metricsFile;
    choice.readingHistory = true;
    return choice;
}

RunFeeds::RunFeeds(const FeedChoice &choice, const FeedServices &services)
    : choice_(choice),
      plan_(planOf(choice)),
      owned_(chosenSinks(choice, plan_, services, choice.serviceManager ? &notifier_ : nullptr, &history_)),
      all_(pointersTo(owned_)) {}

std::string RunFeeds::description(bool dryRun) const {
    std::string text;
    for (const Feed feed : chosenFeeds(choice_))
        text += (text.empty() ? "" : " and ") + descriptionOf(feed, choice_, dryRun);
    return text;
}

}  // namespace syncwright
