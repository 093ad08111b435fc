// The two texts metrics_writer_loop alternates between, shared with the test
// that kills it: large, so that a kill lands inside a write most of the time.
#pragma once

#include <cstdint>
#include <string>

#include "metrics_text.h"

namespace syncwright::testing {

inline std::string loopText(uint64_t readings) {
    // Comment lines, which readers skip, make the file large and cost
    // nothing to build; the series that differ come last.
    const std::string padding = "# " + std::string(78, '-') + "\n";
    std::string text;
    text.reserve(16000 * padding.size() + 1024);
    for (int i = 0; i < 16000; ++i) text += padding;
    MetricsSnapshot s;
    s.device = "velkpci0";
    s.readingsTotal = readings;
    s.failuresTotal = {{"unsynchronized", readings}};
    return text + renderMetrics(s);
}

}  // namespace syncwright::testing
