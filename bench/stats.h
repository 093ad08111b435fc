// Median and percentiles of timing samples, for the benchmark reports.
#pragma once

#include <algorithm>
#include <cstddef>
#include <vector>

namespace velk::bench {

inline double percentile(std::vector<double> samples, double p) {
    if (samples.empty()) return 0;
    std::sort(samples.begin(), samples.end());
    const auto i = static_cast<std::size_t>(p / 100.0 * static_cast<double>(samples.size() - 1) + 0.5);
    return samples[std::min(i, samples.size() - 1)];
}

inline double median(const std::vector<double> &samples) { return percentile(samples, 50); }

}  // namespace velk::bench
