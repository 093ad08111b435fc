// The host's leap-second table (tzdata's leap-seconds.list, in the IERS
// form): which TAI - UTC offset holds now, whether a leap second ends
// today, and until when the table can be trusted. Lines are "NTP-SECONDS
// OFFSET # comment"; "#@ NTP-SECONDS" is the expiry; other "#" lines are
// comments. NTP seconds count from 1900-01-01 UTC.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <ctime>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace syncwright {

inline constexpr const char *kLeapSecondTablePath = "/usr/share/zoneinfo/leap-seconds.list";
// TAI - UTC since 2017-01-01: what is announced, as not valid, when no
// table can tell.
inline constexpr int16_t kFallbackUtcOffset = 37;

struct LeapSecondTable {
    struct Entry {
        std::chrono::sys_seconds from;  // the offset holds from this instant on
        int offset = 0;                 // TAI - UTC, seconds
    };
    std::vector<Entry> entries;  // in order of time
    std::chrono::sys_seconds expires{};
};

// The table in `text`, or nullopt with `problem` saying why (no entries,
// entries out of order, a line that is not a number pair, no expiry).
std::optional<LeapSecondTable> parseLeapSecondTable(std::string_view text, std::string &problem);

struct UtcOffset {
    int16_t seconds = kFallbackUtcOffset;
    bool valid = false;   // from a table that has not expired
    bool leap61 = false;  // the current UTC day ends with a leap second inserted
    bool leap59 = false;  // ... or removed
};

// What the table says at `now`. An expired table still gives its last
// offset, but not as valid: a leap second may have been announced since.
UtcOffset utcOffsetAt(const LeapSecondTable &table, std::chrono::sys_seconds now);

// The table file, read again whenever it changes on disk.
class LeapSecondFile {
public:
    explicit LeapSecondFile(std::string path = kLeapSecondTablePath) : path_(std::move(path)) {}

    // The fallback (kFallbackUtcOffset, not valid) when the file cannot be
    // read or parsed.
    UtcOffset at(std::chrono::sys_seconds now);
    // Why the last at() could not use the table as valid: "" when it could.
    const std::string &problem() const { return problem_; }
    const std::string &path() const { return path_; }

private:
    void reload();

    std::string path_;
    bool loaded_ = false;
    timespec mtime_{};
    off_t size_ = -1;
    ino_t inode_ = 0;
    std::optional<LeapSecondTable> table_;
    std::string readProblem_;
    std::string problem_;
};

}  // namespace syncwright
