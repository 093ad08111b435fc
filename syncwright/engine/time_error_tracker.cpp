/*
 * Keeps a running bound on the time error across readings, which must arrive in order. While
 * locked it is the reference accuracy plus the worst recent half bracket; in holdover it starts
 * from the last locked bound and grows with the oscillator's envelope. Unlocked and failed
 * readings have no bound.
 */
#include "time_error_tracker.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace syncwright {
namespace {

using std::chrono::nanoseconds;

// Envelopes in seconds as nanoseconds, rounded up and kept within range.
nanoseconds nanosAtLeast(double seconds) {
    const double ns = std::ceil(seconds * 1e9);
    // Halving the maximum keeps the cast in range and leaves headroom for adding the bound at
    // loss.
    constexpr double kMax = static_cast<double>(std::numeric_limits<nanoseconds::rep>::max() / 2);
    return nanoseconds(static_cast<nanoseconds::rep>(std::min(ns, kMax)));
}

double secondsOf(nanoseconds d) { return std::chrono::duration<double>(d).count(); }

}  // namespace

BoundVerdict TimeErrorTracker::update(const Reading &reading) {
    BoundVerdict v;
    v.bound = boundOf(reading);
    v.pastMaxError = settings_.maxError && v.bound.known() && *v.bound.error > *settings_.maxError;
    // With a 10 ms maximum, a 12 ms bound turns a time-serving state into Unlocked. boundOf() has
    // already used the original state, so this change does not itself end the tracked holdover.
    v.state = v.pastMaxError && servesTime(reading.state) ? BoardState::Unlocked : reading.state;
    return v;
}

TimeErrorBound TimeErrorTracker::boundOf(const Reading &reading) {
    switch (reading.state) {
    case BoardState::Locked: return lockedBound(reading);
    case BoardState::Holdover: return holdoverBound(reading);
    case BoardState::Unlocked:
        // A holdover ends with the budget; the next begins after a lock.
        holdoverWidest_.reset();
        return TimeErrorBound::unknown();
    case BoardState::Failed: return TimeErrorBound::unknown();
    }
    return TimeErrorBound::unknown();
}

TimeErrorBound TimeErrorTracker::lockedBound(const Reading &reading) {
    holdoverWidest_.reset();
    if (reading.made() && reading.boardSynchronized) {
        halfBrackets_.push_back(std::max(reading.delay, nanoseconds::zero()) / 2);
        if (halfBrackets_.size() > static_cast<std::size_t>(kLockedWindow)) halfBrackets_.pop_front();
        // Delays of 40 and 10 us give halves of 20 and 5 us; the 20 counts until it leaves the
        // window.
        lastLocked_ = settings_.referenceAccuracy + *std::max_element(halfBrackets_.begin(), halfBrackets_.end());
    }
    // A locked reading without a time (cut short) keeps the last bound.
    return lastLocked_ ? TimeErrorBound::of(*lastLocked_) : TimeErrorBound::of(settings_.referenceAccuracy);
}

TimeErrorBound TimeErrorTracker::holdoverBound(const Reading &reading) {
    if (settings_.oscillator == nullptr) return TimeErrorBound::unknown();
    const nanoseconds atLoss = lastLocked_.value_or(settings_.referenceAccuracy);
    const nanoseconds drift =
        nanosAtLeast(oscillator::holdoverEnvelope(*settings_.oscillator, secondsOf(reading.sinceReferenceLost)));
    const nanoseconds bound = std::max(atLoss + drift, holdoverWidest_.value_or(nanoseconds::zero()));
    // Remembering the widest bound keeps it from shrinking within one holdover, even if a later
    // envelope is smaller.
    holdoverWidest_ = bound;
    return TimeErrorBound::of(bound);
}

}  // namespace syncwright
