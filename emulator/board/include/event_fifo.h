// The board's time-tag FIFO, and the generator that fills it with external
// events at a steady rate. Plain values: the board guards them with its lock.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>

#include "calendar.h"
#include "clock.h"

namespace velk::emu {

struct EventTag {
    TimeOfYear at;      // the board's date and time of the event
    uint16_t sequence;  // numbered from 1 as tags are taken in, wrapping
};

class EventFifo {
public:
    static constexpr std::size_t kDepth = 512;

    // Takes in a tag made at `at`; a full FIFO drops it (the newest) and
    // counts an overflow. True when taken in.
    bool push(const TimeOfYear &at);
    // The oldest tag, removed; nullopt when empty.
    std::optional<EventTag> pop();
    // Empties the FIFO; the numbering goes on.
    void clear() { tags_.clear(); }
    // Counts events that came while full without making their tags.
    void countOverflows(uint64_t events) { overflows_ += events; }

    std::size_t size() const { return tags_.size(); }
    bool full() const { return tags_.size() >= kDepth; }
    uint64_t overflows() const { return overflows_; }

private:
    std::deque<EventTag> tags_;
    uint16_t nextSequence_ = 1;
    uint64_t overflows_ = 0;
};

// External events at a steady rate, on the clock the board runs on: the k-th
// event (k >= 1) falls k periods after the generator started.
class EventGenerator {
public:
    // Rates: slower than the least is no generator at all.
    static constexpr double kMinRate = 1e-6;  // one event in 11.6 days
    static constexpr double kMaxRate = 1e9;   // one event a nanosecond

    // Generates `perSecond` events a second from clock time `from`, counting
    // anew. Below kMinRate, or not finite, it stops; above kMaxRate it runs
    // at kMaxRate.
    void start(double perSecond, TimePoint from);
    double rate() const { return rate_; }
    // The clock time of the next event; nullopt while stopped.
    std::optional<TimePoint> nextAt() const;

    // Makes the events due by clock time `now` and not made yet: each is
    // tagged at `tagAt(its clock time)` into `fifo`; once the FIFO is full
    // the rest are counted as overflows without being made (a long gap costs
    // no more than a FIFO's worth). Returns how many tags went in.
    std::size_t generate(TimePoint now, EventFifo &fifo, const std::function<TimeOfYear(TimePoint)> &tagAt);

private:
    Nanos period() const;

    double rate_ = 0;
    TimePoint from_{};
    uint64_t generated_ = 0;  // events made or counted since from_
};

}  // namespace velk::emu
