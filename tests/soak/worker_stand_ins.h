// What Syncwright's worker touches besides the board, made harmless for the
// soak: a host clock that only counts what it is told to set (the real clock
// is never set) and messages counted instead of shown; the privilege steps
// are the tests' FakePrivilege, which all succeed without raising anything.
// None of them keeps a growing record, so a soak of any length holds the same
// memory.
#pragma once

#include <atomic>
#include <cstdint>

#include "clock_sync_worker.h"

namespace velk::soak {

class CountingHostClock final : public hostclock::HostClock {
public:
    std::atomic<uint64_t> settings{0};

    hostclock::HostTime nowUtc() override { return {2024, 3, 5, 1, 12, 0, 0, 0}; }
    hostclock::HostTime nowLocal() override { return nowUtc(); }
    timespec realtimeNow() override {
        timespec t{};
        clock_gettime(CLOCK_REALTIME, &t);
        return t;
    }
    int setUtc(const hostclock::HostTime &) override {
        ++settings;
        return 0;
    }
    int setLocal(const hostclock::HostTime &) override {
        ++settings;
        return 0;
    }
};

class CountingMessages final : public syncwright::WorkerMessages {
public:
    std::atomic<uint64_t> shown{0};

    void show(const std::string &) override { ++shown; }
    void release() override {}
    void rearm() override {}
};

}  // namespace velk::soak
