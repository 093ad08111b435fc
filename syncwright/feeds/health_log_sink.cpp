/*
 * Turns a run of readings into log lines, one for each change of board state. Each reading is
 * compared with the state kept from the one before. When they differ, the text is built from both
 * states and the time without reference, then logged at a level set by the new state. begin() must
 * come first, since it copies the device name and clears what the comparison rests on.
 */
#include "health_log_sink.h"

#include <cstring>

#include "bound_status.h"

namespace syncwright {
namespace {

// Rounds down to whole seconds, so 1.9 s reads "1 s" and anything from zero to under a second
// reads "0 s".
std::string secondsText(std::chrono::nanoseconds d) {
    return std::to_string(std::chrono::floor<std::chrono::seconds>(d).count()) + " s";
}

// The line for the change to `reading.state` from `from` (none at the start
// of a run), after a reading whose sinceReferenceLost was `lostBefore`.
std::string changeText(const std::string &device, std::optional<BoardState> from, std::chrono::nanoseconds lostBefore,
                       const Reading &reading, std::chrono::seconds budget,
                       std::optional<std::chrono::nanoseconds> maxError) {
    const std::string board = "board " + device + ": ";
    const std::string lost = secondsText(reading.sinceReferenceLost);
    // As the status line has it: the bound while it is known, and in
    // holdover also when it is not.
    const std::string bound = reading.bound.known() || reading.state == BoardState::Holdover
                                  ? ", error bound " + describeBound(reading.bound)
                                  : std::string();
    switch (reading.state) {
    case BoardState::Locked:
        // Tested before the lost time, so a return from Failed is told as such even when the
        // reference had been lost too.
        if (from == BoardState::Failed) return board + "answers again, locked" + bound;
        if (lostBefore > std::chrono::nanoseconds::zero())
            return board + "reference back after about " + secondsText(lostBefore) + ", locked" + bound;
        return board + "synchronized, locked" + bound;
    case BoardState::Holdover:
        if (maxError && reading.bound.known())
            return board + "reference lost " + lost + " ago, in holdover until the error bound passes " +
                   describeBound(TimeErrorBound::of(*maxError)) + ", for up to " + secondsText(budget) + bound;
        return board + "reference lost " + lost + " ago, in holdover for up to " + secondsText(budget) + bound;
    case BoardState::Unlocked:
        // Only a bound past the run's maximal error unlocks with the bound
        // known: the health's own unlocking leaves it unknown.
        if (reading.bound.known()) {
            const std::string when = reading.sinceReferenceLost > std::chrono::nanoseconds::zero()
                                         ? " (reference lost " + lost + " ago)"
                                         : "";
            return board + "error bound " + describeBound(reading.bound) + " past the maximal error" + when +
                   ", unlocked: its time is no longer served";
        }
        // Reached only with the bound unknown. Coming from Holdover means the budget ran out; a
        // change straight from Locked with 5 s lost falls to the next test and names no holdover.
        if (from == BoardState::Holdover)
            return board + "holdover of " + secondsText(budget) + " spent (reference lost " + lost +
                   " ago), unlocked: its time is no longer served";
        if (reading.sinceReferenceLost > std::chrono::nanoseconds::zero())
            return board + "reference lost " + lost + " ago, unlocked: its time is no longer served";
        return board + "not synchronized, unlocked: its time is not served";
    case BoardState::Failed:
        return board + "does not answer (" + describe(reading.result) + "), failed: its time is not served";
    }
    return board + nameOf(reading.state);
}

}  // namespace

bool HealthLogSink::begin() {
    // strnlen stops at the array's end, so a name that fills it without a NUL is still read within
    // bounds.
    device_.assign(shared_.deviceName, strnlen(shared_.deviceName, sizeof shared_.deviceName));
    // An empty optional differs from every state, which makes the first reading count as a change.
    last_.reset();
    lastLost_ = {};
    return true;
}

void HealthLogSink::take(const Reading &reading) {
    // Leaves before the kept state is touched, so the next reading is compared with the one before
    // the stop.
    if (reading.result == ReadingResult::Stopped) return;
    if (last_ != reading.state) {
        const std::string text = changeText(device_, last_, lastLost_, reading, budget_, maxError_);
        switch (reading.state) {
        case BoardState::Locked: log_.notice(text); break;
        case BoardState::Holdover: log_.warning(text); break;
        case BoardState::Unlocked:
        case BoardState::Failed: log_.error(text); break;
        }
    }
    last_ = reading.state;
    // Updated on unchanged states too: after holdover readings at 1 s, 2 s and 3 s, a lock says
    // "about 3 s", not 1 s.
    lastLost_ = reading.sinceReferenceLost;
}

}  // namespace syncwright
