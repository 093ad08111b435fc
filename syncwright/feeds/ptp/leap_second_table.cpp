/*
 * Reads a leap-second table, answers with the UTC offset in force at a given time and loads the
 * table again when the file changes. LeapSecondFile::at checks the file with stat, calls reload if
 * needed, which runs readWhole and then parseLeapSecondTable, and passes the table to utcOffsetAt.
 * table_ and readProblem_ keep the outcome of the last load, so a bad file is not parsed again
 * until its stat data changes. Without a table the answer is a default UtcOffset, with the reason
 * in problem_.
 */
#include "leap_second_table.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <charconv>
#include <cstring>

namespace syncwright {
namespace {

using std::chrono::seconds;
using std::chrono::sys_seconds;

// 1900-01-01 to 1970-01-01.
constexpr int64_t kNtpToUnix = 2'208'988'800;
// NTP seconds a table may name: from 1900 to past 2400, far from overflow.
constexpr int64_t kMaxNtpSeconds = int64_t{1} << 34;
// The real table is about 10 KiB; anything much larger is not one.
constexpr std::size_t kMaxTableBytes = 256 * 1024;

// For example, 2272060800 less the 2208988800 between the epochs is 63072000, which is 1972-01-01
// in Unix time.
sys_seconds fromNtp(int64_t ntpSeconds) { return sys_seconds(seconds(ntpSeconds - kNtpToUnix)); }

std::string_view trimmed(std::string_view s) {
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
    return s;
}

// One whole number at the start of `s`, which is advanced past it and the
// blanks after it.
bool takeNumber(std::string_view &s, int64_t &value) {
    // from_chars accepts a minus sign but no plus or leading blank, and reports overflow as an
    // error. On failure the text is not advanced. Digits followed by other text succeed and leave
    // that text, so callers must check what remains.
    const auto [end, error] = std::from_chars(s.data(), s.data() + s.size(), value);
    if (error != std::errc() || end == s.data()) return false;
    s.remove_prefix(static_cast<std::size_t>(end - s.data()));
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
    return true;
}

std::string dateOf(sys_seconds t) {
    const time_t seconds = static_cast<time_t>(t.time_since_epoch().count());
    tm parts{};
    gmtime_r(&seconds, &parts);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%d", &parts);
    return text;
}

// The file's text, or nullopt with `problem` set.
std::optional<std::string> readWhole(const std::string &path, std::string &problem) {
    // O_NONBLOCK keeps the open from hanging on a FIFO that has no writer, and O_NOCTTY keeps a
    // terminal from becoming the controlling one.
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) {
        problem = std::strerror(errno);
        return std::nullopt;
    }
    std::string text;
    char buffer[8192];
    for (;;) {
        const ssize_t n = read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            // errno is turned into text before close, which could change it.
            problem = std::strerror(errno);
            close(fd);
            return std::nullopt;
        }
        if (n == 0) break;
        text.append(buffer, static_cast<std::size_t>(n));
        // Checked after each block, so the text grows past the limit by at most one buffer before
        // the file is refused.
        if (text.size() > kMaxTableBytes) {
            problem = "larger than " + std::to_string(kMaxTableBytes) + " bytes";
            close(fd);
            return std::nullopt;
        }
    }
    close(fd);
    return text;
}

}  // namespace

