/*
 * Queues time tags and works out from the clock which steady-rate events are due. start() fixes
 * the origin and zeroes the count; generate() compares that count with the periods elapsed and
 * pushes the difference, so irregular calls don't shift the schedule.
 */
#include "event_fifo.h"

#include <algorithm>
#include <cmath>

namespace velk::emu {

bool EventFifo::push(const TimeOfYear &at) {
    if (full()) {
        ++overflows_;
        return false;
    }
    tags_.push_back(EventTag{at, nextSequence_++});
    return true;
}

std::optional<EventTag> EventFifo::pop() {
    if (tags_.empty()) return std::nullopt;
    const EventTag tag = tags_.front();
    tags_.pop_front();
    return tag;
}

void EventGenerator::start(double perSecond, TimePoint from) {
    rate_ = std::isfinite(perSecond) && perSecond >= kMinRate ? std::min(perSecond, kMaxRate) : 0;
    from_ = from;
    generated_ = 0;
}

Nanos EventGenerator::period() const { return Nanos(std::max<int64_t>(1, static_cast<int64_t>(1e9 / rate_))); }

std::optional<TimePoint> EventGenerator::nextAt() const {
    // period() divides by the rate, so a stopped generator must return before reaching it.
    if (rate_ <= 0) return std::nullopt;
    return from_ + static_cast<int64_t>(generated_ + 1) * period();
}

std::size_t EventGenerator::generate(TimePoint now, EventFifo &fifo,
                                     const std::function<TimeOfYear(TimePoint)> &tagAt) {
    if (rate_ <= 0 || now < from_) return 0;
    const Nanos step = period();
    // At 2 events a second, 1.2 s after the start, the step is 500 ms and two are due.
    const auto due = static_cast<uint64_t>((now - from_) / step);
    std::size_t made = 0;
    while (generated_ < due && !fifo.full()) {
        ++generated_;
        fifo.push(tagAt(from_ + static_cast<int64_t>(generated_) * step));
        ++made;
    }
    // Catching up the count keeps dropped events from being made later, once the FIFO has room.
    if (generated_ < due) {
        fifo.countOverflows(due - generated_);
        generated_ = due;
    }
    return made;
}

}  // namespace velk::emu
