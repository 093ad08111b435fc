// One holdover of an emulated oscillator: the time error it gains from the
// loss of the reference on, x(t) - x0 = y0 t + D t^2 / 2 + w(t) (see
// oscillator_class.h), drawn from its class by a seed.
//
// D belongs to the board: every holdover of a seed ages alike. y0 and the
// wander are drawn anew for each holdover, numbered from 0, so the n-th
// holdover of a seed is the same on every machine. y0 and D are uniform
// within the class's limits; the wander's frequency takes a step at every
// 10 s of the grid and runs linearly in between, so that the time error is
// smooth.
#pragma once

#include <cstdint>
#include <vector>

#include "clock.h"
#include "oscillator/oscillator_class.h"
#include "seeded_draws.h"

namespace velk::emu {

class OscillatorPath {
public:
    static constexpr Nanos kGridStep = std::chrono::seconds(10);

    OscillatorPath(const oscillator::OscillatorClass &c, uint64_t seed, uint64_t holdover);

    double frequencyOffset() const { return y0_; }
    double aging() const { return aging_; }  // per second
    // x(t) - x0 in seconds, `since` after the loss (0 before it).
    double errorAt(Nanos since) const;
    // w(t) alone, in seconds.
    double wanderAt(Nanos since) const;

private:
    // Steps of the grid drawn from one engine: blocks are drawn alone, so
    // that going back in time costs at most a block.
    static constexpr uint64_t kBlockSteps = 1024;

    struct GridPoint {
        double x;  // the wander's time error, seconds
        double y;  // its frequency
    };

    void startBlock(uint64_t block) const;
    void step() const;
    void moveTo(uint64_t gridStep) const;

    double y0_ = 0, aging_ = 0;
    double stepSize_ = 0;  // the frequency step's standard deviation
    uint64_t wanderSeed_ = 0;
    // Drawn as time is asked for; the board's lock guards it.
    mutable std::vector<GridPoint> blockStarts_{GridPoint{0, 0}};
    mutable uint64_t at_ = 0;  // the grid step `point_` stands at
    mutable GridPoint point_{0, 0};
    mutable double nextY_ = 0;  // the frequency at the next grid step
    mutable SeededDraws draws_{0};
};

}  // namespace velk::emu
