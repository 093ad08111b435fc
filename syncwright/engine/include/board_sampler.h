// The reads behind a reading: the board's synchronization status, its time
// of year between two reads of the host clock, its date; then the pure step
// of board_reading.h makes the reading of them.
#pragma once

#include <chrono>
#include <stop_token>

#include "board_reading.h"
#include "daemon_shared.h"
#include "hostclock/host_clock.h"
#include "pause_clock.h"
#include "time_error_tracker.h"

namespace syncwright {

// How long one stepping reading keeps asking a board whose seconds lie
// outside the accepted window, counted on the pause clock from the first
// refusal.
inline constexpr std::chrono::seconds kReadingBound{10};

inline constexpr int kDefaultSamples = 8;
inline constexpr int kMaxSamples = 1000;

// How often the worker asks the board of its satellite receiver
// (VELK_getSatInfo) for the feeds, from least to most.
enum class ReceiverReads {
    Never,
    UntilKnown,    // until the board says whether its model has one
    EveryReading,  // the satellites tracked at each reading, while the model has one
};

struct SamplingPlan {
    // Time reads per reading; the one with the narrowest bracket is kept.
    int samples = 1;
    // Each attempt asks the status and the time again until the seconds lie
    // in the window (inSecondsWindow), within kReadingBound. One read only.
    bool secondsWindow = false;
    // How long after its last synchronized reading a board that says it is
    // not synchronized is still read and its time served (holdover); zero:
    // never.
    std::chrono::seconds holdover{0};
    // The board's receiver, after each reading (Reading::receiver).
    ReceiverReads receiver = ReceiverReads::Never;
    // The bound on the board's time error the worker gives every reading
    // (RunBound): it rides with the holdover budget, the other setting of
    // the run's health.
    BoundPlan bound;

    // The stepping worker's reading: status and time until the seconds are
    // in the window, then the date.
    static SamplingPlan stepping() { return {1, true, {}, {}, {}}; }
    // The status once, `samples` time reads back to back (a failed one is
    // skipped; the reading needs one that succeeded), then the date.
    static SamplingPlan precise(int samples = kDefaultSamples) { return {samples, false, {}, {}, {}}; }
};

struct SamplingContext {
    const DaemonShared &shared;  // running, and useLocalTime for the host year
    hostclock::HostClock &hostClock;
    PauseClock &pauseClock;
    std::stop_token stop;
    // The board is in holdover if it says it is not synchronized: its time
    // and date are read all the same.
    bool holdover = false;
};

// The board's synchronization is judged by byte 0 of the status block alone,
// cleared before the request, so a failed status request reads as not
// synchronized (StatusFailed tells it apart). Not synchronized ends the
// reading, unless context.holdover: then the reads go on and the reading
// records that the board was not synchronized. A failed date request ends the
// reading. hostYear is read from the host clock only when the board's year
// is not one the clock can be set to.
BoardReads sampleBoard(VelkBoard *board, const SamplingPlan &plan, const SamplingContext &context);

// sampleBoard, then makeReading.
Reading takeReading(VelkBoard *board, const SamplingPlan &plan, const SamplingContext &context);

}  // namespace syncwright
