/*
 * Builds the lists of controls from which the two clock dialogs put their templates together. The
 * fields and the frame come as separate lists so that each dialog can place its buttons before or
 * between them, and inTabOrder() joins the pieces in the order given.
 */
#include "clock_layout.h"

namespace velkpanel {

using dialogkit::ControlKind;
using dialogkit::kNoControlId;

// The order runs along the rows, days and hours above minutes and seconds, so the ids do not
// ascend: 1000, 1003, 1001, 1002.
TemplateControls clockFields(dialogkit::ControlFlags flags) {
    // clang-format off
    return {
        // id           kind               caption  x    y   w   h  flags
        {kDaysField,    ControlKind::Edit, "",      45, 20, 45, 14, flags},
        {kHoursField,   ControlKind::Edit, "",     135, 20, 45, 14, flags},
        {kMinutesField, ControlKind::Edit, "",      45, 40, 45, 14, flags},
        {kSecondsField, ControlKind::Edit, "",     135, 40, 45, 14, flags},
    };
    // clang-format on
}

TemplateControls clockFrame(const char *caption) {
    // clang-format off
    return {
        // id          kind                   caption     x    y    w   h
        {kNoControlId, ControlKind::GroupBox, caption,     7,   7, 186, 63},
        {kNoControlId, ControlKind::Label,    "Days",     15,  25,  17,  8},
        {kNoControlId, ControlKind::Label,    "Minutes",  15,  45,  26,  8},
        {kNoControlId, ControlKind::Label,    "Seconds", 100,  45,  29,  8},
        {kNoControlId, ControlKind::Label,    "Hours",   100,  25,  20,  8},
    };
    // clang-format on
}

// The first list is taken by value and grown in place, so the caller's list stays untouched. Two
// buttons, four fields and the five frame controls give a template of 11 entries, and an empty
// part adds nothing.
TemplateControls inTabOrder(TemplateControls first, std::initializer_list<TemplateControls> rest) {
    for (const auto &part : rest) first.insert(first.end(), part.begin(), part.end());
    return first;
}

}  // namespace velkpanel
