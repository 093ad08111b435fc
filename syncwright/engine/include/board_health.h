// The board's health across the readings of one run: locked while the board
// reports itself synchronized; in holdover once it stops, for as long as the
// run's budget allows after its last synchronized reading; unlocked when it
// never was synchronized or the budget is spent; failed while it does not
// answer. Pure: the caller gives the time of each reading, on the worker's
// monotonic pause clock.
#pragma once

#include <chrono>
#include <optional>

#include "board_reading.h"
#include "board_state.h"

namespace syncwright {

// Holdover budgets a run accepts: up to a week. An oscillator trusted longer
// than that is not in holdover any more, it is free-running.
inline constexpr std::chrono::seconds kMaxHoldoverBudget{7 * 24 * 3600};

// What one reading says about the board.
enum class BoardReport {
    Synchronized,     // it reported itself synchronized
    NotSynchronized,  // it answered that it is not
    NoAnswer,         // a status, time or date request failed, or there is no board
};

// None for a reading cut short by a stop, which says nothing.
std::optional<BoardReport> reportOf(const Reading &reading);

class BoardHealth {
public:
    // A budget of zero: no holdover, the first unsynchronized reading unlocks.
    explicit BoardHealth(std::chrono::nanoseconds budget = {}) : budget_(budget) {}

    // Whether a board that says it is not synchronized at `now` would still
    // be in holdover: its time is then worth reading.
    bool holdsOver(std::chrono::nanoseconds now) const {
        return lastSynchronized_ && now - *lastSynchronized_ < budget_;
    }

    // Takes the report of a reading made at `now` (never earlier than the
    // one before).
    void observe(BoardReport report, std::chrono::nanoseconds now);

    // Unlocked before the first report.
    BoardState state() const { return state_; }
    // How long before the last report the board last reported itself
    // synchronized; zero while locked and while it never was.
    std::chrono::nanoseconds sinceReferenceLost() const { return sinceReferenceLost_; }

    // Observes `reading`, made at `now`, and writes the state and
    // sinceReferenceLost into it.
    void fill(Reading &reading, std::chrono::nanoseconds now);

private:
    std::chrono::nanoseconds budget_;
    std::optional<std::chrono::nanoseconds> lastSynchronized_;
    BoardState state_ = BoardState::Unlocked;
    std::chrono::nanoseconds sinceReferenceLost_{};
};

}  // namespace syncwright
