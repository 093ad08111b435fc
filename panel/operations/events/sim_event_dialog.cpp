/*
 * Offers a button that makes the board record a simulated time tag event, and Cancel to leave. No
 * fields are exchanged, and demonstration mode skips the board call.
 */
#include "sim_event_dialog.h"

namespace velkpanel {
namespace {

constexpr int kSimulateButton = 1015;
constexpr int kCancelButton = 1014;

dialogkit::DialogTemplate simEventTemplate() {
    // clang-format off
    return dialogkit::DialogTemplate{139, "Simulate Time Tag Event", {162, 66}, {
        // id             kind                     caption       x   y    w   h  flags
        {kSimulateButton, ControlKind::PushButton, "Simulate",  22, 28,  50, 14, kTabStop},
        {kCancelButton,   ControlKind::PushButton, "Cancel",    90, 28,  50, 14, kTabStop},
        {kNoControlId,    ControlKind::GroupBox,   "SimulateTime Tag Event", 7, 7, 148, 52},
    }};
    // clang-format on
}

}  // namespace

CVelkSimEvent::CVelkSimEvent(QWidget *parent) : OperationDialog(simEventTemplate(), parent) {
    onButton(kSimulateButton, [this] { simulate(); });
    onButton(kCancelButton, [this] { acceptingClose(); });
}

// In demonstration mode it returns without a message. Otherwise succeeded() gets the status and
// the failure text; its result is not needed, as nothing follows that depends on it.
void CVelkSimEvent::simulate() {
    if (demoMode) return;
    succeeded(VELK_simEvent(board), "Could not simulate time tag!!");
}

}  // namespace velkpanel
