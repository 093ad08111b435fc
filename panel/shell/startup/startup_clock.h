// The clocks a start-up is measured by, without Qt: the launcher reads them
// before the toolkit is loaded, the probe and the benchmark's yardstick after.
#pragma once

#include <chrono>
#include <ctime>

namespace velkpanel::startup {

inline long long epochMicros() {
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    return std::chrono::duration_cast<std::chrono::microseconds>(now).count();
}

// CPU time of the whole process (every thread, user and system) so far.
inline long long cpuMicros() {
    timespec time{};
    if (clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &time) != 0) return -1;
    return time.tv_sec * 1000000LL + time.tv_nsec / 1000;
}

}  // namespace velkpanel::startup
