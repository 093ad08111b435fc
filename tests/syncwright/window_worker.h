// The window's worker as the window runs it, without the window: the feeds
// the window chooses (the stepping feed, and the metrics file when named)
// taking the readings of the worker's loop on the caller's thread.
#pragma once

#include <stop_token>
#include <string>

#include "clock_sync_controller.h"
#include "clock_sync_worker.h"
#include "feed_choice.h"

namespace syncwright::testing {

inline void runWindowWorker(DaemonShared &shared, const WorkerServices &services, std::stop_token stop = {},
                            const std::string &metricsFile = {}) {
    RunFeeds feeds(windowFeedChoice(metricsFile),
                   FeedServices{shared, services.hostClock, services.privilege, services.messages});
    RunReadingLoop(shared, feeds.sink(), feeds.plan(), services.hostClock, services.pauseClock, stop);
}

// The feeds of a WindowController, made before its controller and gone
// after it.
class WindowFeeds {
protected:
    WindowFeeds(DaemonShared &shared, const WorkerServices &services, const std::string &metricsFile)
        : windowFeeds_(windowFeedChoice(metricsFile),
                       FeedServices{shared, services.hostClock, services.privilege, services.messages}) {}
    RunFeeds windowFeeds_;
};

// A controller whose workers have the window's feeds, as the window makes it
// (or, with a service's `policy`, as a service would run them).
class WindowController : private WindowFeeds, public ClockSyncController {
public:
    WindowController(DaemonShared &shared, const WorkerServices &services, const std::string &metricsFile = {},
                     WorkerPolicy policy = {})
        : WindowFeeds(shared, services, metricsFile),
          ClockSyncController(shared, services, windowFeeds_.sink(), windowFeeds_.plan(), std::move(policy)) {}
};

}  // namespace syncwright::testing
