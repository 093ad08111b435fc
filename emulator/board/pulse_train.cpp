#include "pulse_train.h"

#include <cmath>

#include "seeded_draws.h"

namespace velk::emu {
namespace {

constexpr uint64_t kJitterStream = 0x505053;  // apart from the oscillator's streams
constexpr int64_t kSecond = 1000000000;

}  // namespace

TimePoint PulseTrain::arrivalOf(int64_t second, uint64_t seed) {
    const double jitter = SeededDraws(seedFor(seed, kJitterStream, static_cast<uint64_t>(second))).nearNormal();
    return TimePoint(Nanos(second * kSecond + std::llround(jitter * static_cast<double>(kJitterSigma.count()))));
}

void PulseTrain::start(TimePoint from, uint64_t seed) {
    running_ = true;
    seed_ = seed;
    // The jitter is far below half a second: the pulse after `from` is that
    // of its second or of the next.
    int64_t second = floorDiv(from.time_since_epoch().count(), kSecond);
    while (arrivalOf(second, seed_) <= from) ++second;
    moveTo(second);
}

std::optional<TimePoint> PulseTrain::nextAt() const {
    if (!running_) return std::nullopt;
    return nextAt_;
}

void PulseTrain::moveTo(int64_t second) {
    next_ = second;
    nextAt_ = arrivalOf(second, seed_);
}

std::size_t PulseTrain::generate(TimePoint now, EventFifo &fifo, const std::function<TimeOfYear(TimePoint)> &tagAt) {
    if (!running_) return 0;
    std::size_t made = 0;
    while (nextAt_ <= now && !fifo.full()) {
        fifo.push(tagAt(nextAt_));
        ++made;
        moveTo(next_ + 1);
    }
    if (nextAt_ <= now) {
        // The rest are counted without being made.
        int64_t last = floorDiv(now.time_since_epoch().count(), kSecond);
        if (arrivalOf(last, seed_) > now) --last;
        fifo.countOverflows(static_cast<uint64_t>(last - next_ + 1));
        moveTo(last + 1);
    }
    return made;
}

}  // namespace velk::emu
