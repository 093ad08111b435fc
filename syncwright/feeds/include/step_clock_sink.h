// The stepping feed: raises the clock privilege when the worker begins, then
// sets the host clock from each reading's record (the board's time truncated
// to the millisecond; UTC, or local when shared.useLocalTime is 1) and shows
// a failed setting with its error code, waiting for the message to be
// dismissed.
#pragma once

#include "clock_privilege.h"
#include "daemon_shared.h"
#include "hostclock/host_clock.h"
#include "reading_sink.h"
#include "worker_messages.h"

namespace syncwright {

class StepClockSink final : public ReadingSink {
public:
    StepClockSink(DaemonShared &shared, hostclock::HostClock &hostClock, ClockPrivilege &privilege,
                  WorkerMessages &messages)
        : shared_(shared), hostClock_(hostClock), privilege_(privilege), messages_(messages) {}

    // Looks the privilege up, takes the process's capability state into
    // shared.privilegeToken and raises the privilege; a failure shows its
    // message and refuses.
    bool begin() override;
    // Readings not made set nothing and show nothing.
    void take(const Reading &reading) override;

private:
    DaemonShared &shared_;
    hostclock::HostClock &hostClock_;
    ClockPrivilege &privilege_;
    WorkerMessages &messages_;
};

}  // namespace syncwright
