// What the time dialogs share: the time of year that demonstration mode
// shows in place of the board's, and the layout of the four clock fields of
// Retrieve Time (131) and Set Time (130).
#pragma once

#include <initializer_list>
#include <vector>

#include "dialogkit/templates.h"
#include "hostclock/host_time.h"
#include "velk_api.h"

namespace velkpanel {

// Control ids of the clock fields, in exchange order.
inline constexpr int kDaysField = 1000;
inline constexpr int kHoursField = 1003;
inline constexpr int kMinutesField = 1001;
inline constexpr int kSecondsField = 1002;

// The host's UTC time as a board time of year: the demonstration day of
// year, hours, minutes, and seconds with the milliseconds as fraction
// (whole seconds in `seconds`).
VelkTime demoTimeOfYear(const hostclock::HostTime& utc);

using TemplateControls = std::vector<dialogkit::ControlTemplate>;

// The four clock fields (read-only in Retrieve Time) at their places, in
// tab order.
TemplateControls clockFields(dialogkit::ControlFlags flags);
// The group box captioned caption around them, then their four labels.
TemplateControls clockFrame(const char* caption);
// first, then each list of rest after it, in order: a template's controls.
TemplateControls inTabOrder(TemplateControls first, std::initializer_list<TemplateControls> rest);

}  // namespace velkpanel
