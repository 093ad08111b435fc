/*
 * Chooses between really setting the host clock and only logging the time it would get.
 */
#include "dry_run.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace syncwright {

bool dryRunRequested() {
    const char *value = std::getenv("SYNCWRIGHT_DRY_RUN");
    return value != nullptr && std::strcmp(value, "1") == 0;
}

hostclock::SystemHostClock::Setter clockSetter(bool dryRun, Log &log) {
    if (!dryRun) return &hostclock::SystemHostClock::setRealtime;
    // The log is captured by reference and must outlive the returned setter. 5 s and 42 ns print
    // as 5.000000042.
    return [&log](const timespec &ts) {
        char text[96];
        std::snprintf(text, sizeof text, "dry run: clock not set to %lld.%09ld", static_cast<long long>(ts.tv_sec),
                      static_cast<long>(ts.tv_nsec));
        log.notice(text);
        return 0;
    };
}

}  // namespace syncwright
