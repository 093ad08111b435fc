// The time source of an emulated board: the host's UTC clock when serving
// for real, a virtual clock advanced by hand in tests.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <vector>

namespace velk::emu {

using Nanos = std::chrono::nanoseconds;
using TimePoint = std::chrono::time_point<std::chrono::system_clock, Nanos>;

class Clock {
public:
    // Told whenever the clock jumps, so sleepers can look at it again.
    class Listener {
    public:
        virtual void clockMoved() = 0;

    protected:
        ~Listener() = default;
    };

    virtual ~Clock() = default;
    virtual TimePoint now() const = 0;
    // Sleeps on `cv` (whose mutex `lock` holds) until notified or until the
    // clock reaches `deadline`; may return early, callers check again.
    virtual void waitUntil(std::unique_lock<std::mutex> &lock, std::condition_variable &cv, TimePoint deadline) = 0;
    virtual void addListener(Listener *) {}
    virtual void removeListener(Listener *) {}
};

class SystemClock final : public Clock {
public:
    TimePoint now() const override;
    void waitUntil(std::unique_lock<std::mutex> &lock, std::condition_variable &cv, TimePoint deadline) override;
};

// Stands still until advanced; every advance wakes the sleepers of all
// listening boards. Thread-safe.
class VirtualClock final : public Clock {
public:
    explicit VirtualClock(TimePoint start);
    TimePoint now() const override;
    void waitUntil(std::unique_lock<std::mutex> &lock, std::condition_variable &cv, TimePoint deadline) override;
    void addListener(Listener *listener) override;
    void removeListener(Listener *listener) override;

    void advance(Nanos by);
    void set(TimePoint to);

private:
    // Read under the boards' own locks, so it must not take a lock itself.
    std::atomic<int64_t> nowNanos_;
    std::mutex listenersMutex_;
    std::vector<Listener *> listeners_;

    void notifyListeners();
};

}  // namespace velk::emu
