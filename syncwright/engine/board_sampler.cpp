#include "board_sampler.h"

#include <algorithm>
#include <optional>

namespace syncwright {
namespace {

bool keepsRunning(const SamplingContext &c) { return c.shared.running.load() == 1 && !c.stop.stop_requested(); }

// Byte 0 of the status block decides; the call's status only says why not.
// In holdover a board that answers "not synchronized" is read on.
std::optional<ReadingResult> notSynchronized(VelkBoard *board, const SamplingContext &c, BoardReads &reads) {
    uint8_t status[4] = {0, 0, 0, 0};
    const VelkStatus call = VELK_synchStatus(board, status);
    reads.boardSynchronized = status[0] != 0;
    if (reads.boardSynchronized) return std::nullopt;
    if (call != VELK_SUCCESS) return ReadingResult::StatusFailed;
    if (c.holdover) return std::nullopt;
    return ReadingResult::NotSynchronized;
}

bool readBracketed(VelkBoard *board, hostclock::HostClock &host, BracketedTime &out) {
    VelkTime time{};
    const Instant before = instantOf(host.realtimeNow());
    const VelkStatus status = VELK_getTime(board, &time);
    // Taken before the status is checked, so that little besides the request widens the bracket.
    // Host reads of 10.000 s and 10.004 s give a width of 4 ms and a midpoint of 10.002 s.
    const Instant after = instantOf(host.realtimeNow());
    if (status != VELK_SUCCESS) return false;
    out = BracketedTime{time, before, after};
    return true;
}

// Status and time, again and again without a pause, until the seconds lie
// in the window; bounded on the pause clock so that a stalled board that
// still says it is synchronized cannot hold the worker.
std::optional<ReadingResult> readInWindow(VelkBoard *board, const SamplingContext &c, BoardReads &reads) {
    std::optional<std::chrono::nanoseconds> firstRefusal;
    for (;;) {
        if (const auto why = notSynchronized(board, c, reads)) return why;
        BracketedTime sample;
        if (!readBracketed(board, c.hostClock, sample)) return ReadingResult::TimeFailed;
        if (inSecondsWindow(sample.board.secsDouble)) {
            reads.samples.push_back(sample);
            return std::nullopt;
        }
        if (!keepsRunning(c)) return ReadingResult::Stopped;
        const std::chrono::nanoseconds now = c.pauseClock.now();
        if (!firstRefusal)
            firstRefusal = now;
        else if (now - *firstRefusal >= kReadingBound)
            return ReadingResult::SecondsRefused;
    }
}

std::optional<ReadingResult> readSamples(VelkBoard *board, const SamplingPlan &plan, const SamplingContext &c,
                                         BoardReads &reads) {
    if (const auto why = notSynchronized(board, c, reads)) return why;
    const int count = std::clamp(plan.samples, 1, kMaxSamples);
    reads.samples.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        BracketedTime sample;
        if (readBracketed(board, c.hostClock, sample))
            reads.samples.push_back(sample);
        else
            ++reads.failedSamples;
    }
    if (reads.samples.empty()) return ReadingResult::TimeFailed;
    return std::nullopt;
}

}  // namespace

BoardReads sampleBoard(VelkBoard *board, const SamplingPlan &plan, const SamplingContext &context) {
    BoardReads reads;
    const auto stopped =
        plan.secondsWindow ? readInWindow(board, context, reads) : readSamples(board, plan, context, reads);
    if (stopped) {
        reads.ended = *stopped;
        return reads;
    }
    // Always after the time: across midnight the year rule sorts it out.
    if (VELK_getDate(board, &reads.date) != VELK_SUCCESS) {
        reads.ended = ReadingResult::DateFailed;
        return reads;
    }
    // A board year of 2024 leaves hostYear at 0; a board year of 0 lies below 1601, so the host's
    // year is fetched.
    if (!isSettableYear(reads.date.year))
        reads.hostYear =
            (context.shared.useLocalTime != 0 ? context.hostClock.nowLocal() : context.hostClock.nowUtc()).wYear;
    return reads;
}

Reading takeReading(VelkBoard *board, const SamplingPlan &plan, const SamplingContext &context) {
    return makeReading(sampleBoard(board, plan, context), context.shared.useLocalTime != 0);
}

}  // namespace syncwright
