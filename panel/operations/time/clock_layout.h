// The layout of the four clock fields of Retrieve Time (131) and Set Time
// (130), which differ only by the fields' flags, the buttons and the caption.
#pragma once

#include <initializer_list>
#include <vector>

#include "dialogkit/templates.h"
#include "time_of_year.h"

namespace velkpanel {

using TemplateControls = std::vector<dialogkit::ControlTemplate>;

// The four clock fields (read-only in Retrieve Time) at their places, in
// tab order.
TemplateControls clockFields(dialogkit::ControlFlags flags);
// The group box captioned caption around them, then their four labels.
TemplateControls clockFrame(const char *caption);
// first, then each list of rest after it, in order: a template's controls.
TemplateControls inTabOrder(TemplateControls first, std::initializer_list<TemplateControls> rest);

}  // namespace velkpanel
