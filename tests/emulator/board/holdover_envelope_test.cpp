// The oscillator classes' envelopes against the holdovers the emulated board
// draws from them: the envelope holds the true error in at least 99.9 % of
// the samples of each class and, from the first hour on, is at most four
// times the 99th percentile of the true error across the runs.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <vector>

#include <gtest/gtest.h>

#include "oscillator/oscillator_class.h"
#include "oscillator_path.h"

namespace {

using namespace std::chrono;
using oscillator::holdoverEnvelope;
using oscillator::OscillatorClass;
using velk::emu::Nanos;
using velk::emu::OscillatorPath;

struct DayRange {
    const char *name;
    double from, to;  // vendors' figures of the error after 24 h, seconds
};

TEST(HoldoverEnvelope, EachClassMeetsItsDataSheetsAtOneDay) {
    const DayRange ranges[] = {{"tcxo", 0.6e-3, 10e-3}, {"ocxo", 10e-6, 80e-6}, {"rubidium", 1e-6, 5e-6}};
    ASSERT_EQ(oscillator::oscillatorClasses().size(), std::size(ranges));
    for (const DayRange &r : ranges) {
        SCOPED_TRACE(r.name);
        const OscillatorClass *c = oscillator::findOscillatorClass(r.name);
        ASSERT_NE(c, nullptr);
        const double day = holdoverEnvelope(*c, 86400);
        EXPECT_GE(day, 0.9 * r.to) << "the worst board of the class";
        EXPECT_LE(day, r.to);
    }
    for (const char *unknown : {"", "none", "TCXO", "tcxo ", "xo"})
        EXPECT_EQ(oscillator::findOscillatorClass(unknown), nullptr) << unknown;
}

TEST(HoldoverEnvelope, GrowsFromNothingAtTheLoss) {
    for (const OscillatorClass &c : oscillator::oscillatorClasses()) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(holdoverEnvelope(c, 0), 0);
        EXPECT_EQ(holdoverEnvelope(c, -5), 0);
        EXPECT_EQ(holdoverEnvelope(c, std::nan("")), 0);
        double before = 0;
        for (double t = 1; t < 1e7; t *= 1.7) {
            EXPECT_GT(holdoverEnvelope(c, t), before) << t;
            before = holdoverEnvelope(c, t);
        }
    }
}

// 200 seeded holdovers of 24 hours per class, sampled every minute.
TEST(HoldoverEnvelope, HoldsTheTrueErrorAndStaysCloseToIt) {
    constexpr int kRuns = 200, kMinutes = 24 * 60;
    for (const OscillatorClass &c : oscillator::oscillatorClasses()) {
        SCOPED_TRACE(c.name);
        std::vector<std::vector<double>> errors(kMinutes + 1, std::vector<double>(kRuns));
        for (int run = 0; run < kRuns; ++run) {
            const OscillatorPath path(c, static_cast<uint64_t>(run) + 1, 0);
            for (int m = 1; m <= kMinutes; ++m) errors[m][run] = std::fabs(path.errorAt(minutes(m)));
        }
        long held = 0, samples = 0;
        double worstRatio = 0;
        for (int m = 1; m <= kMinutes; ++m) {
            const double envelope = holdoverEnvelope(c, m * 60.0);
            std::vector<double> &at = errors[m];
            held += std::count_if(at.begin(), at.end(), [&](double e) { return e <= envelope; });
            samples += kRuns;
            if (m < 60) continue;
            // The 99th percentile by nearest rank: the 198th of 200.
            std::nth_element(at.begin(), at.begin() + 197, at.end());
            worstRatio = std::max(worstRatio, envelope / at[197]);
        }
        const double coverage = static_cast<double>(held) / static_cast<double>(samples);
        std::printf("%-9s coverage %.5f, envelope at most %.2f times the 99th percentile\n", c.name, coverage,
                    worstRatio);
        EXPECT_GE(coverage, oscillator::kEnvelopeProbability);
        EXPECT_LE(worstRatio, 4.0);
    }
}

}  // namespace
