// The host's clock: read as UTC or as local time, set from a UTC or a local
// calendar time. The programs reach it only through HostClock, so tests give
// them a fake and never touch the real clock.
#pragma once

#include <ctime>
#include <functional>

#include "hostclock/host_time.h"

namespace hostclock {

class HostClock {
public:
    virtual ~HostClock() = default;

    virtual HostTime nowUtc() = 0;
    virtual HostTime nowLocal() = 0;
    // CLOCK_REALTIME to the nanosecond: what precise measurements bracket a
    // board read with.
    virtual timespec realtimeNow() = 0;
    // Set the clock from `t` taken as UTC, or as local time in the host's
    // zone. Return 0, or the errno of the failure.
    virtual int setUtc(const HostTime &t) = 0;
    virtual int setLocal(const HostTime &t) = 0;
};

// Checks that `t` names a calendar instant the host clock can be set to:
// year 1601..30827, a real month and day of that month, hours 0..23,
// minutes 0..59, seconds 0..59, milliseconds 0..999. The day of the week is
// not looked at. Returns 0 or EINVAL.
int validateHostTime(const HostTime &t);

// The instant `t` names as UTC. EINVAL when validateHostTime refuses it.
int utcToTimespec(const HostTime &t, timespec &out);
// The instant `t` names as a local time of the host's zone (TZ), with the
// zone's rules deciding standard or daylight time. A time that falls into a
// daylight-saving gap is moved past it, as mktime does. EINVAL when
// validateHostTime refuses it or the zone cannot place it.
int localToTimespec(const HostTime &t, timespec &out);

// The real host clock: CLOCK_REALTIME, read through gmtime_r/localtime_r and
// set with clock_settime. The setter is injectable so the conversion can be
// proved without changing the machine's time.
class SystemHostClock final : public HostClock {
public:
    // Sets CLOCK_REALTIME to `ts`; returns 0 or errno.
    using Setter = std::function<int(const timespec &ts)>;
    static int setRealtime(const timespec &ts);

    explicit SystemHostClock(Setter setter = &SystemHostClock::setRealtime);

    HostTime nowUtc() override;
    HostTime nowLocal() override;
    timespec realtimeNow() override;
    int setUtc(const HostTime &t) override;
    int setLocal(const HostTime &t) override;

private:
    Setter setter_;
};

}  // namespace hostclock
