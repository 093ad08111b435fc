/*
 * Folds single readings into a running snapshot and replaces the metrics file with its rendered
 * text after each one. A reading is built by success() or failure(); record() merges it into
 * snapshot_, renders the result and hands the text to replaceFile. The totals live only in memory,
 * so they start from zero with each new MetricsFile.
 */
#include "metrics_file.h"

#include <cstring>
#include <utility>

#include "trusted_path.h"

namespace syncwright {

MetricsReading MetricsReading::success(double offsetSeconds, double delaySeconds, double hostTimeSeconds,
                                       std::optional<uint32_t> satellites) {
    MetricsReading reading;
    reading.synchronized = true;
    reading.offsetSeconds = offsetSeconds;
    reading.delaySeconds = delaySeconds;
    reading.satellitesTracked = satellites;
    reading.hostTimeSeconds = hostTimeSeconds;
    return reading;
}

MetricsReading MetricsReading::failure(std::string reason, bool synchronized, double hostTimeSeconds,
                                       std::optional<uint32_t> satellites) {
    MetricsReading reading;
    reading.synchronized = synchronized;
    reading.satellitesTracked = satellites;
    reading.hostTimeSeconds = hostTimeSeconds;
    // An empty reason would make the reading look like a success to code that tests failureReason,
    // so it is replaced by a word.
    reading.failureReason = reason.empty() ? std::string("unknown") : std::move(reason);
    return reading;
}

std::string metricsPathProblem(const std::string &path) {
    const ResolvedPath target = resolveReplaceableFile(path);
    if (target.error == 0) return {};
    return target.reason.empty() ? std::strerror(target.error) : target.reason;
}

MetricsFile::MetricsFile(std::string path, std::string device, std::vector<std::string> reasons, AtomicFileOps ops)
    : path_(std::move(path)), ops_(std::move(ops)) {
    snapshot_.device = std::move(device);
    // A reason listed twice still gets one entry, as emplace leaves an existing key alone.
    for (auto &reason : reasons) snapshot_.failuresTotal.emplace(std::move(reason), 0);
}

int MetricsFile::record(const MetricsReading &reading, std::span<const FeedTally> feeds) {
    ++snapshot_.readingsTotal;
    // The names are copied once; after that only the counts change.
    if (snapshot_.feedSamples.size() != feeds.size()) {
        // Only a change in the number of feeds rebuilds the names. Counts are matched to them by
        // position, so the caller must pass the same feeds in the same order at each call.
        snapshot_.feedSamples.clear();
        for (const FeedTally &feed : feeds) snapshot_.feedSamples.push_back(FeedSamples{feed.name()});
    }
    for (std::size_t i = 0; i < feeds.size(); ++i) {
        snapshot_.feedSamples[i].sent = feeds[i].sent();
        snapshot_.feedSamples[i].failed = feeds[i].failed();
    }
    snapshot_.synchronized = reading.synchronized;
    snapshot_.satellitesTracked = reading.satellitesTracked;
    snapshot_.state = reading.state;
    snapshot_.referenceLostSeconds = reading.referenceLostSeconds;
    snapshot_.timeErrorBoundSeconds = reading.timeErrorBoundSeconds;
    if (reading.failureReason.empty() && reading.offsetSeconds) {
        // These three change only on success: after a failure the file goes on showing the last
        // good offset, delay and success time while failuresTotal grows.
        snapshot_.offsetSeconds = reading.offsetSeconds;
        snapshot_.readDelaySeconds = reading.delaySeconds;
        snapshot_.lastSuccessTimestampSeconds = reading.hostTimeSeconds;
    } else {
        // A reading without an offset is a failure even if no reason came with it.
        ++snapshot_.failuresTotal[reading.failureReason.empty() ? "unknown" : reading.failureReason];
    }
    ReplaceOutcome outcome = replaceFile(path_, renderMetrics(snapshot_), ReplaceOptions{kFileMode, false}, ops_);
    writeProblem_ = std::move(outcome.reason);
    return outcome.error;
}

}  // namespace syncwright
