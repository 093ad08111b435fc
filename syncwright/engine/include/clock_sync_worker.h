// The worker: on its own thread it begins its feeds (the stepping feed
// raises the clock privilege), then every interval takes a reading of the
// timing board and hands it to the feeds, until running is cleared or a stop
// is requested. Which feeds a run has is chosen elsewhere (RunFeeds).
#pragma once

#include <chrono>
#include <stop_token>

#include "board_keeper.h"
#include "board_sampler.h"
#include "daemon_shared.h"
#include "hostclock/host_clock.h"
#include "pause_clock.h"
#include "reading_sink.h"
#include "worker_messages.h"

namespace syncwright {

// The worker reads and sets the host clock through the shared layer.
using hostclock::HostClock;
using hostclock::HostTime;
using hostclock::SystemHostClock;

// What the worker uses besides the shared state, the board and its feeds.
struct WorkerServices {
    HostClock &hostClock;
    ClockPrivilege &privilege;
    WorkerMessages &messages;
    PauseClock &pauseClock;
};

// When the loop takes its first reading.
enum class FirstReading {
    AfterPause,  // the window's worker: an interval after it starts
    AtOnce,      // a service: readiness waits for the first reading
};

// The worker's loop with any feed. Begins `sink` (a refusal ends the worker
// with running left as it is); then, while running is 1: pauses
// shared.pauseMs, takes a reading of shared.board by `plan` and hands it,
// made or not, to `sink` (with FirstReading::AtOnce the first reading comes
// before the first pause). A stop request ends the pause at once and the
// worker with it; running cleared or a stop requested during a reading ends
// the worker before the reading is handed on.
//
// The loop keeps the board's health for the run (BoardHealth, with
// plan.holdover as its budget, on the pause clock's time read once before
// each reading): a reading is taken through "not synchronized" while the
// board would be in holdover, and every reading handed on carries the state
// and sinceReferenceLost it leaves, the board's receiver as plan.receiver asks
// (ReceiverReader), and its bound (RunBound, by plan.bound): a bound past
// plan.bound.maxError leaves the reading unlocked, served to no feed, as the
// end of the holdover budget does.
//
// With a `keeper`, a board that stops answering is closed and opened again
// (BoardKeeper): each try is a reading, handed on failed while the board is
// away, and the pauses between them are the keeper's. Without one, a
// reading without a board fails and the pauses stay the interval.
void RunReadingLoop(DaemonShared &shared, ReadingSink &sink, const SamplingPlan &plan, HostClock &hostClock,
                    PauseClock &pauseClock, std::stop_token stop = {}, FirstReading first = FirstReading::AfterPause,
                    BoardKeeper *keeper = nullptr);

}  // namespace syncwright
