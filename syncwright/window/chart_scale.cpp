/*
 * Stateless helpers that choose a chart's unit and time span and sort its points, taken as oldest
 * first, into runs of indexes that refer to the caller's vector.
 */
#include "chart_scale.h"

#include <algorithm>

namespace syncwright {

using namespace std::chrono;

DurationUnit unitFor(nanoseconds largest) {
    if (largest < milliseconds(1)) return {"\u00b5s", 1e3};
    if (largest < seconds(1)) return {"ms", 1e6};
    return {"s", 1e9};
}

TimeSpan timeSpanOf(const std::vector<HistoryPoint> &points, Instant now, nanoseconds longest) {
    if (points.empty()) return {now - longest, now, longest < minutes(10)};
    const Instant to = points.back().hostTime;
    // std::clamp needs `longest` to be at least 10 s. Points 3 s apart get a 10 s span that starts
    // 7 s before the oldest.
    const nanoseconds span =
        std::clamp(nanoseconds(to - points.front().hostTime), nanoseconds(kShortestChartSpan), longest);
    return {to - span, to, span < minutes(10)};
}

std::vector<std::vector<std::size_t>> runsOf(const std::vector<HistoryPoint> &points, PointValue value) {
    std::vector<std::vector<std::size_t>> runs;
    bool inRun = false;
    for (std::size_t i = 0; i < points.size(); ++i) {
        // Tests presence, not size: a duration of zero stays in the run.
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

LinesAndDots linesAndDots(const std::vector<HistoryPoint> &points, PointValue value, std::size_t maxLines) {
    std::vector<std::vector<std::size_t>> runs = runsOf(points, value);
    LinesAndDots drawn;
    std::size_t lines = 0;
    std::vector<bool> asLine(runs.size(), false);
    // Walks back from the newest run, so with sizes 3, 1, 2, 4 and maxLines 2 the runs of 4 and 2
    // become lines, the others dots.
    for (std::size_t i = runs.size(); i-- > 0 && lines < maxLines;)
        if (runs[i].size() >= 2) {
            asLine[i] = true;
            ++lines;
        }
    for (std::size_t i = 0; i < runs.size(); ++i) {
        if (asLine[i])
            drawn.lines.push_back(std::move(runs[i]));
        else
            drawn.dots.insert(drawn.dots.end(), runs[i].begin(), runs[i].end());
    }
    return drawn;
}

}  // namespace syncwright
