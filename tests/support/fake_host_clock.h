// A host clock that tests set by hand: reading gives the time they put in,
// setting records what the program asked for and gives the error they chose.
// Safe to use from the thread under test and the test's own at once.
#pragma once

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

    hostclock::HostTime nowUtc() override {
        std::lock_guard guard(mutex_);
        return utcNow;
    }
    hostclock::HostTime nowLocal() override {
        std::lock_guard guard(mutex_);
        return localNow;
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
};

}  // namespace velk::testing
