/*
 * Reduces readings to points and keeps the recent ones in order of host time, bounded both by
 * number and by age. One mutex guards the points and their counter, so a snapshot's copy and its
 * count belong together.
 */
#include "reading_history.h"

#include <algorithm>
#include <ctime>

namespace syncwright {
namespace {

Instant realtimeNow() {
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    return instantOf(ts);
}

}  // namespace

ReadingHistory::ReadingHistory(std::chrono::nanoseconds span, std::size_t capacity, Clock now)
    : span_(span), capacity_(std::max<std::size_t>(capacity, 1)), now_(now ? std::move(now) : Clock(realtimeNow)) {}

// A reading that was not made has no host bracket to take a midpoint from, so it is placed at
// `now`. The offset is set only when the board named an instant.
HistoryPoint ReadingHistory::pointOf(const Reading &reading, Instant now) {
    HistoryPoint point;
    point.state = reading.state;
    point.bound = reading.bound.error;
    if (!reading.made()) {
        point.hostTime = now;
        return point;
    }
    point.hostTime = reading.hostMidpoint();
    point.delay = reading.delay;
    if (reading.boardUtc) point.offset = reading.offset;
    return point;
}

void ReadingHistory::take(const Reading &reading) {
    if (reading.result == ReadingResult::Stopped) return;
    add(pointOf(reading, now_()));
}

void ReadingHistory::add(const HistoryPoint &point) {
    // Points later than the new one are dropped first: after the host clock steps back they would
    // break the order that trimming from the front relies on.
    const std::lock_guard lock(mutex_);
    while (!points_.empty() && points_.back().hostTime > point.hostTime) points_.pop_back();
    while (!points_.empty() && (points_.size() >= capacity_ || points_.front().hostTime < point.hostTime - span_))
        points_.pop_front();
    points_.push_back(point);
    // Counts points dropped since as well, so it can exceed the number held.
    ++added_;
}

HistorySnapshot ReadingHistory::snapshot() const {
    const std::lock_guard lock(mutex_);
    return HistorySnapshot{std::vector<HistoryPoint>(points_.begin(), points_.end()), added_};
}

std::uint64_t ReadingHistory::added() const {
    const std::lock_guard lock(mutex_);
    return added_;
}

}  // namespace syncwright
