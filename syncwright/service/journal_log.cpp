/*
 * Turns log messages into single lines of text and writes them to a file descriptor. A severity
 * prefix goes in front only when that descriptor is the stream JOURNAL_STREAM names, which is
 * looked at once, on construction. write takes its bytes from line, so a message's own line breaks
 * never split it. StreamLog adds a fixed tag and drops debug messages unless it is verbose.
 */
#include "journal_log.h"

#include <sys/stat.h>
#include <systemd/sd-daemon.h>

#include <cerrno>
#include <charconv>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "printable_text.h"

namespace syncwright {
namespace {

const char *prefixOf(LogLevel level) {
    switch (level) {
    case LogLevel::Error: return SD_ERR;
    case LogLevel::Warning: return SD_WARNING;
    case LogLevel::Notice: return SD_NOTICE;
    case LogLevel::Info: return SD_INFO;
    case LogLevel::Debug: return SD_DEBUG;
    }
    return SD_INFO;
}

// One decimal number filling [first, last) exactly.
bool parseWhole(const char *first, const char *last, uintmax_t &value) {
    if (first == last) return false;
    auto [end, error] = std::from_chars(first, last, value);
    // from_chars stops at the first character that is no digit and still succeeds, so the end is
    // checked too: "12x" is refused.
    return error == std::errc() && end == last;
}

}  // namespace

// The variable holds device:inode in decimal, so "8:1234" needs st_dev 8 and st_ino 1234. Its
// presence alone proves nothing, as a child process inherits it even when its output is
// redirected.
bool isJournalStream(int fd, const char *journalStream) {
    if (journalStream == nullptr) return false;
    const char *colon = std::strchr(journalStream, ':');
    if (colon == nullptr) return false;
    uintmax_t device = 0;
    uintmax_t inode = 0;
    if (!parseWhole(journalStream, colon, device) || !parseWhole(colon + 1, colon + std::strlen(colon), inode))
        return false;
    struct stat st {};
    if (fstat(fd, &st) != 0) return false;
    return static_cast<uintmax_t>(st.st_dev) == device && static_cast<uintmax_t>(st.st_ino) == inode;
}

JournalLog::JournalLog(int fd, std::string tag)
    : JournalLog(fd, isJournalStream(fd, std::getenv("JOURNAL_STREAM")), std::move(tag)) {}

JournalLog JournalLog::withPrefix(int fd, bool prefixed, std::string tag) {
    return JournalLog(fd, prefixed, std::move(tag));
}

std::string JournalLog::line(LogLevel level, std::string_view message) const {
    std::string text = prefixed_ ? prefixOf(level) : "";
    text += tag_;
    while (!message.empty() && (message.back() == '\n' || message.back() == '\r')) message.remove_suffix(1);
    std::string joined(message);
    for (char &c : joined)
        if (c == '\n' || c == '\r') c = ' ';
    // Any other control byte (an escape in a path given, say) written as \xNN.
    text += printable(joined);
    text += '\n';
    return text;
}

void JournalLog::write(LogLevel level, std::string_view message) {
    const std::string text = line(level, message);
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = ::write(fd_, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        // Any other failure drops the rest of the line, and the caller is not told.
        if (n <= 0) return;
        done += static_cast<std::size_t>(n);
    }
}

namespace {
constexpr const char *kTag = "syncwright: ";
}

StreamLog::StreamLog(int fd, bool verbose) : JournalLog(fd, kTag), verbose_(verbose) {}

std::string StreamLog::line(std::string_view message) {
    // line never uses the descriptor, so -1 serves here.
    return JournalLog::withPrefix(-1, false, kTag).line(LogLevel::Info, message);
}

void StreamLog::write(LogLevel level, std::string_view message) {
    if (level == LogLevel::Debug && !verbose_) return;
    JournalLog::write(level, message);
}

}  // namespace syncwright
