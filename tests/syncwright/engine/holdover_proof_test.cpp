// The time-error bound against the emulated board's true time error, a few
// seeded 24-hour holdovers of each oscillator class (the benchmark runs
// hundreds): the bound holds the true error in 99.9 % of the samples, and
// from the first hour on it is at most 4 times the 99th percentile of the
// true error across the runs.
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "emulator_fixture.h"
#include "holdover_proof.h"

namespace {

using namespace syncwright::proof;

constexpr int kRuns = 4;
constexpr uint64_t kFirstSeed = 1000;

class HoldoverProof : public ::testing::TestWithParam<const char *> {};

TEST_P(HoldoverProof, TheBoundHoldsTheTrueErrorAndStaysWithinFourTimesItsP99) {
    const oscillator::OscillatorClass *c = oscillator::findOscillatorClass(GetParam());
    ASSERT_NE(c, nullptr);
    velk::testing::EmulatorFixture emulator;
    ProofBoard board(emulator.dir(), std::string("proof-") + c->name);
    std::vector<HoldoverRun> runs;
    for (uint64_t seed = kFirstSeed; seed < kFirstSeed + kRuns; ++seed) runs.push_back(board.holdover(*c, seed));

    const ClassFigures f = summarize(runs);
    ASSERT_EQ(f.hours.size(), 24u);
    EXPECT_GE(f.coverage(), 0.999) << f.samples - f.inside << " of " << f.samples << " samples outside the bound";
    for (const HourFigures &h : f.hours)
        EXPECT_LE(h.tightness, 4.0) << "hour " << h.hour << ": bound " << h.bound << " s, p99 " << h.p99 << " s";
    EXPECT_GT(f.widestBound.back(), f.widestBound.front()) << "the bound widens through the holdover";
}

INSTANTIATE_TEST_SUITE_P(Classes, HoldoverProof, ::testing::Values("tcxo", "ocxo", "rubidium"),
                         [](const auto &info) { return std::string(info.param); });

}  // namespace
