// The metrics file for node_exporter's textfile collector: counts the
// readings it is given and, after each one, replaces the file with the new
// state (atomically, so the collector never reads half a file).
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "atomic_file.h"
#include "feed_tally.h"
#include "metrics_path.h"
#include "metrics_text.h"

namespace syncwright {

// Why a reading gave no offset. Any other text is accepted as a reason too.
inline constexpr const char *kFailureUnsynchronized = "unsynchronized";  // the board is not synchronized
inline constexpr const char *kFailureBoardError = "board_error";         // a board call failed

// One reading, as the metrics see it.
struct MetricsReading {
    // The board reported itself synchronized (false when it could not be read).
    bool synchronized = false;
    // Set for a successful reading.
    std::optional<double> offsetSeconds;
    std::optional<double> delaySeconds;
    // Only from models with a receiver.
    std::optional<uint32_t> satellitesTracked;
    // Unix time of the reading on the host clock.
    double hostTimeSeconds = 0;
    // Empty for a successful reading.
    std::string failureReason;
    // The board's health after the reading, where it is kept.
    std::optional<BoardState> state;
    double referenceLostSeconds = 0;
    // The bound on the board's time error; none while unknown.
    std::optional<double> timeErrorBoundSeconds;

    static MetricsReading success(double offsetSeconds, double delaySeconds, double hostTimeSeconds,
                                  std::optional<uint32_t> satellites = std::nullopt);
    static MetricsReading failure(std::string reason, bool synchronized, double hostTimeSeconds,
                                  std::optional<uint32_t> satellites = std::nullopt);
};

class MetricsFile {
public:
    // Writes to `path` for the board `device`; `reasons` start at 0 so their
    // series exist before the first failure. Nothing is written until the
    // first reading.
    MetricsFile(std::string path, std::string device,
                std::vector<std::string> reasons = {kFailureUnsynchronized, kFailureBoardError},
                AtomicFileOps ops = AtomicFileOps::system());

    // Counts `reading` and rewrites the file, with the sample counts of the
    // run's time server `feeds` as they are now. Returns 0, or the errno of
    // the write that failed or was refused (writeProblem() says why); the
    // counts are kept and the next reading tries again. Called by one thread
    // at a time.
    int record(const MetricsReading &reading, std::span<const FeedTally> feeds = {});
    // Why the last write failed; empty when it worked.
    const std::string &writeProblem() const { return writeProblem_; }

    const MetricsSnapshot &snapshot() const { return snapshot_; }
    const std::string &path() const { return path_; }

    // World-readable: node_exporter runs as its own user.
    static constexpr mode_t kFileMode = 0644;

private:
    std::string path_;
    AtomicFileOps ops_;
    MetricsSnapshot snapshot_;
    std::string writeProblem_;
};

}  // namespace syncwright
