// The headless run's log lines on stderr, one line each. When stderr is the
// journal's stream (the service manager connected it and said so in
// JOURNAL_STREAM) each line starts with the priority prefix the journal
// reads, "<3>" for an error to "<7>" for debug; anywhere else (a terminal, a
// pipe, a file) the line is left as it is, since there the prefix would be
// noise that no reader understands.
#pragma once

#include <unistd.h>

#include <string>
#include <string_view>
#include <utility>

namespace syncwright {

enum class LogLevel { Error, Warning, Notice, Info, Debug };

// Whether `fd` is the stream that `journalStream` (the value of
// JOURNAL_STREAM, "DEVICE:INODE" in decimal, or null) names.
bool isJournalStream(int fd, const char *journalStream);

class JournalLog {
public:
    // Writes to `fd`, prefixed when it is the journal's stream; `tag` starts
    // every message (say "syncwright: ").
    explicit JournalLog(int fd = STDERR_FILENO, std::string tag = {});
    // The same, with the choice of prefix made by the caller.
    static JournalLog withPrefix(int fd, bool prefixed, std::string tag = {});

    bool prefixed() const { return prefixed_; }

    // The line written for `message`: the priority prefix when prefixed, the
    // tag, the message with its line breaks made spaces (one message, one
    // journal entry) and a final "\n".
    std::string line(LogLevel level, std::string_view message) const;
    // Writes that line with one write call, so lines from two threads never
    // interleave. A stream that is gone is ignored: there is nowhere left
    // to report it.
    void write(LogLevel level, std::string_view message) const;

    void error(std::string_view message) const { write(LogLevel::Error, message); }
    void warning(std::string_view message) const { write(LogLevel::Warning, message); }
    void notice(std::string_view message) const { write(LogLevel::Notice, message); }
    void info(std::string_view message) const { write(LogLevel::Info, message); }
    void debug(std::string_view message) const { write(LogLevel::Debug, message); }

private:
    JournalLog(int fd, bool prefixed, std::string tag) : fd_(fd), prefixed_(prefixed), tag_(std::move(tag)) {}

    int fd_;
    bool prefixed_;
    std::string tag_;
};

}  // namespace syncwright
