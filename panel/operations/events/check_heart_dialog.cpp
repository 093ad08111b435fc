/*
 * Sets up the heartbeat variant of the shared interrupt check. The code here supplies a layout, a
 * check box id and an InterruptWait; the waiting, the messages and the ticking of the box are the
 * base class's work.
 */
#include "check_heart_dialog.h"

namespace velkpanel {

namespace {

// The time-out, Check and Cancel ids come from wait_check.h, since the base class serves them for
// each dialog built on it. The check box id is this dialog's own and must be the one passed to the
// base constructor.
dialogkit::DialogTemplate checkHeartTemplate() {
    // clang-format off
    return dialogkit::DialogTemplate{148, "Get Heartbeat Event", {202, 143}, {
        // id                 kind                     caption       x    y    w    h  flags
        {kCheckTimeoutField,  ControlKind::Edit,       "",          60,  62,  50,  14, kEditField},
        {kCheckButton,        ControlKind::PushButton, "Check",     42, 112,  50,  14, kTabStop},
        {kCheckCancelButton,  ControlKind::PushButton, "Cancel",   110, 112,  50,  14, kTabStop},
        {kHeartbeatCheckBox,  ControlKind::CheckBox,   "Heartbeat", 60,  86,  52,  10, kTabStop},
        {kNoControlId,        ControlKind::GroupBox,   "Check For Heartbeat Interrupt",
                                                                     7,   7, 188, 129},
        {kNoControlId,        ControlKind::Label,
         "The Heartbeat checkbox will be checked if a heartbeat interrupt has occured "
         "within the specified timeout period.",                    17,  20, 168,  32},
        {kNoControlId,        ControlKind::Label,      "Timeout",   17,  65,  40,   8},
        {kNoControlId,        ControlKind::Label,      "(Seconds)",114,  65,  44,   8},
    }};
    // clang-format on
}

}  // namespace

// The messages are string literals, so the pointers kept in InterruptWait stay valid for the
// dialog's life. The member pointer picks the heartbeat flag, which keeps this dialog's
// demonstration answers independent of the match dialog's.
CVelkCheckHeart::CVelkCheckHeart(QWidget *parent)
    : InterruptCheckDialog(checkHeartTemplate(), kHeartbeatCheckBox,
                           InterruptWait{VELK_waitHeartbeat, "Heartbeat Interrupt Timeout!!",
                                         "Could Not Wait for Heartbeat Interrupt!!", &DemoAlternation::heartbeat},
                           parent) {}

}  // namespace velkpanel
