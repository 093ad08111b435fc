// The board's health as a run sees it, reading by reading. A board that
// loses its reference keeps time on its oscillator for a while (holdover);
// how long that is worth trusting is the run's holdover budget.
#pragma once

namespace syncwright {

enum class BoardState {
    Locked,    // the board reports itself synchronized
    Holdover,  // it stopped doing so less than the holdover budget ago
    Unlocked,  // never synchronized since the start, or the budget spent
    Failed,    // the board does not answer
};

inline constexpr BoardState kAllBoardStates[] = {BoardState::Locked, BoardState::Holdover, BoardState::Unlocked,
                                                 BoardState::Failed};

// "locked", "holdover", "unlocked", "failed": the metrics' label values and
// the words of the log and the status line.
constexpr const char *nameOf(BoardState state) {
    switch (state) {
    case BoardState::Locked: return "locked";
    case BoardState::Holdover: return "holdover";
    case BoardState::Unlocked: return "unlocked";
    case BoardState::Failed: return "failed";
    }
    return "failed";
}

// Whether readings in `state` are good enough to hand to a time server.
constexpr bool servesTime(BoardState state) { return state == BoardState::Locked || state == BoardState::Holdover; }

}  // namespace syncwright
