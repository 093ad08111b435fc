/*
 * Runs the reading loop: pause, reopen the board if needed, take a reading, complete it and hand
 * it to the sink. Health, bound and receiver state live for one run and carry over from reading to
 * reading.
 */
#include "clock_sync_worker.h"

#include <cstdint>
#include <algorithm>
#include <limits>

#include "board_health.h"
#include "board_receiver.h"
#include "run_bound.h"

namespace syncwright {
namespace {

// Capped at the largest millisecond count, since a greater value would turn negative in the signed
// type.
std::chrono::milliseconds pauseLength(uint64_t pauseMs) {
    constexpr auto most = static_cast<uint64_t>(std::numeric_limits<std::chrono::milliseconds::rep>::max());
    return std::chrono::milliseconds(static_cast<std::chrono::milliseconds::rep>(pauseMs < most ? pauseMs : most));
}

bool keepsRunning(const DaemonShared &shared, const std::stop_token &stop) {
    return shared.running.load() == 1 && !stop.stop_requested();
}

}  // namespace

void RunReadingLoop(DaemonShared &shared, ReadingSink &sink, const SamplingPlan &plan, HostClock &hostClock,
                    PauseClock &pauseClock, std::stop_token stop, FirstReading first, BoardKeeper *keeper) {
    if (!sink.begin()) return;
    BoardHealth health(plan.holdover);
    RunBound bound(plan.bound);
    // As much of the receiver as the feeds or the bound need, whichever asks more.
    ReceiverReader receiver(std::max(plan.receiver, bound.receiverReads()));
    bool pauseFirst = first == FirstReading::AfterPause;
    std::chrono::milliseconds pause = pauseLength(shared.pauseMs);
    while (shared.running.load() == 1) {
        // Only the first pass can skip the pause, and a pause that returns false ends the run.
        if (pauseFirst && !pauseClock.pause(pause, stop)) return;
        pauseFirst = true;
        if (!keepsRunning(shared, stop)) return;
        if (keeper != nullptr) keeper->reopenIfGone();
        // One instant for the whole reading: whether it may read through
        // "not synchronized" and the state it leaves agree.
        const std::chrono::nanoseconds at = pauseClock.now();
        SamplingContext context{shared, hostClock, pauseClock, stop};
        context.holdover = health.holdsOver(at);
        Reading reading;
        if (shared.board != nullptr)
            reading = takeReading(shared.board, plan, context);
        else
            reading.result = ReadingResult::StatusFailed;
        // A reading during which the run was stopped is dropped before it can touch the health,
        // the bound or the sink.
        if (!keepsRunning(shared, stop)) return;
        // The order matters: the health sets the state, the bound may still change it, and only
        // then does the sink see the reading.
        health.fill(reading, at);
        receiver.fill(shared.board, reading);
        bound.apply(reading);
        sink.take(reading);
        // Read again each time round, so a changed interval applies from the next pause. The
        // keeper may lengthen it: with a 1 s interval, the third miss in a row waits 4 s.
        pause = pauseLength(shared.pauseMs);
        if (keeper != nullptr) pause = keeper->pauseAfter(reading, at, pause);
    }
}

}  // namespace syncwright
