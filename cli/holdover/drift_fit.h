// The least-squares fit of a freewheeling board's time error,
//
//     x(t) = x0 + y0 t + D t^2 / 2,
//
// with uncertainties that hold although the readings come in steps (the
// board's time tags carry whole microseconds) and the steps' errors are not
// independent: a slow drift keeps the same rounding for minutes.
#pragma once

#include <optional>
#include <vector>

namespace velk::cli {

struct DriftPoint {
    double seconds;  // since the start of the freewheel
    double error;    // the time error, in seconds
};

struct DriftFit {
    double x0 = 0, y0 = 0, aging = 0;  // seconds, fractional frequency, per second
    // Each: the most the readings' steps can move the figure (whatever their
    // pattern), plus kFitSigmas standard errors of the scatter left.
    double x0Uncertainty = 0, y0Uncertainty = 0, agingUncertainty = 0;
    double residualRms = 0;  // seconds
    double residualMax = 0;  // largest |residual|, seconds

    double at(double seconds) const { return x0 + y0 * seconds + aging * seconds * seconds / 2; }
};

inline constexpr double kFitSigmas = 3;

// Fits `points` read to `resolution` seconds (each within half of it of
// the truth, besides noise). None with fewer than four points or when they
// span no time.
std::optional<DriftFit> fitDrift(const std::vector<DriftPoint> &points, double resolution);

}  // namespace velk::cli
