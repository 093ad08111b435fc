/*
 * Each watched thread publishes a deadline in its Activity, and one polling thread compares these
 * with the monotonic clock about every 100 ms. Zero means nothing is being timed.
 */
#include "watchdog.h"

#include <cstdio>
#include <ctime>

#include <unistd.h>

namespace velk::soak {

int64_t monotonicNs() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<int64_t>(t.tv_sec) * 1000000000 + t.tv_nsec;
}

// An activity holds one deadline, so bounds on it must not nest: the inner one's end would clear
// the outer one's. The name is stored first, so it is in place once the deadline is seen.
Watchdog::Bound::Bound(Activity &activity, const char *call, std::chrono::milliseconds allowed) : activity_(activity) {
    activity_.call = call;
    activity_.deadlineNs = monotonicNs() + std::chrono::nanoseconds(allowed).count();
}

Watchdog::Bound::~Bound() { activity_.deadlineNs = 0; }

Watchdog::Watchdog() : thread_([this] { watch(); }) {}

Watchdog::~Watchdog() {
    stopping_ = true;
    thread_.join();
}

Watchdog::Activity &Watchdog::add(const std::string &name) {
    std::lock_guard guard(mutex_);
    for (Activity &a : activities_)
        if (a.name == name) return a;
    // A deque does not move its elements when it grows at the end, so references handed out
    // earlier stay valid.
    activities_.emplace_back();
    activities_.back().name = name;
    return activities_.back();
}

void Watchdog::watch() {
    const int64_t giveUpNs = std::chrono::nanoseconds(kGiveUp).count();
    while (!stopping_) {
        usleep(100000);
        const int64_t now = monotonicNs();
        std::lock_guard guard(mutex_);
        for (Activity &a : activities_) {
            const int64_t deadline = a.deadlineNs.load();
            if (deadline == 0 || now <= deadline) continue;
            // Remembering the deadline makes one stuck call count as one hang, not one per poll.
            if (a.reportedDeadlineNs != deadline) {
                a.reportedDeadlineNs = deadline;
                ++hangs_;
                std::fprintf(stderr, "soak: HANG: %s: %s has not returned within its bound\n", a.name.c_str(),
                             a.call.load());
            }
            if (now > deadline + giveUpNs) {
                std::fprintf(stderr, "soak: %s: %s still stuck %lld s past its bound; giving up\n", a.name.c_str(),
                             a.call.load(), static_cast<long long>(giveUpNs / 1000000000));
                // Skips destructors, which could wait forever to join the stuck thread.
                _exit(3);
            }
        }
    }
}

}  // namespace velk::soak
