#include "pause_clock.h"

namespace syncwright {

std::chrono::nanoseconds SteadyPauseClock::now() { return std::chrono::steady_clock::now().time_since_epoch(); }

bool SteadyPauseClock::pause(std::chrono::milliseconds length, std::stop_token stop) {
    using namespace std::chrono;
    using Clock = steady_clock;
    if (length <= milliseconds::zero()) return !stop.stop_requested();
    // A deadline past the steady clock's range cannot be formed; a pause
    // that long is cut to what fits (some 290 years from the clock's origin).
    const Clock::time_point start = Clock::now();
    const auto room = duration_cast<milliseconds>(Clock::time_point::max() - start) - hours(24);
    const Clock::time_point deadline = start + (length < room ? length : room);
    std::unique_lock lock(mutex_);
    // Spurious wake-ups go back to sleep: only the deadline or a stop end it.
    wake_.wait_until(lock, stop, deadline, [] { return false; });
    return !stop.stop_requested();
}

}  // namespace syncwright
