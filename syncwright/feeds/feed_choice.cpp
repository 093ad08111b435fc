#include "feed_choice.h"

#include "chrony_sock_sink.h"
#include "feed_tally.h"
#include "health_log_sink.h"
#include "notifier_sink.h"
#include "ptp4l_sink.h"
#include "reading_log_sink.h"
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
                                                      const MetricsSink **metrics) {
    std::vector<std::unique_ptr<ReadingSink>> sinks;
    // The time server feeds whose samples the metrics count: one line each.
    std::vector<FeedTally> tallies;
    if (choice.feed == Feed::Chrony)
        sinks.push_back(
            counted("chrony", std::make_unique<ChronySockSink>(choice.chronySocket, *services.log), tallies));
    else
        sinks.push_back(std::make_unique<StepClockSink>(services.shared, services.hostClock, services.privilege,
                                                        services.messages));
    if (!choice.ptp4lSocket.empty())
        sinks.push_back(std::make_unique<Ptp4lSink>(choice.ptp4lSocket, *services.log, [&shared = services.shared] {
            return timeSourceOfBoard(shared.board);
        }));
    if (choice.readingLog) {
        sinks.push_back(std::make_unique<ReadingLogSink>(*services.log));
        sinks.push_back(std::make_unique<HealthLogSink>(services.shared, *services.log, choice.holdover));
    }
    if (!choice.metricsFile.empty()) {
        auto sink =
            std::make_unique<MetricsSink>(services.shared, choice.metricsFile, failureReasons(plan.secondsWindow),
                                          services.metricsReport, std::move(tallies));
        *metrics = sink.get();
        sinks.push_back(std::move(sink));
    }
    if (choice.readingHistory) sinks.push_back(std::make_unique<ReadingHistory>());
    if (notifier != nullptr) sinks.push_back(std::make_unique<NotifierSink>(*notifier));
    return sinks;
}

SamplingPlan planOf(const FeedChoice &choice) {
    SamplingPlan plan = choice.feed == Feed::Chrony ? SamplingPlan::precise(choice.samples) : SamplingPlan::stepping();
    plan.holdover = choice.holdover;
    return plan;
}

}  // namespace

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
      notifier_(choice.serviceManager ? std::make_unique<ServiceNotifier>() : nullptr),
      owned_(chosenSinks(choice, plan_, services, notifier_.get(), &metrics_)),
      all_(pointersTo(owned_)) {
    for (const auto &sink : owned_)
        if (const auto *history = dynamic_cast<const ReadingHistory *>(sink.get())) history_ = history;
}

std::string RunFeeds::description(bool dryRun) const {
    if (choice_.feed == Feed::Chrony)
        return "sent to chronyd at " + choice_.chronySocket + " (" + std::to_string(choice_.samples) + " reads each)";
    return dryRun ? "stepping the host clock (dry run)" : "stepping the host clock";
}

}  // namespace syncwright
