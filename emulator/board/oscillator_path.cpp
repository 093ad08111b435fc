/*
 * Gives a holdover's time error as an offset and aging part, worked out directly, plus a random
 * wander that is drawn grid step by grid step only as far as a query reaches. A query goes through
 * moveTo, which walks on from where the path stands or from a stored block start, and then
 * interpolates inside the step. These const queries change the walking state, so they must not run
 * at the same time.
 */
#include "oscillator_path.h"

#include <algorithm>
#include <cmath>

namespace velk::emu {
namespace {

// The streams of draws one seed feeds.
enum Stream : uint64_t { kAgingStream = 1, kFrequencyStream, kWanderStream };

constexpr double kStepSeconds = std::chrono::duration<double>(OscillatorPath::kGridStep).count();

double seconds(Nanos n) { return static_cast<double>(n.count()) * 1e-9; }

}  // namespace

OscillatorPath::OscillatorPath(const oscillator::OscillatorClass &c, uint64_t seed, uint64_t holdover)
    : y0_(c.frequencyOffset * SeededDraws(seedFor(seed, kFrequencyStream, holdover)).symmetric()),
      aging_(oscillator::agingPerSecond(c) * SeededDraws(seedFor(seed, kAgingStream)).symmetric()),
      stepSize_(oscillator::wanderRate(c) * std::sqrt(kStepSeconds)),
      wanderSeed_(seedFor(seed, kWanderStream, holdover)) {
    startBlock(0);
}

double OscillatorPath::errorAt(Nanos since) const {
    const double t = std::max(0.0, seconds(since));
    return y0_ * t + aging_ * t * t / 2 + wanderAt(since);
}

double OscillatorPath::wanderAt(Nanos since) const {
    if (since <= Nanos::zero()) return 0;
    moveTo(static_cast<uint64_t>(since / kGridStep));
    const double s = seconds(since % kGridStep);
    // This is the integral of a frequency that runs linearly from point_.y to nextY_. At s = 10 it
    // equals what step() adds, so the error has no jump between steps: from 0 to 2e-9 both give
    // 1e-8 s.
    return point_.x + point_.y * s + (nextY_ - point_.y) * s * s / (2 * kStepSeconds);
}

void OscillatorPath::startBlock(uint64_t block) const {
    at_ = block * kBlockSteps;
    point_ = blockStarts_[block];
    // step() seeds a block's engine the same way, so a step gets the same draw whether it is
    // walked to or jumped to.
    draws_ = SeededDraws(seedFor(wanderSeed_, block));
    nextY_ = point_.y + stepSize_ * draws_.unitStep();
}

void OscillatorPath::step() const {
    point_.x += kStepSeconds * (point_.y + nextY_) / 2;
    point_.y = nextY_;
    ++at_;
    if (at_ % kBlockSteps == 0) {
        const uint64_t block = at_ / kBlockSteps;
        // Blocks are first reached in order, which keeps a block's number equal to its index here.
        if (block == blockStarts_.size()) blockStarts_.push_back(point_);
        draws_ = SeededDraws(seedFor(wanderSeed_, block));
    }
    nextY_ = point_.y + stepSize_ * draws_.unitStep();
}

void OscillatorPath::moveTo(uint64_t gridStep) const {
    // From the latest block start known at or before the step, unless the
    // path already stands between it and the step.
    const uint64_t from = std::min<uint64_t>(gridStep / kBlockSteps, blockStarts_.size() - 1);
    // With only block 0 known, a query for step 3000 walks from 0 and stores the starts at 1024
    // and 2048. A later query for step 2100 then restarts at 2048 and takes 52 steps.
    if (at_ > gridStep || at_ < from * kBlockSteps) startBlock(from);
    while (at_ < gridStep) step();
}

}  // namespace velk::emu
