/*
 * Sets up the match-time variant of the shared interrupt check. It has no check logic of its own:
 * the constructor hands the base class the layout, the box to tick and the board call with its two
 * messages.
 */
#include "check_match_dialog.h"

namespace velkpanel {

namespace {

// Uses the shared time-out and button ids, which the base class relies on, plus kMatchCheckBox.
// That id has to agree with the one given to the base constructor, or the result would go to
// another control.
dialogkit::DialogTemplate checkMatchTemplate() {
    // clang-format off
    return dialogkit::DialogTemplate{135, "Check For Match Time", {202, 140}, {
        // id                 kind                     caption             x    y    w    h  flags
        {kCheckTimeoutField,  ControlKind::Edit,       "",                60,  60,  50,  14, kEditField},
        {kCheckButton,        ControlKind::PushButton, "Check",           42, 108,  50,  14, kTabStop},
        {kCheckCancelButton,  ControlKind::PushButton, "Cancel",         110, 108,  50,  14, kTabStop},
        {kMatchCheckBox,      ControlKind::CheckBox,   "Match Condition", 60,  84,  72,  10, kTabStop},
        {kNoControlId,        ControlKind::GroupBox,   "Check For Match",  7,   7, 188, 126},
        {kNoControlId,        ControlKind::Label,
         "The Match checkbox will be checked if a match has occured.  If the checkbox does "
         "not contain a check, the match condition has not yet been met.",
                                                                          17,  20, 168,  34},
        {kNoControlId,        ControlKind::Label,      "Timeout",         17,  63,  40,   8},
        {kNoControlId,        ControlKind::Label,      "(Seconds)",      114,  63,  44,   8},
    }};
    // clang-format on
}

}  // namespace

// VELK_waitMatch must keep the signature InterruptWait expects, a board and a pointer to the
// time-out. The match flag is separate from the heartbeat one, so a demonstration Check here does
// not shift the other dialog's sequence.
CVelkCheckMatch::CVelkCheckMatch(QWidget *parent)
    : InterruptCheckDialog(
          checkMatchTemplate(), kMatchCheckBox,
          InterruptWait{VELK_waitMatch, "Match Timeout!!", "Could Not Wait for Match Time!!", &DemoAlternation::match},
          parent) {}

}  // namespace velkpanel
