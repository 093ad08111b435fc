// The one place that chooses what the readings of a run become, as a servo
// is chosen by name: from the headless command line or from the window's
// settings alike. A run asks for its feeds here and hands sink() to the
// worker; nothing else builds sinks.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "board_sampler.h"
#include "clock_privilege.h"
#include "daemon_shared.h"
#include "hostclock/host_clock.h"
#include "log.h"
#include "reading_history.h"
#include "reading_sink.h"
#include "service_notifier.h"
#include "worker_messages.h"

namespace syncwright {

enum class Feed {
    Step,    // set the host clock from each reading, as the window does
    Chrony,  // send each reading to chronyd's SOCK reference clock
    Shm,     // write each reading to the NTP shared-memory segment of a unit
};

// "step", "chrony", "shm": the word of --feed.
const char *nameOf(Feed feed);
// Whether `feed` hands readings to a time server (chronyd, ntpd), which
// steers the clock itself.
constexpr bool feedsTimeServer(Feed feed) { return feed == Feed::Chrony || feed == Feed::Shm; }

inline constexpr const char *kDefaultChronySocket = "/run/chrony/velk.sock";
inline constexpr int kDefaultShmUnit = 0;

struct FeedChoice {
    Feed feed = Feed::Step;
    // The chrony feed's socket and its reads per reading.
    std::string chronySocket = kDefaultChronySocket;
    int samples = kDefaultSamples;
    // How long a board that lost its reference is still trusted (holdover);
    // zero: not at all.
    std::chrono::seconds holdover{0};
    // Rewritten after every reading when set.
    std::string metricsFile;
    // A log line for every reading (the headless run's), and one for each
    // change of the board's health.
    bool readingLog = false;
    // Readiness, status and keep-alives for the service manager.
    bool serviceManager = false;
    // ptp4l's management socket, whose grandmaster settings follow the
    // board's health; none when empty.
    std::string ptp4lSocket;
    // The recent readings kept for a picture of them (the window's).
    bool readingHistory = false;
    // Feeds after `feed`, each taking every reading in turn; never the
    // stepping feed, which would fight the time server.
    std::vector<Feed> moreFeeds;
    // The shared-memory feed's unit.
    int shmUnit = kDefaultShmUnit;
};

// `feed`, then `moreFeeds`.
std::vector<Feed> chosenFeeds(const FeedChoice &choice);
bool hasFeed(const FeedChoice &choice, Feed feed);

// The window's feeds: the stepping feed, the recent readings, and the
// metrics file when `metricsFile` names one.
FeedChoice windowFeedChoice(const std::string &metricsFile);

// Why a run of `choice` cannot start, found on the file system before
// anything is read: a metrics file whose every write would replace what must
// not be replaced (a device, a FIFO, another user's link), a chrony socket
// path that holds something other than chronyd's socket. "--metrics-file
// PATH: refused: ..." and the like; empty when it can.
std::string startRefusal(const FeedChoice &choice);

// Hears of metrics writes that fail and of the first that works again.
using MetricsReport = std::function<void(std::string_view)>;

// What the feeds use. `log` is needed by the chrony feed and the reading
// log; `metricsReport` hears of metrics writes that fail and recover.
struct FeedServices {
    DaemonShared &shared;
    hostclock::HostClock &hostClock;
    ClockPrivilege &privilege;
    WorkerMessages &messages;
    Log *log = nullptr;
    MetricsReport metricsReport = {};
};

// The feeds of one run, in the order they take each reading: the chosen
// feeds, the reading and health logs, the metrics file, and last the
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
    // "written to shared memory unit 0 (key 0x4e545030)", joined by " and ".
    std::string description(bool dryRun) const;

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
