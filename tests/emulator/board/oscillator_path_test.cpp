// One holdover of an emulated oscillator on its own: the same seed draws the
// same path on every machine and in any order of asking, neighbouring seeds
// and holdovers draw apart, the draws keep to their class, and the time error
// has no steps where the grid or a block of draws changes.
#include <chrono>
#include <cmath>
#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

#include "oscillator/oscillator_class.h"
#include "oscillator_path.h"

namespace {

using namespace std::chrono;
using oscillator::findOscillatorClass;
using oscillator::OscillatorClass;
using velk::emu::Nanos;
using velk::emu::OscillatorPath;

const OscillatorClass &classNamed(const char *name) { return *findOscillatorClass(name); }

// A block of draws is 1024 steps of 10 s.
constexpr Nanos kBlock = seconds(10240);

TEST(OscillatorPath, ASeedDrawsTheSameHoldoverEverywhere) {
    // Only the standard's engine and integer and IEEE arithmetic make these:
    // no library's distributions, so any machine draws them.
    const OscillatorPath path(classNamed("tcxo"), 42, 0);
    EXPECT_NEAR(path.frequencyOffset(), -4.0676629176048173e-08, 1e-20);
    EXPECT_NEAR(path.aging(), 2.361371695056616e-14, 1e-26);
    EXPECT_NEAR(path.wanderAt(hours(24)), -6.1991553765960354e-04, 1e-15);
}

TEST(OscillatorPath, SeedsAndHoldoversDrawApartAndTheAgingIsTheBoards) {
    const OscillatorClass &ocxo = classNamed("ocxo");
    const OscillatorPath first(ocxo, 9, 0), again(ocxo, 9, 0), nextHoldover(ocxo, 9, 1), nextSeed(ocxo, 10, 0);
    for (const Nanos t : {Nanos(minutes(1)), Nanos(hours(5)), Nanos(hours(30))}) {
        SCOPED_TRACE(t.count());
        EXPECT_EQ(first.errorAt(t), again.errorAt(t));
        EXPECT_NE(first.wanderAt(t), nextHoldover.wanderAt(t));
        EXPECT_NE(first.wanderAt(t), nextSeed.wanderAt(t));
    }
    EXPECT_NE(first.frequencyOffset(), nextHoldover.frequencyOffset());
    EXPECT_EQ(first.aging(), nextHoldover.aging()) << "every holdover of a board ages alike";
    EXPECT_NE(first.aging(), nextSeed.aging());
}

TEST(OscillatorPath, DrawsSpanTheirClassesLimitsAndNoFurther) {
    for (const OscillatorClass &c : oscillator::oscillatorClasses()) {
        SCOPED_TRACE(c.name);
        double largestY0 = 0, largestAging = 0, wanderSquares = 0;
        constexpr int kSeeds = 400;
        for (uint64_t seed = 0; seed < kSeeds; ++seed) {
            const OscillatorPath path(c, seed, 0);
            largestY0 = std::max(largestY0, std::fabs(path.frequencyOffset()));
            largestAging = std::max(largestAging, std::fabs(path.aging()));
            wanderSquares += std::pow(path.wanderAt(hours(24)), 2);
        }
        EXPECT_LE(largestY0, c.frequencyOffset);
        EXPECT_GT(largestY0, 0.95 * c.frequencyOffset);
        EXPECT_LE(largestAging, oscillator::agingPerSecond(c));
        EXPECT_GT(largestAging, 0.95 * oscillator::agingPerSecond(c));
        // The wander's spread after a day is the class's, within what 400
        // draws can tell.
        const double sigma = std::sqrt(wanderSquares / kSeeds);
        EXPECT_NEAR(sigma / oscillator::wanderSigma(c, 86400), 1.0, 0.15);
    }
}

TEST(OscillatorPath, AnyOrderOfAskingGivesTheSameError) {
    const OscillatorClass &tcxo = classNamed("tcxo");
    const OscillatorPath forward(tcxo, 3, 2), scattered(tcxo, 3, 2);
    std::vector<Nanos> times;
    for (Nanos t = Nanos(0); t < 3 * kBlock + seconds(500); t += seconds(337)) times.push_back(t);
    std::vector<double> expected;
    for (const Nanos t : times) expected.push_back(forward.errorAt(t));
    // Backwards, then hopping between blocks both ways.
    for (std::size_t i = times.size(); i-- > 0;) ASSERT_EQ(scattered.errorAt(times[i]), expected[i]) << i;
    for (std::size_t i = 0; i < times.size(); ++i) {
        const std::size_t j = (i * 37) % times.size();
        ASSERT_EQ(scattered.errorAt(times[j]), expected[j]) << j;
    }
}

TEST(OscillatorPath, TheErrorHasNoStepsAtTheGridOrABlock) {
    const OscillatorClass &tcxo = classNamed("tcxo");
    const OscillatorPath path(tcxo, 11, 0);
    // Frequencies stay far below 1e-6 for every class: over 2 us of the
    // clock the error moves by less than 2 ps. A wrong grid point or block
    // start would move it by far more.
    for (const Nanos at : {Nanos(seconds(10)), Nanos(seconds(12340)), kBlock, 2 * kBlock, 5 * kBlock + seconds(10)}) {
        SCOPED_TRACE(at.count());
        EXPECT_LT(std::fabs(path.errorAt(at + microseconds(1)) - path.errorAt(at - microseconds(1))), 2e-12);
    }
    EXPECT_EQ(path.errorAt(Nanos(0)), 0);
    EXPECT_EQ(path.errorAt(-hours(1)), 0) << "nothing before the loss";
}

}  // namespace
