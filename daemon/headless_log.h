// Where a run without a window reports: one line per message, in order of
// importance. What the window shows in message boxes arrives here as error
// lines. A line's form (a priority prefix a journal understands, say) is
// the log's business, not its callers'.
#pragma once

#include <unistd.h>

#include <string>
#include <string_view>

#include "journal_log.h"
#include "worker_messages.h"

namespace syncwright {

class HeadlessLog {
public:
    enum class Level { Error, Warning, Notice, Info, Debug };

    virtual ~HeadlessLog() = default;
    virtual void write(Level level, std::string_view message) = 0;

    void error(std::string_view m) { write(Level::Error, m); }
    void warning(std::string_view m) { write(Level::Warning, m); }
    void notice(std::string_view m) { write(Level::Notice, m); }
    void info(std::string_view m) { write(Level::Info, m); }
    void debug(std::string_view m) { write(Level::Debug, m); }
};

// Lines "syncwright: MESSAGE\n" on a descriptor (standard error by default),
// each in one write so lines of two threads never mix, line breaks inside a
// message made spaces; with the journal's priority prefix when the
// descriptor is the journal's stream. Debug lines only when verbose.
class StreamLog final : public HeadlessLog {
public:
    explicit StreamLog(int fd = STDERR_FILENO, bool verbose = false);

    void write(Level level, std::string_view message) override;
    // The line written for `message` where there is no journal.
    static std::string line(std::string_view message);

private:
    JournalLog journal_;
    bool verbose_;
};

// The worker's messages as error lines of a log: show() never waits, since
// no one is there to dismiss a box.
class LogMessages final : public WorkerMessages {
public:
    explicit LogMessages(HeadlessLog &log) : log_(log) {}
    void show(const std::string &text) override { log_.error(text); }
    void release() override {}
    void rearm() override {}

private:
    HeadlessLog &log_;
};

}  // namespace syncwright
