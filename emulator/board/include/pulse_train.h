// A reference's pulse per second wired to the board's event input: a pulse
// at every whole second of the clock the board runs on, each early or late
// by a jitter that the seed fixes for that second. A plain value: the board
// guards it with its lock and tags each pulse with its own time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>

#include "calendar.h"
#include "clock.h"
#include "event_fifo.h"

namespace velk::emu {

class PulseTrain {
public:
    // The jitter's standard deviation; it never passes 6 of them.
    static constexpr Nanos kJitterSigma{20};

    // Pulses from clock time `from` on (the first one after it), jittered
    // by `seed`.
    void start(TimePoint from, uint64_t seed);
    void stop() { running_ = false; }
    bool running() const { return running_; }
    // The clock time of the next pulse; nullopt while stopped.
    std::optional<TimePoint> nextAt() const;

    // Makes the pulses due by clock time `now`, as EventGenerator::generate
    // does its events. Returns how many tags went in.
    std::size_t generate(TimePoint now, EventFifo &fifo, const std::function<TimeOfYear(TimePoint)> &tagAt);

    // The clock time of the pulse of whole second `second` (since 1970).
    static TimePoint arrivalOf(int64_t second, uint64_t seed);

private:
    void moveTo(int64_t second);

    bool running_ = false;
    uint64_t seed_ = 0;
    int64_t next_ = 0;  // the whole second of the next pulse
    TimePoint nextAt_{};
};

}  // namespace velk::emu
