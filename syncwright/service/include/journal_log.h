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

#include "log.h"

namespace syncwright {

// Whether `fd` is the stream that `journalStream` (the value of
// JOURNAL_STREAM, "DEVICE:INODE" in decimal, or null) names.
bool isJournalStream(int fd, const char *journalStream);

class JournalLog : public Log {
public:
    // Writes to `fd`, prefixed when it is the journal's stream; `tag` starts
    // every message (say "syncwright: ").
    explicit JournalLog(int fd = STDERR_FILENO, std::string tag = {});
    // The same, with the choice of prefix made by the caller.
    static JournalLog withPrefix(int fd, bool prefixed, std::string tag = {});

    bool prefixed() const { return prefixed_; }

    // The line written for `message`: the priority prefix when prefixed, the
    // tag, the message with its line breaks made spaces (one message, one
    // journal entry) and any other control byte written as \xNN (printable),
    // and a final "\n".
    std::string line(LogLevel level, std::string_view message) const;
    // Writes that line with one write call, so lines from two threads never
    // interleave. A stream that is gone is ignored: there is nowhere left
    // to report it.
    void write(LogLevel level, std::string_view message) override;

private:
    JournalLog(int fd, bool prefixed, std::string tag) : fd_(fd), prefixed_(prefixed), tag_(std::move(tag)) {}

    int fd_;
    bool prefixed_;
    std::string tag_;
};

// Lines "syncwright: MESSAGE\n" on a descriptor (standard error by default),
// as JournalLog writes them; debug lines only when verbose.
class StreamLog final : public JournalLog {
public:
    explicit StreamLog(int fd = STDERR_FILENO, bool verbose = false);

    void write(LogLevel level, std::string_view message) override;
    // The line written for `message` where there is no journal.
    static std::string line(std::string_view message);

private:
    bool verbose_;
};

}  // namespace syncwright
