/*
 * Cuts a long pause into parts no longer than the period, with a keep-alive ahead of each part.
 */
#include "keep_alive_pause.h"

#include <algorithm>

namespace syncwright {

bool KeepAlivePauseClock::pause(std::chrono::milliseconds length, std::stop_token stop) {
    if (period_ <= std::chrono::milliseconds::zero()) return inner_.pause(length, stop);
    std::chrono::milliseconds left = length;
    do {
        if (stop.stop_requested()) return false;
        keepAlive_();
        // With length 2500 ms and period 1000 ms the parts are 1000, 1000 and 500: three
        // keep-alives.
        const std::chrono::milliseconds part = std::min(left, period_);
        if (!inner_.pause(part, stop)) return false;
        left -= part;
    } while (left > std::chrono::milliseconds::zero());
    return true;
}

std::chrono::milliseconds keepAlivePeriod(std::chrono::microseconds interval) {
    if (interval <= std::chrono::microseconds::zero()) return std::chrono::milliseconds::zero();
    // 400 us casts to 0, which pause() would take as keep-alives off.
    return std::max(std::chrono::duration_cast<std::chrono::milliseconds>(interval), std::chrono::milliseconds(1));
}

}  // namespace syncwright
