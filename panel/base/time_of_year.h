// The time of year as the operation dialogs show it in their clock fields
// (kDaysField to kSecondsField, shared by the time, match and event dialogs),
// and the time of year that demonstration mode shows in place of the board's.
#pragma once

#include "hostclock/host_time.h"
#include "panel_ids.h"
#include "velk_api.h"

namespace velkpanel {

// The day of the year of a host date as demonstration mode counts it:
// 1 January is day 1, and every year divisible by 4 is a leap year (no
// other rule, so 2100 is one too).
int demoDayOfYear(const hostclock::HostTime &date);

// The host's UTC time as a board time of year: the demonstration day of
// year, hours, minutes, and seconds with the milliseconds as fraction
// (whole seconds in `seconds`).
VelkTime demoTimeOfYear(const hostclock::HostTime &utc);

}  // namespace velkpanel
