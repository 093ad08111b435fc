// The bound on the board's time error, reading by reading:
//
// - locked: the reference's accuracy plus the reading's own uncertainty,
//   half its bracket (the board was read somewhere within it). The widest
//   bracket of the last kLockedWindow locked readings counts, so that the
//   bound worsens at once and betters only once a window of readings has:
//   what the feeds derive from it does not flap between readings.
// - holdover: the bound of the last locked reading plus the oscillator's
//   holdover envelope at the time since that reading (the reference went
//   somewhere after it, so the envelope is taken at the longest it can have
//   run). Unknown without an oscillator. Never better than at the holdover's
//   previous reading, whatever an unanswered reading in between said.
// - unlocked, failed: unknown.
//
// Past `maxError`, the board counts as unlocked: nothing is served.
//
// Pure: the tracker reads the state and the time since the reference was
// lost that BoardHealth::fill wrote into each reading.
#pragma once

#include <chrono>
#include <deque>
#include <optional>

#include "board_reading.h"
#include "board_state.h"
#include "oscillator/oscillator_class.h"
#include "time_error_bound.h"

namespace syncwright {

inline constexpr int kLockedWindow = 16;

struct BoundSettings {
    // How close the reference keeps the board (defaultReferenceAccuracy).
    std::chrono::nanoseconds referenceAccuracy = kReceiverReferenceAccuracy;
    // The board's oscillator; null: unknown, and so is the bound in holdover.
    const oscillator::OscillatorClass *oscillator = nullptr;
    // A bound past it unlocks the board; none: no such limit.
    std::optional<std::chrono::nanoseconds> maxError;
};

// A run's choice for the bound, as its command line gives it: the reference's
// accuracy is the board model's default (defaultReferenceAccuracy) unless
// set; no oscillator and no maxError are today's behaviour: the bound is
// unknown in holdover and never unlocks the board.
struct BoundPlan {
    std::optional<std::chrono::nanoseconds> referenceAccuracy;
    const oscillator::OscillatorClass *oscillator = nullptr;
    std::optional<std::chrono::nanoseconds> maxError;
};

// What a reading is worth.
struct BoundVerdict {
    TimeErrorBound bound;
    // The bound passed maxError.
    bool pastMaxError = false;
    // The reading's state, or Unlocked once the bound passed maxError in a
    // state that serves time.
    BoardState state = BoardState::Unlocked;
};

class TimeErrorTracker {
public:
    explicit TimeErrorTracker(BoundSettings settings) : settings_(settings) {}

    // Every reading of the run in order, after the board's health filled it.
    BoundVerdict update(const Reading &reading);

    // From the next reading on; the bounds already given stay as they were.
    void setReferenceAccuracy(std::chrono::nanoseconds accuracy) { settings_.referenceAccuracy = accuracy; }

private:
    TimeErrorBound boundOf(const Reading &reading);
    TimeErrorBound lockedBound(const Reading &reading);
    TimeErrorBound holdoverBound(const Reading &reading);

    BoundSettings settings_;
    // Half brackets of the latest locked readings, newest last.
    std::deque<std::chrono::nanoseconds> halfBrackets_;
    // The bound of the last locked reading; none before the first.
    std::optional<std::chrono::nanoseconds> lastLocked_;
    // The widest bound of the holdover so far; none outside one.
    std::optional<std::chrono::nanoseconds> holdoverWidest_;
};

}  // namespace syncwright
