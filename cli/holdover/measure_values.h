// The values of `holdover measure` as typed: its duration and its limits.
// Both throw UsageError naming the option.
#pragma once

#include <string>
#include <vector>

namespace velk::cli {

// Seconds, with an optional unit: "600", "90s", "10m", "2h", "1d"; a
// fraction is allowed. At least one second, at most 400 days.
double parseMeasureDuration(const std::string &text);

// Time errors, each with its unit (ns, us, ms, s), separated by commas:
// "1us,10us,100us,1ms". Returned in seconds, smallest first, no repeats.
std::vector<double> parseLimits(const std::string &text);

// "1us", "250ns", "1.5ms": a limit as the summary names it.
std::string limitText(double seconds);

}  // namespace velk::cli
