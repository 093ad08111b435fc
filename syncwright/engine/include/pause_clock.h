// Time as the worker lives it: the pause between cycles, and a monotonic
// clock that bounds how long one reading may keep trying. Tests give the
// worker a fake whose pauses they end by hand and whose clock they move.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <stop_token>

namespace syncwright {

class PauseClock {
public:
    virtual ~PauseClock() = default;

    // Monotonic time from an arbitrary origin.
    virtual std::chrono::nanoseconds now() = 0;
    // Waits `length`, or less when `stop` is requested (also before the
    // call). true when the whole pause went by, false when stopped.
    virtual bool pause(std::chrono::milliseconds length, std::stop_token stop) = 0;
};

// The real one: the steady clock, and a wait that a stop request ends at
// once. Holds any pause up to 2147483647 s and beyond.
class SteadyPauseClock final : public PauseClock {
public:
    std::chrono::nanoseconds now() override;
    bool pause(std::chrono::milliseconds length, std::stop_token stop) override;

private:
    std::mutex mutex_;
    std::condition_variable_any wake_;
};

}  // namespace syncwright
