/*
 * Builds the notification strings and sends them through notify(), the one place that checks
 * whether a socket was named. The constructor settles both that and the watchdog timeout, so later
 * calls depend on no further look at the settings.
 */
#include "service_notifier.h"

#include <systemd/sd-daemon.h>

#include <cstdint>
#include <cstdlib>

namespace syncwright {

std::string statusAssignment(std::string_view text) {
    std::string line = "STATUS=";
    // A text of "a", a line break and "READY=1" becomes "STATUS=a READY=1", a single assignment.
    for (char c : text) line += (c == '\n' || c == '\r' || c == '\0') ? ' ' : c;
    return line;
}

ServiceNotifier::ServiceNotifier() {
    const char *socket = std::getenv("NOTIFY_SOCKET");
    // An empty variable counts as unset.
    enabled_ = socket != nullptr && socket[0] != '\0';
    uint64_t usec = 0;
    // A malformed WATCHDOG_USEC (negative result) counts as no watchdog.
    if (enabled_ && sd_watchdog_enabled(0, &usec) > 0) watchdogTimeout_ = std::chrono::microseconds(usec);
}

int ServiceNotifier::notify(const std::string &state) const {
    if (!enabled_) return 0;
    // The 0 leaves NOTIFY_SOCKET in the environment, which later notifications need.
    return sd_notify(0, state.c_str());
}

int ServiceNotifier::ready(std::string_view statusText) { return notify("READY=1\n" + statusAssignment(statusText)); }

int ServiceNotifier::status(std::string_view text) { return notify(statusAssignment(text)); }

int ServiceNotifier::watchdogKeepAlive() {
    if (watchdogTimeout_.count() == 0) return 0;
    return notify("WATCHDOG=1");
}

int ServiceNotifier::stopping(std::string_view statusText) {
    std::string state = "STOPPING=1";
    if (!statusText.empty()) state += "\n" + statusAssignment(statusText);
    return notify(state);
}

}  // namespace syncwright
