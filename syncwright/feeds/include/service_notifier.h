// Tells the service manager how the headless run is doing: ready, a status
// line, watchdog keep-alives and stopping, through libsystemd's sd_notify.
// Outside a service manager (no NOTIFY_SOCKET) every call does nothing, so
// callers use it unconditionally.
#pragma once

#include <chrono>
#include <string>
#include <string_view>

namespace syncwright {

class ServiceNotifier {
public:
    // Reads NOTIFY_SOCKET and the watchdog settings (WATCHDOG_USEC, meant
    // for this process when WATCHDOG_PID is unset or names it) once, here.
    ServiceNotifier();

    // A notification socket was named.
    bool enabled() const { return enabled_; }
    // The watchdog timeout the service manager set; zero when it set none.
    std::chrono::microseconds watchdogTimeout() const { return watchdogTimeout_; }
    // How often watchdogKeepAlive() must be called: half the timeout, so a
    // late wake-up never lets the watchdog fire; zero when there is none.
    std::chrono::microseconds keepAliveInterval() const { return watchdogTimeout_ / 2; }

    // Each returns what sd_notify returned: > 0 sent, 0 nothing to send to,
    // < 0 a negative errno.
    // READY=1 with a status line: start-up is complete.
    int ready(std::string_view statusText);
    // STATUS=: one line shown by `systemctl status`.
    int status(std::string_view text);
    // WATCHDOG=1; does nothing when no watchdog is set.
    int watchdogKeepAlive();
    // STOPPING=1, with a status line when one is given.
    int stopping(std::string_view statusText = {});

private:
    int notify(const std::string &state) const;

    bool enabled_ = false;
    std::chrono::microseconds watchdogTimeout_{0};
};

// "STATUS=" and `text` made one line: the notification is a list of
// newline-separated assignments, so a line break (or a NUL, which would end
// the message) in the text becomes a space and cannot add an assignment.
std::string statusAssignment(std::string_view text);

}  // namespace syncwright
