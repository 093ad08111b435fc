#include "board_health.h"

namespace syncwright {

std::optional<BoardReport> reportOf(const Reading &reading) {
    switch (reading.result) {
    case ReadingResult::Made:
    case ReadingResult::SecondsRefused:
        // The board answered its status each time; what it said last counts.
        return reading.boardSynchronized ? BoardReport::Synchronized : BoardReport::NotSynchronized;
    case ReadingResult::NotSynchronized: return BoardReport::NotSynchronized;
    case ReadingResult::StatusFailed:
    case ReadingResult::TimeFailed:
    case ReadingResult::DateFailed: return BoardReport::NoAnswer;
    case ReadingResult::Stopped: return std::nullopt;
    }
    return std::nullopt;
}

void BoardHealth::observe(BoardReport report, std::chrono::nanoseconds now) {
    if (report == BoardReport::Synchronized) {
        lastSynchronized_ = now;
        state_ = BoardState::Locked;
        sinceReferenceLost_ = {};
        return;
    }
    // Counted from the last reading known synchronized, not from the first
    // one that was not: the reference may have gone any time in between.
    sinceReferenceLost_ = lastSynchronized_ ? now - *lastSynchronized_ : std::chrono::nanoseconds{};
    if (report == BoardReport::NoAnswer)
        state_ = BoardState::Failed;
    else
        state_ = holdsOver(now) ? BoardState::Holdover : BoardState::Unlocked;
}

void BoardHealth::fill(Reading &reading, std::chrono::nanoseconds now) {
    if (const auto report = reportOf(reading)) observe(*report, now);
    reading.state = state_;
    reading.sinceReferenceLost = sinceReferenceLost_;
}

}  // namespace syncwright
