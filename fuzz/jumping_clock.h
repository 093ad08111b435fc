// A clock for fuzzing an emulated board: time stands still until someone
// waits, and a wait jumps straight to its deadline. Waits, reply delays and
// event rates then run through at once, whatever time-outs the input asks for.
#pragma once

#include <atomic>
#include <cstdint>

#include "clock.h"

namespace velk::fuzz {

class JumpingClock final : public emu::Clock {
public:
    explicit JumpingClock(emu::TimePoint start) : nanos_(start.time_since_epoch().count()) {}

    emu::TimePoint now() const override { return emu::TimePoint(emu::Nanos(nanos_.load())); }

    // Called with the board's own mutex held, so it only moves the time: the
    // caller looks at the clock again when this returns.
    void waitUntil(std::unique_lock<std::mutex> &, std::condition_variable &, emu::TimePoint deadline) override {
        const int64_t target = deadline.time_since_epoch().count();
        if (nanos_.load() < target) nanos_.store(target);
    }

private:
    std::atomic<int64_t> nanos_;
};

// 2024-03-01 12:34:56 UTC, as the tests start their boards.
inline const emu::TimePoint kStartTime{std::chrono::seconds(1709296496)};

}  // namespace velk::fuzz
