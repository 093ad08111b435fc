// Readings into the metrics file for node_exporter's textfile collector:
// each reading, made or not, counts and rewrites the file, with the number
// of satellites the board tracks when its model has a receiver (read by the
// worker with the reading: ReceiverReads::EveryReading).
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "daemon_shared.h"
#include "feed_tally.h"
#include "metrics_file.h"
#include "reading_sink.h"

namespace syncwright {

// The stepping worker's reading gives up when the board's seconds stay
// outside the window it accepts.
inline constexpr const char *kFailureSecondsRefused = "seconds_refused";
// The board's date and time name no instant (a day past the year's end...).
inline constexpr const char *kFailureNoInstant = "no_instant";

// The failure reasons a run of `plan` can give, each with a series from the
// start.
std::vector<std::string> failureReasons(bool secondsWindow);

// `reading` as the metrics see it, with the satellites the worker read after
// it; none for a reading the worker's stop cut short, which is not counted.
std::optional<MetricsReading> metricsReadingOf(const Reading &reading);

class MetricsSink final : public ReadingSink {
public:
    using Report = std::function<void(std::string_view)>;

    // Writes `path` for the board open in `shared`, its name the `device`
    // label. `report` hears of a write that fails and of the first one that
    // works again after that. `feeds`, the run's time server feeds, are
    // counted at each reading; they take it before this sink does.
    MetricsSink(const DaemonShared &shared, std::string path, std::vector<std::string> reasons, Report report = {},
                std::vector<FeedTally> feeds = {});

    // Takes the device name as it is now: a new name (the window opened
    // another board) starts a new file's counts. Never refuses.
    bool begin() override;
    void take(const Reading &reading) override;

    // The counts so far; null before begin().
    const MetricsFile *file() const { return file_ ? &*file_ : nullptr; }

private:
    const DaemonShared &shared_;
    std::string path_;
    std::vector<std::string> reasons_;
    Report report_;
    std::vector<FeedTally> feeds_;
    std::optional<MetricsFile> file_;
    int lastError_ = 0;
};

}  // namespace syncwright
