/*
 * Turns the user's choice of feeds into what a run needs: a sampling plan, the sinks that take
 * each reading, and the texts describing them. Per-feed behaviour comes from the feed table, while
 * logs, metrics, history and service notification are added here. The plan is made first because
 * the metrics sink needs its seconds window. startRefusal() is a separate check that builds no
 * sinks.
 */
#include "feed_choice.h"

#include <algorithm>

#include "feed_table.h"
#include "health_log_sink.h"
#include "metrics_file.h"
#include "metrics_sink.h"
#include "notifier_sink.h"
#include "reading_log_sink.h"

namespace syncwright {
namespace {

// The pointers own nothing and keep the order of `sinks`; they are valid only while those sinks
// live.
std::vector<ReadingSink *> pointersTo(const std::vector<std::unique_ptr<ReadingSink>> &sinks) {
    std::vector<ReadingSink *> pointers;
    for (const auto &sink : sinks) pointers.push_back(sink.get());
    return pointers;
}

// Feeds come first in the order chosen, then the logs, metrics, history and notifier. `history` is
// written only when a reading history is chosen, so the caller must give it a starting value.
std::vector<std::unique_ptr<ReadingSink>> chosenSinks(const FeedChoice &choice, const SamplingPlan &plan,
                                                      const FeedServices &services, ServiceNotifier *notifier,
                                                      const ReadingHistory **history) {
    std::vector<std::unique_ptr<ReadingSink>> sinks;
    // The feeds whose samples the metrics count: one line each.
    std::vector<FeedTally> tallies;
    for (const Feed feed : choice.feeds) {
        const FeedEntry &entry = entryOf(feed);
        MadeFeed made = entry.make(choice, services);
        // A feed that keeps no counts leaves this null and gets no line in the metrics. The
        // tallies have to be complete before the metrics sink below takes them.
        if (made.counts != nullptr) tallies.emplace_back(entry.name, *made.counts);
        sinks.push_back(std::move(made.sink));
    }
    if (choice.readingLog) {
        sinks.push_back(std::make_unique<ReadingLogSink>(services.log));
        sinks.push_back(
            std::make_unique<HealthLogSink>(services.shared, services.log, choice.holdover, choice.maxError));
    }
    if (!choice.metricsFile.empty())
        sinks.push_back(std::make_unique<MetricsSink>(services.shared, choice.metricsFile,
                                                      failureReasons(plan.secondsWindow), services.metricsReport,
                                                      std::move(tallies)));
    if (choice.readingHistory) {
        // The pointer is taken before the move, which leaves `sink` empty; the object itself stays
        // put, owned by the list.
        auto sink = std::make_unique<ReadingHistory>();
        *history = sink.get();
        sinks.push_back(std::move(sink));
    }
    if (notifier != nullptr) sinks.push_back(std::make_unique<NotifierSink>(*notifier));
    return sinks;
}

// What the feeds need of the board's receiver: the metrics, the satellites
// at every reading; a feed, what its entry says.
ReceiverReads receiverReadsOf(const FeedChoice &choice) {
    if (!choice.metricsFile.empty()) return ReceiverReads::EveryReading;
    // The most any of them needs: the reads are in that order.
    ReceiverReads reads = ReceiverReads::Never;
    for (const Feed feed : choice.feeds) reads = std::max(reads, entryOf(feed).receiver);
    return reads;
}

SamplingPlan planOf(const FeedChoice &choice) {
    // One time server among the feeds is enough for the precise plan, even beside a stepping feed.
    // The stepping plan does not use `choice.samples`.
    SamplingPlan plan = feedsTimeServer(choice) ? SamplingPlan::precise(choice.samples) : SamplingPlan::stepping();
    plan.holdover = choice.holdover;
    plan.receiver = receiverReadsOf(choice);
    plan.bound.referenceAccuracy = choice.referenceAccuracy;
    // A borrowed pointer: the oscillator's owner must outlive the plan and any tracker built from
    // it.
    plan.bound.oscillator = choice.oscillator.get();
    plan.bound.maxError = choice.maxError;
    return plan;
}

}  // namespace

const char *nameOf(Feed feed) { return entryOf(feed).name; }

bool hasFeed(const FeedChoice &choice, Feed feed) {
    for (const Feed chosen : choice.feeds)
        if (chosen == feed) return true;
    return false;
}

// An empty result means the run may start. The metrics path is checked first, then the feeds in
// the order chosen, and the first problem found is the one returned.
std::string startRefusal(const FeedChoice &choice) {
    if (!choice.metricsFile.empty())
        if (const std::string problem = metricsPathProblem(choice.metricsFile); !problem.empty())
            return "--metrics-file " + choice.metricsFile + ": refused: " + problem;
    for (const Feed feed : choice.feeds)
        if (const FeedEntry &entry = entryOf(feed); entry.startRefusal != nullptr)
            if (std::string why = entry.startRefusal(choice); !why.empty()) return why;
    return {};
}

FeedChoice windowFeedChoice(const std::string &metricsFile) {
    FeedChoice choice;
    choice.metricsFile = metricsFile;
    choice.readingHistory = true;
    return choice;
}

FeedChoice headlessFeedChoice() {
    FeedChoice choice;
    choice.readingLog = true;
    choice.serviceManager = true;
    return choice;
}

// Members are initialized in their declaration order, not the order listed here. plan_ and
// history_ must come before owned_, which reads the one and writes the other, and all_ must follow
// owned_.
RunFeeds::RunFeeds(const FeedChoice &choice, const FeedServices &services)
    : choice_(choice),
      plan_(planOf(choice)),
      owned_(chosenSinks(choice, plan_, services, choice.serviceManager ? &notifier_ : nullptr, &history_)),
      all_(pointersTo(owned_)) {}

std::string RunFeeds::description(bool dryRun) const {
    std::string text;
    for (const Feed feed : choice_.feeds)
        if (const FeedEntry &entry = entryOf(feed); entry.kind != FeedKind::Beside)
            text += (text.empty() ? "" : " and ") + entry.describe(choice_, dryRun);
    return text;
}

// Each part brings its own leading "; ", so the result can be appended straight to description()
// and is empty when no feed runs beside the others.
std::string RunFeeds::besideDescription() const {
    std::string text;
    for (const Feed feed : choice_.feeds)
        if (const FeedEntry &entry = entryOf(feed); entry.kind == FeedKind::Beside)
            text += "; " + entry.describe(choice_, false);
    return text;
}

}  // namespace syncwright
