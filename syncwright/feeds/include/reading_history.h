// The recent readings, for a picture of them: when each was taken on the
// host clock, its offset and delay (none for a reading that gave no offset),
// the board's state after it and the bound on its time error. Kept for a span of host time (the last
// hour) and never more than a number of them, whatever the interval, so its
// memory is bounded. The worker's thread adds; any other thread takes
// snapshots.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <vector>

#include "board_reading.h"
#include "reading_sink.h"

namespace syncwright {

struct HistoryPoint {
    // The midpoint of the host bracket of a made reading; for any other,
    // the host clock when the reading came.
    Instant hostTime{};
    // None when the reading gave no offset (not made, or no instant).
    std::optional<std::chrono::nanoseconds> offset;
    // None when no time read was kept.
    std::optional<std::chrono::nanoseconds> delay;
    BoardState state = BoardState::Locked;
    // The bound on the board's time error; none while unknown.
    std::optional<std::chrono::nanoseconds> bound;
};

// What a picture of the history draws: its points, oldest first, and how
// many points had been added when it was taken (a later snapshot with the
// same count holds the same points).
struct HistorySnapshot {
    std::vector<HistoryPoint> points;
    std::uint64_t added = 0;
};

class ReadingHistory final : public ReadingSink {
public:
    using Clock = std::function<Instant()>;

    // An hour at most, and one reading a second over it with room to spare.
    static constexpr std::chrono::seconds kDefaultSpan{3600};
    static constexpr std::size_t kDefaultCapacity = 4096;

    // `now` places the readings that give no host bracket (the host's
    // CLOCK_REALTIME unless given). A capacity of 0 is taken as 1.
    explicit ReadingHistory(std::chrono::nanoseconds span = kDefaultSpan, std::size_t capacity = kDefaultCapacity,
                            Clock now = {});

    // The reading as a point; a reading the worker's stop cut short is not
    // one.
    void take(const Reading &reading) override;
    // Adds a point as it is. Points older than the span before the newest
    // go, the oldest first once the capacity is reached; a point from before
    // the newest (the host clock stepped back) takes the place of those
    // after it, so that the points stay in the order of their times.
    void add(const HistoryPoint &point);

    HistorySnapshot snapshot() const;
    // How many points were ever added: a snapshot is stale once this moves.
    std::uint64_t added() const;

    // The clock that places readings without a host bracket.
    Instant now() const { return now_(); }
    std::chrono::nanoseconds span() const { return span_; }
    std::size_t capacity() const { return capacity_; }

    static HistoryPoint pointOf(const Reading &reading, Instant now);

private:
    const std::chrono::nanoseconds span_;
    const std::size_t capacity_;
    const Clock now_;

    mutable std::mutex mutex_;
    // Grows as readings come, up to the capacity: a window that never
    // starts pays nothing for it.
    std::deque<HistoryPoint> points_;
    std::uint64_t added_ = 0;
};

}  // namespace syncwright
