/*
 * Maps each worker reading to the success or failure form the metrics use and passes it to a
 * MetricsFile, which begin() creates. Until begin() has run there is no file, and take() drops
 * what it gets. lastError_ carries the result of the previous write from one take() to the next,
 * so that a report goes out when the result changes.
 */
#include "metrics_sink.h"

#include <chrono>
#include <cstring>

namespace syncwright {
namespace {

double seconds(std::chrono::nanoseconds d) { return std::chrono::duration<double>(d).count(); }

}  // namespace

std::vector<std::string> failureReasons(bool secondsWindow) {
    std::vector<std::string> reasons{kFailureUnsynchronized, kFailureBoardError};
    if (secondsWindow) reasons.emplace_back(kFailureSecondsRefused);
    return reasons;
}

namespace {

// Failures carry 0 as their host time, which does no harm: record() stores the time only for a
// success. The synchronized value given here is provisional, since metricsReadingOf overwrites it
// for a reading that was made.
std::optional<MetricsReading> countedAs(const Reading &reading, std::optional<uint32_t> satellites) {
    switch (reading.result) {
    case ReadingResult::Made:
        if (!reading.boardUtc) return MetricsReading::failure(kFailureNoInstant, true, 0, satellites);
        return MetricsReading::success(seconds(reading.offset), seconds(reading.delay),
                                       seconds(reading.hostMidpoint().time_since_epoch()), satellites);
    case ReadingResult::NotSynchronized: return MetricsReading::failure(kFailureUnsynchronized, false, 0, satellites);
    // The status could not be read, so whether the board is synchronized is
    // not known: not claimed.
    case ReadingResult::StatusFailed: return MetricsReading::failure(kFailureBoardError, false, 0, satellites);
    case ReadingResult::TimeFailed:
    case ReadingResult::DateFailed: return MetricsReading::failure(kFailureBoardError, true, 0, satellites);
    case ReadingResult::SecondsRefused: return MetricsReading::failure(kFailureSecondsRefused, true, 0, satellites);
    case ReadingResult::Stopped: return std::nullopt;
    }
    // Reached only when the result is none of the listed values; such a reading is not counted.
    return std::nullopt;
}

}  // namespace

std::optional<MetricsReading> metricsReadingOf(const Reading &reading) {
    std::optional<MetricsReading> counted = countedAs(reading, reading.satellitesTracked);
    if (!counted) return counted;
    // In holdover a reading is made though the board said it is not
    // synchronized.
    if (reading.made()) counted->synchronized = reading.boardSynchronized;
    counted->state = reading.state;
    counted->referenceLostSeconds = seconds(reading.sinceReferenceLost);
    if (reading.bound.known()) counted->timeErrorBoundSeconds = seconds(*reading.bound.error);
    return counted;
}

MetricsSink::MetricsSink(const DaemonShared &shared, std::string path, std::vector<std::string> reasons, Report report,
                         std::vector<FeedTally> feeds)
    : shared_(shared),
      path_(std::move(path)),
      reasons_(std::move(reasons)),
      report_(std::move(report)),
      feeds_(std::move(feeds)) {}

bool MetricsSink::begin() {
    // The length is capped at the size of the field, so a name that fills it without a terminating
    // NUL is not read past its end.
    const std::string device(shared_.deviceName, strnlen(shared_.deviceName, sizeof shared_.deviceName));
    // Beginning again with the same device keeps the file object and its totals. The reasons are
    // copied, not moved, because a later device needs them again.
    if (!file_ || file_->snapshot().device != device) file_.emplace(path_, device, reasons_);
    return true;
}

void MetricsSink::take(const Reading &reading) {
    if (!file_ || reading.result == ReadingResult::Stopped) return;
    const std::optional<MetricsReading> counted = metricsReadingOf(reading);
    if (!counted) return;
    const int error = file_->record(*counted, feeds_);
    // Compares error codes, so a lasting failure is reported once: results of 0, EACCES, EACCES,
    // ENOSPC, 0 give three reports, at the first EACCES, at ENOSPC and at the last 0.
    if (error != lastError_ && report_) {
        report_(error != 0 ? "metrics file " + path_ + ": " + file_->writeProblem()
                           : "metrics file " + path_ + ": written again");
    }
    lastError_ = error;
}

}  // namespace syncwright
