// Owns the worker for the window: at most one at a time, started by Start,
// ended and joined by Stop, by the next Start and by the window's end, so a
// board is never replaced or closed, nor the privilege token released,
// under a running worker. Used from the window's thread only.
#pragma once

#include <cstdint>
#include <string_view>
#include <thread>
#include <vector>

#include "clock_sync_worker.h"

namespace syncwright {

enum class StartResult {
    Started,           // board open, running 1, worker started
    AlreadyRunning,    // running was not 0: nothing done
    BadInterval,       // interval outside 1..2147483647 s: nothing done
    BadDeviceName,     // more than 31 characters, or a NUL: nothing done
    DeviceOpenFailed,  // VELK_open failed: board null, running 0
    ThreadFailed,      // the thread could not be made: running back to 0
};

class ClockSyncController {
public:
    static constexpr uint64_t kMinIntervalSeconds = 1;
    static constexpr uint64_t kMaxIntervalSeconds = 2147483647;

    // Each worker hands its readings, taken by `plan`, to `feeds` (the
    // window's: the stepping feed, and the metrics file when chosen).
    ClockSyncController(DaemonShared &shared, const WorkerServices &services, ReadingSink &feeds,
                        SamplingPlan plan = SamplingPlan::stepping());
    // shutdown().
    ~ClockSyncController();
    ClockSyncController(const ClockSyncController &) = delete;
    ClockSyncController &operator=(const ClockSyncController &) = delete;

    // Start: joins the previous worker, closes the board it used, stores
    // the device name and the pause (interval × 1000 ms, in 64 bits), opens
    // the board, sets running to 1 and starts one worker. The status of a
    // failed VELK_open is in lastOpenStatus().
    StartResult start(std::string_view deviceName, uint64_t intervalSeconds);

    // Stop: clears running, wakes the worker from its pause, lets go of a
    // message it waits on, and joins it. It makes no further reading or
    // setting. The board stays open. Harmless when no worker runs.
    void stop();

    // The window's end: stop(), then clear the effective capability set
    // through the privilege token and free it, then close the board (and
    // any earlier board that refused its close).
    // Returns the status of VELK_close (0 also when no board was open).
    VelkStatus shutdown();

    // true while a started worker has not been joined. A worker that ended
    // by itself (failed set-up) counts until stop() or start() joins it.
    bool hasWorker() const { return worker_.joinable(); }
    VelkStatus lastOpenStatus() const { return lastOpenStatus_; }
    DaemonShared &shared() { return shared_; }

private:
    void retireWorker();
    VelkStatus closeBoard();

    DaemonShared &shared_;
    WorkerServices services_;
    ReadingSink &feeds_;
    SamplingPlan plan_;
    std::jthread worker_;
    VelkStatus lastOpenStatus_ = VELK_SUCCESS;
    // Boards whose close the board refused (14): closed again at the next
    // Start or end, so none is left open for good.
    std::vector<VelkBoard *> refusedClose_;
};

}  // namespace syncwright
