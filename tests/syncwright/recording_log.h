// A log that keeps every line with its level, for tests to read back. Lines
// may come from several threads at once (a worker and a feed's own).
#pragma once

#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "log.h"

namespace syncwright::testing {

class RecordingLog final : public Log {
public:
    struct Line {
        LogLevel level;
        std::string text;
        friend bool operator==(const Line &, const Line &) = default;
    };

    void write(LogLevel level, std::string_view message) override {
        std::lock_guard lock(mutex_);
        lines_.push_back({level, std::string(message)});
    }
    std::vector<Line> lines() const {
        std::lock_guard lock(mutex_);
        return lines_;
    }
    void clear() {
        std::lock_guard lock(mutex_);
        lines_.clear();
    }
    // How many lines hold `part`.
    int count(std::string_view part) const {
        int n = 0;
        for (const Line &l : lines())
            if (l.text.find(part) != std::string::npos) ++n;
        return n;
    }
    // Every line's text, each ended by a newline: for failure messages.
    std::string all() const {
        std::string text;
        for (const Line &l : lines()) text += l.text + "\n";
        return text;
    }

private:
    mutable std::mutex mutex_;
    std::vector<Line> lines_;
};

}  // namespace syncwright::testing
