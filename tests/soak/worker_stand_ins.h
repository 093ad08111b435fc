// What Syncwright's worker touches besides the board, made harmless for the
// soak: a host clock that only counts what it is told to set (the real clock
// is never set), privilege steps that all succeed without raising anything,
// and messages counted instead of shown. None of them keeps a growing record,
// so a soak of any length holds the same memory.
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

class HarmlessPrivilege final : public syncwright::ClockPrivilege {
public:
    bool lookUp(cap_value_t &value) override {
        value = CAP_SYS_TIME;
        return true;
    }
    // An empty state of its own, which the worker owns and frees.
    cap_t takeProcessState() override { return cap_init(); }
    bool raise(cap_t, cap_value_t) override { return true; }
    int clearEffective(cap_t) override { return 0; }
};

class CountingMessages final : public syncwright::WorkerMessages {
public:
    std::atomic<uint64_t> shown{0};

    void show(const std::string &) override { ++shown; }
    void release() override {}
    void rearm() override {}
};

}  // namespace velk::soak
