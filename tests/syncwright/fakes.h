// Stand-ins for everything the worker touches besides the board: a host
// clock that records what it is told to set, privilege steps that can be made
// to fail, a message recorder, a pause clock whose pauses the test ends, a
// feed that keeps the readings, and the real pause that tells when the
// worker has entered it.
#pragma once

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

#include "clock_sync_worker.h"
#include "fake_host_clock.h"

namespace syncwright::testing {

// Real-time limit on waiting for the worker to reach a point; a test that
// hits it has failed (the worker never got there), it is not a sleep.
inline constexpr std::chrono::seconds kPatience{10};

using velk::testing::FakeHostClock;

class FakePrivilege final : public ClockPrivilege {
public:
    enum Step { None = 0, LookUp = 1, TakeState = 2, Raise = 3 };

    void failAt(Step step) {
        std::lock_guard guard(mutex_);
        failAt_ = step;
    }
    int clearCalls() const {
        std::lock_guard guard(mutex_);
        return clearCalls_;
    }
    cap_t lastRaised() const {
        std::lock_guard guard(mutex_);
        return lastRaised_;
    }
    cap_t lastCleared() const {
        std::lock_guard guard(mutex_);
        return lastCleared_;
    }

    bool lookUp(cap_value_t &value) override {
        std::lock_guard guard(mutex_);
        value = CAP_SYS_TIME;
        return failAt_ != LookUp;
    }
    // A real, empty capability state: the worker owns and frees it.
    cap_t takeProcessState() override {
        std::lock_guard guard(mutex_);
        return failAt_ == TakeState ? nullptr : cap_init();
    }
    bool raise(cap_t state, cap_value_t) override {
        std::lock_guard guard(mutex_);
        lastRaised_ = state;
        return failAt_ != Raise;
    }
    int clearEffective(cap_t state) override {
        std::lock_guard guard(mutex_);
        ++clearCalls_;
        lastCleared_ = state;
        return 0;
    }

private:
    mutable std::mutex mutex_;
    Step failAt_ = None;
    int clearCalls_ = 0;
    cap_t lastRaised_ = nullptr;
    cap_t lastCleared_ = nullptr;
};

// Records each message and returns as if it had been dismissed at once.
class RecordingMessages final : public WorkerMessages {
public:
    std::vector<std::string> shown() const {
        std::lock_guard guard(mutex_);
        return shown_;
    }
    // Blocks until `n` messages have been shown; false after kPatience.
    bool awaitShown(std::size_t n) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, kPatience, [&] { return shown_.size() >= n; });
    }
    void show(const std::string &text) override {
        std::lock_guard guard(mutex_);
        shown_.push_back(text);
        changed_.notify_all();
    }
    void release() override {}
    void rearm() override {}

private:
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<std::string> shown_;
};

// Pauses last until the test releases them (or a stop is requested); the
// monotonic clock moves only by `step` (1 s unless set) at each reading of
// it, after which `onNow` runs (tests move the board's clock there). The
// clock moving keeps a reading that refuses the board's seconds bounded,
// so a fault there fails a test instead of hanging it.
class FakePauseClock final : public PauseClock {
public:
    std::function<void()> onNow;

    void setStep(std::chrono::nanoseconds step) {
        std::lock_guard guard(mutex_);
        step_ = step;
    }
    // Moves the clock on at once, beside its steps.
    void advance(std::chrono::nanoseconds by) {
        std::lock_guard guard(mutex_);
        now_ += by;
    }
    int nowCalls() const {
        std::lock_guard guard(mutex_);
        return nowCalls_;
    }

    std::chrono::nanoseconds now() override {
        std::chrono::nanoseconds t;
        {
            std::lock_guard guard(mutex_);
            ++nowCalls_;
            t = now_ += step_;
        }
        if (onNow) onNow();
        return t;
    }

    bool pause(std::chrono::milliseconds length, std::stop_token stop) override {
        std::unique_lock lock(mutex_);
        lengths_.push_back(length);
        ++entered_;
        maxInside_ = std::max(maxInside_, ++inside_);
        changed_.notify_all();
        const bool whole = changed_.wait(lock, stop, [&] { return permits_ > 0; });
        if (whole) --permits_;
        --inside_;
        changed_.notify_all();
        return whole;
    }

    // Blocks until the worker has begun its `n`th pause (counted over all
    // workers); false after kPatience.
    bool awaitPause(int n) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, kPatience, [&] { return entered_ >= n; });
    }
    // Ends the pause the worker is in, or lets its next one pass at once.
    // A pause ended by a stop request takes no release.
    void releaseOne() {
        std::lock_guard guard(mutex_);
        ++permits_;
        changed_.notify_all();
    }
    // One whole cycle: waits for the worker to be in a pause, ends that
    // pause and waits for the next one to begin. false when either did not
    // come.
    bool runCycle() {
        int next;
        {
            std::unique_lock lock(mutex_);
            if (!changed_.wait_for(lock, kPatience, [&] { return inside_ > 0; })) return false;
            next = entered_ + 1;
            ++permits_;
            changed_.notify_all();
        }
        return awaitPause(next);
    }

    int entered() const {
        std::lock_guard guard(mutex_);
        return entered_;
    }
    int maxInside() const {
        std::lock_guard guard(mutex_);
        return maxInside_;
    }
    std::vector<std::chrono::milliseconds> lengths() const {
        std::lock_guard guard(mutex_);
        return lengths_;
    }

private:
    mutable std::mutex mutex_;
    std::condition_variable_any changed_;
    std::chrono::nanoseconds now_{0};
    std::chrono::nanoseconds step_{std::chrono::seconds(1)};
    int nowCalls_ = 0;
    int entered_ = 0;
    int permits_ = 0;
    int inside_ = 0;
    int maxInside_ = 0;
    std::vector<std::chrono::milliseconds> lengths_;
};

// Keeps every reading handed to it, in order; read from any thread.
class RecordingSink final : public ReadingSink {
public:
    void take(const Reading &reading) override {
        std::lock_guard guard(mutex_);
        taken_.push_back(reading);
    }
    std::vector<Reading> taken() const {
        std::lock_guard guard(mutex_);
        return taken_;
    }

private:
    mutable std::mutex mutex_;
    std::vector<Reading> taken_;
};

// The real pause, which tells when the worker has entered it: for what only
// a real pause shows (a stop waking it, the CPU a long one costs).
class SignallingPause final : public PauseClock {
public:
    std::chrono::nanoseconds now() override { return real_.now(); }
    bool pause(std::chrono::milliseconds length, std::stop_token stop) override {
        {
            std::lock_guard guard(mutex_);
            entered_ = true;
            cv_.notify_all();
        }
        return real_.pause(length, stop);
    }
    // Blocks until the worker is in a pause; false after kPatience.
    bool awaitEntered() {
        std::unique_lock lock(mutex_);
        return cv_.wait_for(lock, kPatience, [&] { return entered_; });
    }

private:
    SteadyPauseClock real_;
    std::mutex mutex_;
    std::condition_variable cv_;
    bool entered_ = false;
};

}  // namespace syncwright::testing
