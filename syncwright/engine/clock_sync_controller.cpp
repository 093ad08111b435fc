/*
 * Runs the life of the worker thread: open checks the request and opens the board, run starts the
 * reading loop on a new thread, and stop or shutdown ends it. The running flag, the pause and the
 * board handle sit in shared_, where the loop reads them, so the old worker is joined before the
 * handle is replaced or closed.
 */
#include "clock_sync_controller.h"

#include <system_error>

namespace syncwright {

ClockSyncController::ClockSyncController(DaemonShared &shared, const WorkerServices &services, ReadingSink &feeds,
                                         SamplingPlan plan, WorkerPolicy policy)
    : shared_(shared),
      services_(services),
      feeds_(feeds),
      plan_(plan),
      policy_(std::move(policy)),
      board_(shared, policy_.log) {}

ClockSyncController::~ClockSyncController() { shutdown(); }

StartResult ClockSyncController::start(std::string_view deviceName, uint64_t intervalSeconds) {
    if (const auto refused = open(deviceName, intervalSeconds)) return *refused;
    return run();
}

// The refusals come before any change, so a bad argument leaves the earlier board open. A failed
// device open does not: the earlier handle is closed by then.
std::optional<StartResult> ClockSyncController::open(std::string_view deviceName, uint64_t intervalSeconds) {
    if (shared_.running.load() != 0) return StartResult::AlreadyRunning;
    if (intervalSeconds < kMinIntervalSeconds || intervalSeconds > kMaxIntervalSeconds) return StartResult::BadInterval;
    if (!fitsDeviceName(deviceName)) return StartResult::BadDeviceName;

    // The previous worker is gone before its board is closed and replaced.
    retireWorker();
    setDeviceName(shared_, deviceName);
    shared_.pauseMs = intervalSeconds * 1000;
    lastOpenStatus_ = board_.open();
    if (lastOpenStatus_ != VELK_SUCCESS) return StartResult::DeviceOpenFailed;
    return std::nullopt;
}

StartResult ClockSyncController::run() {
    if (shared_.running.load() != 0) return StartResult::AlreadyRunning;
    if (shared_.board == nullptr) return StartResult::DeviceOpenFailed;
    retireWorker();
    services_.messages.rearm();
    // Set before the thread exists, because the loop leaves as soon as it finds anything but 1; a
    // failed thread start puts it back to 0.
    shared_.running.store(1);
    try {
        worker_ = std::jthread([this](std::stop_token stop) {
            RunReadingLoop(shared_, feeds_, plan_, services_.hostClock, services_.pauseClock, stop, policy_.first,
                           &board_);
            // Called on the worker thread however the loop ended, so the join in retireWorker
            // waits for it as well.
            if (policy_.ended) policy_.ended();
        });
    } catch (const std::system_error &) {
        shared_.running.store(0);
        return StartResult::ThreadFailed;
    }
    return StartResult::Started;
}

void ClockSyncController::stop() {
    shared_.running.store(0);
    retireWorker();
}

// The worker is joined first because it uses the handle that is closed last. The destructor comes
// through here again, and a repeated call finds no worker to join.
VelkStatus ClockSyncController::shutdown() {
    stop();
    releasePrivilege(shared_, services_.privilege);
    return board_.close();
}

void ClockSyncController::retireWorker() {
    // A worker whose loop has returned by itself is still joinable and is joined here too.
    if (!worker_.joinable()) return;
    worker_.request_stop();
    services_.messages.release();
    worker_.join();
}

}  // namespace syncwright
