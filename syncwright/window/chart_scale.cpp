#include "chart_scale.h"

namespace syncwright {

using namespace std::chrono;

DurationUnit unitFor(nanoseconds largest) {
    if (largest < milliseconds(1)) return {"\u00b5s", 1e3};
    if (largest < seconds(1)) return {"ms", 1e6};
    return {"s", 1e9};
}

std::vector<std::vector<std::size_t>> runsOf(const std::vector<HistoryPoint> &points, PointValue value) {
    std::vector<std::vector<std::size_t>> runs;
    bool inRun = false;
    for (std::size_t i = 0; i < points.size(); ++i) {
        if (!(points[i].*value)) {
            inRun = false;
            continue;
        }
        if (!inRun) runs.emplace_back();
        runs.back().push_back(i);
        inRun = true;
    }
    return runs;
}

}  // namespace syncwright
