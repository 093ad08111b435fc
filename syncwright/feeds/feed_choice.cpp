#include "feed_choice.h"

#include "chrony_sock_sink.h"
#include "notifier_sink.h"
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

std::vector<std::unique_ptr<ReadingSink>> chosenSinks(const FeedChoice &choice, const SamplingPlan &plan,
                                                      const FeedServices &services, ServiceNotifier *notifier,
                                                      const MetricsSink **metrics) {
    std::vector<std::unique_ptr<ReadingSink>> sinks;
    for (const Feed feed : chosenFeeds(choice)) {
        if (feed == Feed::Chrony)
            sinks.push_back(std::make_unique<ChronySockSink>(choice.chronySocket, *services.log));
        else if (feed == Feed::Shm)
            sinks.push_back(std::make_unique<ShmSink>(choice.shmUnit, *services.log));
        else
            sinks.push_back(std::make_unique<StepClockSink>(services.shared, services.hostClock, services.privilege,
                                                            services.messages));
    }
    if (choice.readingLog) sinks.push_back(std::make_unique<ReadingLogSink>(*services.log));
    if (!choice.metricsFile.empty()) {
        auto sink = std::make_unique<MetricsSink>(services.shared, choice.metricsFile,
                                                  failureReasons(plan.secondsWindow), services.metricsReport);
        *metrics = sink.get();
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

FeedChoice windowFeedChoice(const std::string &metricsFile) {
    FeedChoice choice;
    choice.feed = Feed::Step;
    choice.metricsFile = metricsFile;
    return choice;
}

RunFeeds::RunFeeds(const FeedChoice &choice, const FeedServices &services)
    : choice_(choice),
      plan_(feedsAnyTimeServer(choice) ? SamplingPlan::precise(choice.samples) : SamplingPlan::stepping()),
      notifier_(choice.serviceManager ? std::make_unique<ServiceNotifier>() : nullptr),
      owned_(chosenSinks(choice, plan_, services, notifier_.get(), &metrics_)),
      all_(pointersTo(owned_)) {}

std::string RunFeeds::description(bool dryRun) const {
    std::string text;
    for (const Feed feed : chosenFeeds(choice_))
        text += (text.empty() ? "" : " and ") + descriptionOf(feed, choice_, dryRun);
    return text;
}

}  // namespace syncwright