// Stops at the first bad line and names it in the problem. Blank lines and comments are skipped
// but still counted, so the number matches the file as an editor shows it.
std::optional<LeapSecondTable> parseLeapSecondTable(std::string_view text, std::string &problem) {
    LeapSecondTable table;
    bool expiryFound = false;
    int lineNumber = 0;
    while (!text.empty()) {
        const std::size_t newline = text.find('\n');
        std::string_view line = trimmed(text.substr(0, newline));
        // A last line without a newline gives npos; the whole rest is then removed, which ends the
        // loop.
        text.remove_prefix(newline == std::string_view::npos ? text.size() : newline + 1);
        ++lineNumber;
        const std::string where = "line " + std::to_string(lineNumber);
        if (line.empty()) continue;
        // Tested before plain comments, which also begin with # and would swallow the expiry. If
        // there are several such lines, the last one counts.
        if (line.substr(0, 2) == "#@") {
            std::string_view rest = trimmed(line.substr(2));
            int64_t ntp = 0;
            if (!takeNumber(rest, ntp) || !rest.empty() || ntp < 0 || ntp > kMaxNtpSeconds) {
                problem = where + ": an expiry that is not a number";
                return std::nullopt;
            }
            table.expires = fromNtp(ntp);
            expiryFound = true;
            continue;
        }
        if (line.front() == '#') continue;
        int64_t ntp = 0, offset = 0;
        // Two numbers and then nothing or a comment: "2272060800 10 # 1 Jan 1972" passes with an
        // offset of 10.
        if (!takeNumber(line, ntp) || !takeNumber(line, offset) || !(line.empty() || line.front() == '#')) {
            problem = where + ": not \"NTP-SECONDS OFFSET\"";
            return std::nullopt;
        }
        if (ntp < 0 || ntp > kMaxNtpSeconds) {
            problem = where + ": a time out of range";
            return std::nullopt;
        }
        // The limit also keeps the offset well inside the int16_t that utcOffsetAt narrows it to.
        if (offset < 0 || offset > 1000) {
            problem = where + ": an offset of " + std::to_string(offset) + " s";
            return std::nullopt;
        }
        const sys_seconds from = fromNtp(ntp);
        // Times must rise strictly, so a repeated one is refused too: utcOffsetAt stops at the
        // first entry later than the present and relies on this order.
        if (!table.entries.empty() && from <= table.entries.back().from) {
            problem = where + ": out of order";
            return std::nullopt;
        }
        table.entries.push_back({from, static_cast<int>(offset)});
    }
    if (table.entries.empty()) {
        problem = "no leap-second entries";
        return std::nullopt;
    }
    if (!expiryFound) {
        problem = "no expiry line (#@)";
        return std::nullopt;
    }
    return table;
}

UtcOffset utcOffsetAt(const LeapSecondTable &table, sys_seconds now) {
    UtcOffset result;
    // The size stands for no entry found. With entries from 100, 200 and 300 and a present time of
    // 250, the loop stops at 300 and leaves index 1.
    std::size_t current = table.entries.size();
    for (std::size_t i = 0; i < table.entries.size() && table.entries[i].from <= now; ++i) current = i;
    if (current == table.entries.size()) return result;  // before the table begins
    result.seconds = static_cast<int16_t>(table.entries[current].offset);
    // An expired table still gives the offset of its last matching entry, only marked not valid.
    result.valid = now < table.expires;
    if (result.valid && current + 1 < table.entries.size()) {
        const LeapSecondTable::Entry &next = table.entries[current + 1];
        // Entries begin at midnight: the leap second ends the day before.
        if (next.from - now <= seconds(86400)) {
            // In the 24 hours before the next entry, a step from 36 to 37 sets leap61 and one from
            // 37 to 36 sets leap59. A step of another size sets neither.
            result.leap61 = next.offset == table.entries[current].offset + 1;
            result.leap59 = next.offset == table.entries[current].offset - 1;
        }
    }
    return result;
}

void LeapSecondFile::reload() {
    // The old table is dropped before the read, so a failed load leaves none instead of an
    // outdated one.
    table_.reset();
    readProblem_.clear();
    std::string problem;
    const std::optional<std::string> text = readWhole(path_, problem);
    if (!text) {
        readProblem_ = "cannot be read (" + problem + ")";
        return;
    }
    table_ = parseLeapSecondTable(*text, problem);
    if (!table_) readProblem_ = "not a leap-second table (" + problem + ")";
}

UtcOffset LeapSecondFile::at(sys_seconds now) {
    struct stat st {};
    if (stat(path_.c_str(), &st) != 0) {
        // Forgetting the load makes a file that comes back be read again, even if its time, size
        // and inode are the same as before.
        loaded_ = false;
        table_.reset();
        problem_ = std::string("cannot be read (") + std::strerror(errno) + ")";
        return UtcOffset{};
    }
    // The inode catches a file renamed into place with the old time and size.
    if (!loaded_ || st.st_mtim.tv_sec != mtime_.tv_sec || st.st_mtim.tv_nsec != mtime_.tv_nsec || st.st_size != size_ ||
        st.st_ino != inode_) {
        reload();
        loaded_ = true;
        // These values were taken before the read, so a file changed in between differs from them
        // at the next call and is loaded again.
        mtime_ = st.st_mtim;
        size_ = st.st_size;
        inode_ = st.st_ino;
    }
    if (!table_) {
        problem_ = readProblem_;
        return UtcOffset{};
    }
    const UtcOffset offset = utcOffsetAt(*table_, now);
    // An offset that is not valid is still returned, with the reason in problem_: either the table
    // has expired or the time is before its first entry.
    if (offset.valid)
        problem_.clear();
    else
        problem_ = now >= table_->expires ? "expired on " + dateOf(table_->expires) : "no entry for the present time";
    return offset;
}

}  // namespace syncwright
