/*
 * Reduces a run's pulses and their fit to the reported figures. crossingOf looks for the first
 * pulse beyond a limit and refines its time with a local straight line, while characteristicOf
 * turns the fit into upper bounds.
 */
#include "holdover_analysis.h"

#include <cmath>

namespace velk::cli {

std::optional<double> crossingOf(const std::vector<DriftPoint> &points, double limit) {
    std::size_t first = 0;
    while (first < points.size() && !(std::fabs(points[first].error) > limit)) ++first;
    if (first == points.size()) return std::nullopt;
    const double raw = points[first].seconds;
    // The limit takes the sign of the error that passed it, so a board running slow meets a
    // negative level.
    const double level = std::copysign(limit, points[first].error);
    // The line a + b t through the window's pulses, by least squares.
    double n = 0, st = 0, sx = 0, stt = 0, stx = 0;
    for (const DriftPoint &p : points) {
        if (std::fabs(p.seconds - raw) > kCrossingWindow) continue;
        n += 1;
        st += p.seconds;
        sx += p.error;
        stt += p.seconds * p.seconds;
        stx += p.seconds * p.error;
    }
    const double spread = n * stt - st * st;
    // Too few pulses, or pulses all at one time, give no slope: the pulse's own time stands.
    if (n < 3 || !(spread > 0)) return raw;
    const double b = (n * stx - st * sx) / spread, a = (sx - b * st) / n;
    // The line must move towards the level, and meet it inside the window.
    if (!(b * level > 0)) return raw;
    const double at = (level - a) / b;
    return std::fabs(at - raw) <= kCrossingWindow ? std::fmax(at, 0.0) : raw;
}

oscillator::Characteristic characteristicOf(const DriftFit &fit, double span, const std::string &name) {
    oscillator::Characteristic c;
    c.name = name;
    c.frequencyOffset = std::fabs(fit.y0) + fit.y0Uncertainty;
    c.agingPerDay = (std::fabs(fit.aging) + fit.agingUncertainty) * oscillator::kSecondsPerDay;
    const double wanderRate = fit.residualRms / (kWanderResidualShare * std::pow(span, 1.5));
    // A random walk grows with the square root of time, hence the root here.
    c.wanderPerDay = wanderRate * std::sqrt(oscillator::kSecondsPerDay);
    c.measuredSeconds = span;
    return c;
}

}  // namespace velk::cli
