// Running statistics of the intervals between events: count, mean,
// population standard deviation, least and greatest, in one pass.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace velk::cli {

class IntervalStats {
public:
    void add(double x) {
        ++count_;
        const double delta = x - mean_;
        mean_ += delta / static_cast<double>(count_);
        m2_ += delta * (x - mean_);
        min_ = count_ == 1 ? x : std::min(min_, x);
        max_ = count_ == 1 ? x : std::max(max_, x);
    }

    uint64_t count() const { return count_; }
    double mean() const { return mean_; }
    double stddev() const { return count_ > 0 ? std::sqrt(m2_ / static_cast<double>(count_)) : 0; }
    double min() const { return min_; }
    double max() const { return max_; }

private:
    uint64_t count_ = 0;
    double mean_ = 0, m2_ = 0, min_ = 0, max_ = 0;
};

}  // namespace velk::cli
