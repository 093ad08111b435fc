// The drift fit: an exact drift comes back exactly, and readings in steps
// stay within the uncertainty whatever the pattern of their errors, even the
// one that moves a figure most.
#include <cmath>
#include <vector>

#include <gtest/gtest.h>

#include "holdover/drift_fit.h"

namespace {

using velk::cli::DriftPoint;
using velk::cli::fitDrift;

constexpr double kStep = 1e-6;

std::vector<DriftPoint> drift(double x0, double y0, double aging, int seconds) {
    std::vector<DriftPoint> points;
    for (int t = 1; t <= seconds; ++t) points.push_back({double(t), x0 + y0 * t + aging * t * t / 2});
    return points;
}

TEST(DriftFit, GivesBackAnExactDrift) {
    const auto fit = fitDrift(drift(2e-7, 5e-8, 3e-12, 86400), kStep);
    ASSERT_TRUE(fit);
    EXPECT_NEAR(fit->x0, 2e-7, 1e-12);
    EXPECT_NEAR(fit->y0, 5e-8, 1e-16);
    EXPECT_NEAR(fit->aging, 3e-12, 1e-20);
    EXPECT_LT(fit->residualMax, 1e-12);
    // Only the steps' share is left: it falls as the run lengthens.
    const auto shorter = fitDrift(drift(2e-7, 5e-8, 3e-12, 600), kStep);
    EXPECT_LT(fit->y0Uncertainty * 100, shorter->y0Uncertainty);
}

// Each reading off by up to half a step, signed the way that moves one
// figure most: the figure stays within its uncertainty.
TEST(DriftFit, HoldsTheTruthWithinItsUncertaintyWhateverTheStepsDo) {
    const double x0 = -3e-7, y0 = 2e-10, aging = 4e-15;
    const std::vector<DriftPoint> exact = drift(x0, y0, aging, 600);
    for (int figure = 0; figure < 3; ++figure) {
        SCOPED_TRACE(figure);
        // The sign of each reading's weight in the figure, found by nudging it.
        const auto base = fitDrift(exact, kStep);
        std::vector<DriftPoint> worst = exact;
        for (std::size_t i = 0; i < exact.size(); ++i) {
            std::vector<DriftPoint> nudged = exact;
            nudged[i].error += 1e-9;
            const auto moved = fitDrift(nudged, kStep);
            const double delta = figure == 0   ? moved->x0 - base->x0
                                 : figure == 1 ? moved->y0 - base->y0
                                               : moved->aging - base->aging;
            worst[i].error += std::copysign(kStep / 2, delta);
        }
        const auto fit = fitDrift(worst, kStep);
        ASSERT_TRUE(fit);
        EXPECT_LE(std::fabs(fit->x0 - x0), fit->x0Uncertainty);
        EXPECT_LE(std::fabs(fit->y0 - y0), fit->y0Uncertainty);
        EXPECT_LE(std::fabs(fit->aging - aging), fit->agingUncertainty);
        // The worst case reaches most of the bound: it is not padded.
        const double reached = figure == 0   ? std::fabs(fit->x0 - x0) / fit->x0Uncertainty
                               : figure == 1 ? std::fabs(fit->y0 - y0) / fit->y0Uncertainty
                                             : std::fabs(fit->aging - aging) / fit->agingUncertainty;
        EXPECT_GT(reached, 0.5);
    }
}

TEST(DriftFit, NeedsFourPointsOverSomeTime) {
    EXPECT_FALSE(fitDrift(drift(0, 1e-8, 0, 3), kStep));
    EXPECT_FALSE(fitDrift(std::vector<DriftPoint>(10, DriftPoint{0, 1e-6}), kStep));
    EXPECT_TRUE(fitDrift(drift(0, 1e-8, 0, 4), kStep));
}

}  // namespace
