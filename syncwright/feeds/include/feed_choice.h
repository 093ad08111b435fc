// The one place that chooses what the readings of a run become, as a servo
// is chosen by name: from the headless command line or from the window's
// settings alike. A run asks for its feeds here and hands sink() to the
// worker; nothing else builds sinks. What each feed is, makes and says is its
// entry of the table of feeds (feed_table.h).
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "board_sampler.h"
#include "clock_privilege.h"
#include "daemon_shared.h"
#include "hostclock/host_clock.h"
#include "log.h"
#include "oscillator/oscillator_class.h"
#include "ptp4l_feed.h"
#include "reading_history.h"
#include "reading_sink.h"
#include "service_notifier.h"
#include "worker_messages.h"

namespace syncwright {

enum class Feed {
    Step,    // set the host clock from each reading, as the window does
    Chrony,  // send each reading to chronyd's SOCK reference clock
    Shm,     // write each reading to the NTP shared-memory segment of a unit
    Ptp4l,   // keep a ptp4l's grandmaster settings in step with the board's health
};

// The feeds' values by default. The chrony socket is in /run itself, as
// gpsd's /run/chrony.DEVICE.sock: Debian's chronyd makes its SOCK sockets as
// root before dropping to _chrony, and its own /run/chrony is _chrony's, mode
// 0700, where root's uid without capabilities cannot reach.
inline constexpr const char *kDefaultChronySocket = "/run/chrony.syncwright.sock";
inline constexpr int kDefaultShmUnit = 0;

struct FeedChoice {
    // The feeds, in the order they take each reading (feed_table.h says what
    // goes with what): the stepping feed alone unless others are chosen.
    std::vector<Feed> feeds{Feed::Step};
    // The chrony feed's socket.
    std::string chronySocket = kDefaultChronySocket;
    // The shared-memory feed's unit.
    int shmUnit = kDefaultShmUnit;
    // The management socket of the ptp4l whose grandmaster settings the PTP
    // feed keeps.
    std::string ptp4lSocket = kDefaultPtp4lSocket;
    // The time server feeds' reads per reading.
    int samples = kDefaultSamples;
    // How long a board that lost its reference is still trusted (holdover);
    // zero: not at all.
    std::chrono::seconds holdover{0};
    // The board's oscillator, whose envelope bounds its time error in
    // holdover: a class's or a measured characteristic's, which the pointer
    // keeps alive. Null: unknown, and so is the bound in holdover.
    std::shared_ptr<const oscillator::OscillatorClass> oscillator = {};
    // Once the bound passes it, the board counts as unlocked; none: no limit.
    std::optional<std::chrono::nanoseconds> maxError = {};
    // How close the reference keeps the board; none: the board model's default.
    std::optional<std::chrono::nanoseconds> referenceAccuracy = {};
    // Rewritten after every reading when set.
    std::string metricsFile = {};
    // A log line for every reading (the headless run's), and one for each
    // change of the board's health.
    bool readingLog = false;
    // Readiness, status and keep-alives for the service manager.
    bool serviceManager = false;
    // The recent readings kept for a picture of them (the window's).
    bool readingHistory = false;
};

// "step", "chrony", "shm", "ptp4l": the feed's entry's name.
const char *nameOf(Feed feed);
bool hasFeed(const FeedChoice &choice, Feed feed);

// The window's feeds: the stepping feed, the recent readings, and the
// metrics file when `metricsFile` names one.
FeedChoice windowFeedChoice(const std::string &metricsFile);
// A headless run's before its command line: the stepping feed, a log line
// for every reading, and the service manager.
FeedChoice headlessFeedChoice();

// Why a run of `choice` cannot start, found on the file system before
// anything is read: a metrics file whose every write would replace what must
// not be replaced (a device, a FIFO, another user's link), a chrony socket
// path that holds something other than chronyd's socket. "--metrics-file
// PATH: refused: ..." and the like; empty when it can.
std::string startRefusal(const FeedChoice &choice);

// Hears of metrics writes that fail and of the first that works again.
using MetricsReport = std::function<void(std::string_view)>;

// What the feeds use. `log` hears the time servers' feeds and the reading
// log (the window's feeds tell no one); `metricsReport`, metrics writes that
// fail and recover.
struct FeedServices {
    DaemonShared &shared;
    hostclock::HostClock &hostClock;
    ClockPrivilege &privilege;
    WorkerMessages &messages;
    Log &log = silentLog();
    MetricsReport metricsReport = {};
};

// The feeds of one run, in the order they take each reading: the chosen
// feeds (each made by its entry of feed_table.h), the reading and health logs, the metrics file, and last the
// service manager, told of a reading once the others have taken it.
class RunFeeds {
public:
    RunFeeds(const FeedChoice &choice, const FeedServices &services);
    RunFeeds(const RunFeeds &) = delete;
    RunFeeds &operator=(const RunFeeds &) = delete;

    ReadingSink &sink() { return all_; }
    // How the worker reads the board for this feed.
    const SamplingPlan &plan() const { return plan_; }
    // The run's service manager. Told of each reading only when chosen;
    // outside a service manager it does nothing.
    ServiceNotifier &serviceManager() { return notifier_; }
    // Null when not chosen.
    const ReadingHistory *history() const { return history_; }
    // "stepping the host clock", "sent to chronyd at PATH (N reads each)",
    // "written to shared memory unit 0 (key 0x4e545030)", joined by " and ":
    // the chosen feeds but those beside them.
    std::string description(bool dryRun) const;
    // The feeds beside them, each after "; ": "; grandmaster settings kept in
    // ptp4l at SOCKET". Empty when there are none.
    std::string besideDescription() const;

private:
    FeedChoice choice_;
    SamplingPlan plan_;
    ServiceNotifier notifier_;
    // Set while owned_ is made, so declared before it.
    const ReadingHistory *history_ = nullptr;
    std::vector<std::unique_ptr<ReadingSink>> owned_;
    ReadingSinks all_;
};

}  // namespace syncwright
