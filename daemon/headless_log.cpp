/*
 * Passes messages to a JournalLog under the program's tag, dropping debug ones unless verbose.
 */
#include "headless_log.h"

namespace syncwright {

// The journal's levels are ours, in the same order.
static_assert(static_cast<int>(HeadlessLog::Level::Error) == static_cast<int>(LogLevel::Error));
// The asserts let write() convert a level with a plain cast; a level added or moved in one enum
// alone could give lines the wrong priority.
static_assert(static_cast<int>(HeadlessLog::Level::Warning) == static_cast<int>(LogLevel::Warning));
static_assert(static_cast<int>(HeadlessLog::Level::Notice) == static_cast<int>(LogLevel::Notice));
static_assert(static_cast<int>(HeadlessLog::Level::Info) == static_cast<int>(LogLevel::Info));
static_assert(static_cast<int>(HeadlessLog::Level::Debug) == static_cast<int>(LogLevel::Debug));

namespace {
constexpr const char *kTag = "syncwright: ";
}

StreamLog::StreamLog(int fd, bool verbose) : journal_(fd, kTag), verbose_(verbose) {}

std::string StreamLog::line(std::string_view message) {
    // Descriptor -1 is never written to: this log only formats.
    return JournalLog::withPrefix(-1, false, kTag).line(LogLevel::Info, message);
}

void StreamLog::write(Level level, std::string_view message) {
    if (level == Level::Debug && !verbose_) return;
    journal_.write(static_cast<LogLevel>(level), message);
}

}  // namespace syncwright
