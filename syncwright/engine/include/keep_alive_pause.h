// A pause that wakes at a fixed period to tell someone the worker is alive
// (the service manager's watchdog). Only the pause sends keep-alives: a
// worker stuck in a board call sends none, and the watchdog sees it.
#pragma once

#include <chrono>
#include <functional>

#include "pause_clock.h"

namespace syncwright {

class KeepAlivePauseClock final : public PauseClock {
public:
    // `period` zero or less: pauses pass straight to `inner`, nothing sent.
    // Otherwise `keepAlive` runs at the start of each pause and at least
    // every `period` inside it.
    KeepAlivePauseClock(PauseClock &inner, std::chrono::milliseconds period, std::function<void()> keepAlive)
        : inner_(inner), period_(period), keepAlive_(std::move(keepAlive)) {}

    std::chrono::nanoseconds now() override { return inner_.now(); }
    bool pause(std::chrono::milliseconds length, std::stop_token stop) override;

private:
    PauseClock &inner_;
    std::chrono::milliseconds period_;
    std::function<void()> keepAlive_;
};

// The period for a keep-alive due every `interval` (rounded down to the
// millisecond, at least 1 ms); zero for no interval.
std::chrono::milliseconds keepAlivePeriod(std::chrono::microseconds interval);

}  // namespace syncwright
