// --plot: a PNG of the error against time, drawn by gnuplot (Debian's
// gnuplot-nox) run as a program of its own, so that velkctl links no
// graphics library.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "drift_fit.h"

namespace velk::cli {

// gnuplot's path in $PATH; none when it is not installed.
std::optional<std::string> findGnuplot();

struct HoldoverPlot {
    std::string title;
    std::vector<DriftPoint> points;  // the pulses' errors
    std::optional<DriftFit> fit;
    std::vector<double> limits;  // seconds, smallest first
};

// Draws `plot` into the PNG at `path` with gnuplot at `gnuplot`; throws
// std::runtime_error with gnuplot's own message when it fails.
void drawHoldoverPlot(const std::string &gnuplot, const std::string &path, const HoldoverPlot &plot);

}  // namespace velk::cli
