// The proof that the time-error bound holds the board's true time error:
// holdovers of the in-process emulated board's oscillator on a virtual
// clock, read once a virtual minute through the engine's reading step (a
// board read bracketed by host clock reads), the board's health and the
// bound tracker as a run has them, each reading's bound set beside the
// board's true time error (its truth). The benchmark and the test share it.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "oscillator/oscillator_class.h"

namespace syncwright::proof {

struct ProofPlan {
    // A model with a satellite receiver: the receiver's reference accuracy.
    uint16_t model = 0x9070;
    std::chrono::minutes holdover{24 * 60};
    // Locked readings before the loss, a minute apart.
    int lockedReadings = 20;
    // Each host clock read moves the virtual clock on by this much, so that
    // a board read sits within a bracket of that width.
    std::chrono::nanoseconds hostReadStep{200};
};

// One reading of a holdover, in seconds.
struct ProofSample {
    double bound;      // NaN when unknown
    double trueError;  // |the board's time less the clock's|
};

// The samples of one holdover: minute m since the loss at index m - 1.
using HoldoverRun = std::vector<ProofSample>;

// One emulated board served in `dir` (which VELK_DEVICE_DIR must name
// already), on a virtual clock of its own: boards of one directory run on
// threads of their own.
class ProofBoard {
public:
    ProofBoard(const std::string &dir, const std::string &name, ProofPlan plan = {});
    ~ProofBoard();
    ProofBoard(const ProofBoard &) = delete;
    ProofBoard &operator=(const ProofBoard &) = delete;

    // The board given an oscillator of `c` drawn by `seed`, locked for a
    // while, then its reference gone for the plan's holdover. The loss falls
    // between two locked readings, by the seed.
    HoldoverRun holdover(const oscillator::OscillatorClass &c, uint64_t seed);

private:
    struct Parts;
    std::unique_ptr<Parts> parts_;
};

// The figures of one hour of holdover, h: minutes 60 (h - 1) + 1 .. 60 h.
struct HourFigures {
    int hour = 0;
    uint64_t samples = 0;
    uint64_t inside = 0;   // samples whose bound held the true error
    double bound = 0;      // the widest bound at the hour's last minute
    double p99 = 0;        // the 99th percentile of the true error then
    double tightness = 0;  // the widest bound over the p99, at worst over the
                           // hour's minutes from minute 60 on (0 before)
};

struct ClassFigures {
    uint64_t samples = 0;
    uint64_t inside = 0;
    std::vector<HourFigures> hours;
    // At each minute: the widest bound, the 99th percentile and the largest
    // of the true errors across the runs.
    std::vector<double> widestBound, p99, largest;

    double coverage() const { return samples == 0 ? 0 : static_cast<double>(inside) / static_cast<double>(samples); }
    // The worst tightness from minute 60 on.
    double worstTightness() const;
};

ClassFigures summarize(const std::vector<HoldoverRun> &runs);

}  // namespace syncwright::proof
