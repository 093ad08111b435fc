// The one lifecycle of the worker, for the window and the service alike: at
// most one worker at a time, started by start (or open, then run), ended
// and joined by stop, by the next start and by shutdown, so a board is never
// replaced or closed, nor the privilege token released, under a running
// worker. The board is the controller's BoardKeeper's: closed so that none
// is left open, and opened again while the worker runs when it stops
// answering. Used from one thread (the window's, or the service's main one).
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>
#include <thread>

#include "board_keeper.h"
#include "clock_sync_worker.h"
#include "log.h"

namespace syncwright {

enum class StartResult {
    Started,           // board open, running 1, worker started
    AlreadyRunning,    // running was not 0: nothing done
    BadInterval,       // interval outside 1..2147483647 s: nothing done
    BadDeviceName,     // more than 31 characters, or a NUL: nothing done
    DeviceOpenFailed,  // VELK_open failed: board null, running 0
    ThreadFailed,      // the thread could not be made: running back to 0
};

// How a controller's workers run, beyond their feeds and plan.
struct WorkerPolicy {
    // The window's worker reads an interval after its start; a service's at
    // once, since its readiness waits for the first reading.
    FirstReading first = FirstReading::AfterPause;
    // Told when the board goes away and when it is back (the window has no
    // one to tell).
    Log &log = silentLog();
    // Called on the worker's thread as it ends, whether it ended by itself
    // (its feeds could not begin) or was stopped: a service waits on it.
    std::function<void()> ended = {};
};

class ClockSyncController {
public:
    static constexpr uint64_t kMinIntervalSeconds = 1;
    static constexpr uint64_t kMaxIntervalSeconds = 2147483647;

    // Each worker hands its readings, taken by `plan`, to `feeds`.
    ClockSyncController(DaemonShared &shared, const WorkerServices &services, ReadingSink &feeds,
                        SamplingPlan plan = SamplingPlan::stepping(), WorkerPolicy policy = {});
    // shutdown().
    ~ClockSyncController();
    ClockSyncController(const ClockSyncController &) = delete;
    ClockSyncController &operator=(const ClockSyncController &) = delete;

    // Start: open(), then run().
    StartResult start(std::string_view deviceName, uint64_t intervalSeconds);

    // The first half of start: joins the previous worker, closes the board
    // it used, stores the device name and the pause (interval × 1000 ms, in
    // 64 bits) and opens the board. None when it is open; otherwise why not
    // (AlreadyRunning, BadInterval, BadDeviceName: nothing done). The status
    // of a failed VELK_open is in lastOpenStatus().
    std::optional<StartResult> open(std::string_view deviceName, uint64_t intervalSeconds);
    // The second half: sets running to 1 and starts one worker on the board
    // open() opened. DeviceOpenFailed when none is open, AlreadyRunning
    // while running is not 0.
    StartResult run();

    // Stop: clears running, wakes the worker from its pause, lets go of a
    // message it waits on, and joins it. It makes no further reading or
    // setting. The board stays open, unless the worker closed it for not
    // answering. Harmless when no worker runs.
    void stop();

    // The end: stop(), then clear the effective capability set through the
    // privilege token and free it, then close the board (and any earlier
    // board that refused its close; one that refuses now is asked again at
    // the next start or end). Returns the status of VELK_close (0 also when
    // no board was open).
    VelkStatus shutdown();

    // true while a started worker has not been joined. A worker that ended
    // by itself (failed set-up) counts until stop() or start() joins it.
    bool hasWorker() const { return worker_.joinable(); }
    VelkStatus lastOpenStatus() const { return lastOpenStatus_; }
    DaemonShared &shared() { return shared_; }

private:
    void retireWorker();

    DaemonShared &shared_;
    WorkerServices services_;
    ReadingSink &feeds_;
    SamplingPlan plan_;
    WorkerPolicy policy_;
    BoardKeeper board_;
    std::jthread worker_;
    VelkStatus lastOpenStatus_ = VELK_SUCCESS;
};

}  // namespace syncwright
