// Where a run reports: one line per message, in order of importance. What
// the window shows in message boxes arrives here as error lines when there
// is no window. A line's form (a priority prefix a journal understands, say)
// is the log's business, not its callers'.
#pragma once

#include <string>
#include <string_view>

#include "worker_messages.h"

namespace syncwright {

enum class LogLevel { Error, Warning, Notice, Info, Debug };

class Log {
public:
    virtual ~Log() = default;
    virtual void write(LogLevel level, std::string_view message) = 0;

    void error(std::string_view m) { write(LogLevel::Error, m); }
    void warning(std::string_view m) { write(LogLevel::Warning, m); }
    void notice(std::string_view m) { write(LogLevel::Notice, m); }
    void info(std::string_view m) { write(LogLevel::Info, m); }
    void debug(std::string_view m) { write(LogLevel::Debug, m); }
};

// A log no one reads, for a run with no one to tell.
class SilentLog final : public Log {
public:
    void write(LogLevel, std::string_view) override {}
};

// One SilentLog for every such run.
inline Log &silentLog() {
    static SilentLog log;
    return log;
}

// The worker's messages as error lines of a log: show() never waits, since
// no one is there to dismiss a box.
class LogMessages final : public WorkerMessages {
public:
    explicit LogMessages(Log &log) : log_(log) {}
    void show(const std::string &text) override { log_.error(text); }
    void release() override {}
    void rearm() override {}

private:
    Log &log_;
};

}  // namespace syncwright
