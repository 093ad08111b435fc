// A host clock that tests set by hand: reading gives the time they put in,
// setting records what the program asked for and gives the error they chose.
// Safe to use from the thread under test and the test's own at once.
#pragma once

#include <ctime>
#include <deque>
#include <functional>
#include <mutex>
#include <vector>

#include "hostclock/host_clock.h"

namespace velk::testing {

class FakeHostClock final : public hostclock::HostClock {
public:
    struct Setting {
        bool local;
        hostclock::HostTime time;
    };

    // Around New Year: UTC still in 2024, local time already in 2025.
    hostclock::HostTime utcNow{2024, 12, 2, 31, 23, 30, 0, 0};
    hostclock::HostTime localNow{2025, 1, 3, 1, 0, 30, 0, 0};

    void setUtc(uint16_t year, uint16_t month, uint16_t day, uint16_t hour = 0, uint16_t minute = 0,
                uint16_t second = 0, uint16_t millis = 0) {
        std::lock_guard guard(mutex_);
        utcNow = hostclock::HostTime{year, month, 0, day, hour, minute, second, millis};
    }
    void failWith(int error) {
        std::lock_guard guard(mutex_);
        error_ = error;
    }
    std::vector<Setting> settings() const {
        std::lock_guard guard(mutex_);
        return settings_;
    }

    // The precise clock: each reading gives the next scripted instant, or,
    // once the script is used up, the running instant, which then moves on
    // by `step`. `onRealtimeRead` runs after each reading (tests move a
    // board's clock there), outside the fake's lock.
    std::function<void()> onRealtimeRead;

    void setRealtime(timespec at, long stepNanos = 0) {
        std::lock_guard guard(mutex_);
        realtime_ = at;
        realtimeStep_ = stepNanos;
    }
    void scriptRealtime(std::vector<timespec> instants) {
        std::lock_guard guard(mutex_);
        script_.assign(instants.begin(), instants.end());
    }
    int realtimeReads() const {
        std::lock_guard guard(mutex_);
        return realtimeReads_;
    }

    hostclock::HostTime nowUtc() override {
        std::lock_guard guard(mutex_);
        return utcNow;
    }
    hostclock::HostTime nowLocal() override {
        std::lock_guard guard(mutex_);
        return localNow;
    }
    timespec realtimeNow() override {
        timespec t{};
        {
            std::lock_guard guard(mutex_);
            ++realtimeReads_;
            if (!script_.empty()) {
                t = script_.front();
                script_.pop_front();
            } else {
                t = realtime_;
                realtime_.tv_nsec += realtimeStep_;
                realtime_.tv_sec += realtime_.tv_nsec / 1000000000L;
                realtime_.tv_nsec %= 1000000000L;
            }
        }
        if (onRealtimeRead) onRealtimeRead();
        return t;
    }
    int setUtc(const hostclock::HostTime &t) override { return record(false, t); }
    int setLocal(const hostclock::HostTime &t) override { return record(true, t); }

private:
    int record(bool local, const hostclock::HostTime &t) {
        std::lock_guard guard(mutex_);
        settings_.push_back({local, t});
        return error_;
    }

    mutable std::mutex mutex_;
    std::vector<Setting> settings_;
    int error_ = 0;
    // 2024-12-31 23:30:00 UTC, as utcNow says.
    timespec realtime_{1735687800, 0};
    long realtimeStep_ = 0;
    std::deque<timespec> script_;
    int realtimeReads_ = 0;
};

}  // namespace velk::testing
