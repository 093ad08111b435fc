#include "clock.h"

#include <sys/prctl.h>

#include <algorithm>

namespace velk::emu {

TimePoint SystemClock::now() const { return std::chrono::time_point_cast<Nanos>(std::chrono::system_clock::now()); }

void SystemClock::waitUntil(std::unique_lock<std::mutex> &lock, std::condition_variable &cv, TimePoint deadline) {
    // The kernel may otherwise let a timed wait run 50 us late to batch
    // wake-ups; a board's heartbeat and match waits want the finest slack.
    // Slack is kept per thread, so each sleeping thread asks once.
    thread_local const bool finestSlack = prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL) == 0;
    static_cast<void>(finestSlack);
    cv.wait_until(lock, deadline);
}

VirtualClock::VirtualClock(TimePoint start) : nowNanos_(start.time_since_epoch().count()) {}

TimePoint VirtualClock::now() const { return TimePoint(Nanos(nowNanos_.load())); }

void VirtualClock::waitUntil(std::unique_lock<std::mutex> &lock, std::condition_variable &cv, TimePoint deadline) {
    // Listeners notify under the sleeper's own mutex, so an advance between
    // this check and the wait is never lost.
    if (now() < deadline) cv.wait(lock);
}

void VirtualClock::addListener(Listener *listener) {
    std::lock_guard guard(listenersMutex_);
    listeners_.push_back(listener);
}

void VirtualClock::removeListener(Listener *listener) {
    std::lock_guard guard(listenersMutex_);
    listeners_.erase(std::remove(listeners_.begin(), listeners_.end(), listener), listeners_.end());
}

void VirtualClock::advance(Nanos by) {
    nowNanos_ += by.count();
    notifyListeners();
}

void VirtualClock::set(TimePoint to) {
    nowNanos_ = to.time_since_epoch().count();
    notifyListeners();
}

void VirtualClock::notifyListeners() {
    std::lock_guard guard(listenersMutex_);
    for (Listener *l : listeners_) l->clockMoved();
}

}  // namespace velk::emu
