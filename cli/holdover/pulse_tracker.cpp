#include "pulse_tracker.h"

#include <cstdlib>

namespace velk::cli {
namespace {

constexpr int64_t kSecondUs = 1'000'000;

int64_t floorDiv(int64_t a, int64_t b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }

}  // namespace

int64_t microsOffTheSecond(const TimeOfYear &tag) {
    const int64_t within = tag.micros % kSecondUs;
    return within >= kSecondUs / 2 ? within - kSecondUs : within;
}

std::optional<Pulse> PulseTracker::take(const TimeOfYear &tag) {
    const int64_t sinceStart = microsBetween(start_, tag);
    int64_t error = microsOffTheSecond(tag);
    // Past half a second the error wraps; it stays near the last one.
    if (errorUs_) error += kSecondUs * floorDiv(*errorUs_ - error + kSecondUs / 2, kSecondUs);
    if (errorUs_ ? std::llabs(error - *errorUs_) > kPulseToleranceUs : std::llabs(error) > kPulseToleranceUs) {
        ++strays_;
        return std::nullopt;
    }
    const int64_t startInSecond = start_.micros % kSecondUs;
    // The second the pulse marks, counted from the start's whole second.
    const int64_t second = floorDiv(startInSecond + sinceStart - error + kSecondUs / 2, kSecondUs);
    if (second_ && second <= *second_) {
        ++duplicated_;
        return std::nullopt;
    }
    if (second_) missed_ += static_cast<uint64_t>(second - *second_ - 1);
    second_ = second;
    errorUs_ = error;
    return Pulse{++pulses_, static_cast<double>(second * kSecondUs - startInSecond) / 1e6, error * 1000};
}

}  // namespace velk::cli
