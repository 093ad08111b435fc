// A log that keeps every line with its level, for tests to read back.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "log.h"

namespace syncwright::testing {

class RecordingLog final : public Log {
public:
    void write(LogLevel level, std::string_view message) override { lines.push_back({level, std::string(message)}); }
    struct Line {
        LogLevel level;
        std::string text;
        friend bool operator==(const Line &, const Line &) = default;
    };
    std::vector<Line> lines;
};

}  // namespace syncwright::testing
