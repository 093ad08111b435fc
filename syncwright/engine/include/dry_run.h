// SYNCWRIGHT_DRY_RUN=1: every setting the clock would get is told instead of
// made, so a run can be tried on a machine whose clock must not move.
#pragma once

#include "hostclock/host_clock.h"
#include "log.h"

namespace syncwright {

// SYNCWRIGHT_DRY_RUN is "1".
bool dryRunRequested();

// The host clock's setter for a run: the real one, or, for a dry run, one
// that tells `log` "dry run: clock not set to SECONDS.NANOSECONDS" (a notice)
// and succeeds. `log` must outlive the setter.
hostclock::SystemHostClock::Setter clockSetter(bool dryRun, Log &log);

}  // namespace syncwright
