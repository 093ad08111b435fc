// Notices calls that do not return within their bound. Each thread of the
// soak owns an Activity and marks every call it makes with a Bound; a
// watchdog thread looks at them all. A call past its bound is a hang; one
// still stuck long after that ends the soak, since nothing would end it.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <thread>

namespace velk::soak {

// The library's answer margin (a request's deadline is its own wait plus
// this), and the slack a loaded machine is given beyond it.
inline constexpr std::chrono::milliseconds kMargin{5000};
inline constexpr std::chrono::milliseconds kSlack{3000};

class Watchdog {
public:
    struct Activity {
        std::string name;
        std::atomic<int64_t> deadlineNs{0};  // 0: between calls
        std::atomic<const char *> call{""};
        int64_t reportedDeadlineNs = 0;  // watchdog thread only
    };

    // Marks one call of `activity` with how long it may take.
    class Bound {
    public:
        Bound(Activity &activity, const char *call, std::chrono::milliseconds allowed);
        ~Bound();
        Bound(const Bound &) = delete;
        Bound &operator=(const Bound &) = delete;

    private:
        Activity &activity_;
    };

    // A call stuck this long past its bound ends the process with exit code 3.
    static constexpr std::chrono::seconds kGiveUp{60};

    Watchdog();
    ~Watchdog();
    Watchdog(const Watchdog &) = delete;
    Watchdog &operator=(const Watchdog &) = delete;

    // The activity of that name, made on first use; it lives as long as the
    // watchdog.
    Activity &add(const std::string &name);
    int hangs() const { return hangs_.load(); }

private:
    void watch();

    std::mutex mutex_;
    std::deque<Activity> activities_;
    std::atomic<int> hangs_{0};
    std::atomic<bool> stopping_{false};
    std::thread thread_;
};

int64_t monotonicNs();

}  // namespace velk::soak
