// The worker: on its own thread it raises the clock privilege, then every
// interval reads the timing board's time and date and sets the host clock
// from them, until running is cleared or a stop is requested.
#pragma once

#include <chrono>
#include <stop_token>

#include "daemon_shared.h"
#include "hostclock/host_clock.h"
#include "pause_clock.h"
#include "worker_messages.h"

namespace syncwright {

// The worker reads and sets the host clock through the shared layer.
using hostclock::HostClock;
using hostclock::HostTime;
using hostclock::SystemHostClock;

// What the worker uses besides the shared state and the board.
struct WorkerServices {
    HostClock &hostClock;
    ClockPrivilege &privilege;
    WorkerMessages &messages;
    PauseClock &pauseClock;
};

// ReadBoardClock's results.
inline constexpr int kReadingMade = 0;
inline constexpr int kNotSynchronized = 1;

// How long one reading keeps asking a board whose seconds lie outside the
// accepted window, counted on the pause clock from the first refusal.
inline constexpr std::chrono::seconds kReadingBound{10};

// One reading of `board` into `record`. Asks the synchronization status and
// the time, again and again without a pause, until the seconds s satisfy
// 0 < s <= 55; then reads the date. A year outside 1601..30827 is replaced
// by the current year of the host clock that will be set (local when
// shared.useLocalTime is 1, UTC otherwise). Seconds and milliseconds are
// truncated, never carried.
//
// Returns kReadingMade with the record filled, or kNotSynchronized with the
// record untouched: when the board is not synchronized or its status request
// fails, when the time or the date request fails, when shared.running is
// cleared or `stop` is requested while it keeps refusing, or after
// kReadingBound of refusals. A null board or record is no reading either.
int ReadBoardClock(VelkBoard *board, HostTime *record, const DaemonShared &shared, HostClock &hostClock,
                   PauseClock &pauseClock, std::stop_token stop = {});

// The worker's thread body. Set-up: look the privilege up, take the
// process's capability state into shared.privilegeToken, raise the
// privilege; a failure shows its message and ends the worker with running
// left as it is. Then, while running is 1: pause shared.pauseMs, take a
// reading, set the host clock (UTC, or local when shared.useLocalTime is 1)
// and show the failure of that call with its error code, waiting for the
// message to be dismissed. A stop request ends the pause at once and the
// worker with it, without a further reading or setting.
void ClockSyncWorker(DaemonShared &shared, const WorkerServices &services, std::stop_token stop = {});

}  // namespace syncwright
