/*
 * Fills the operation registry with the event group, pairing a command id with the dialog class
 * that serves it; a dialog left out of addEventDialogs gets no command from this group.
 */
#include "event_dialogs.h"

#include "check_event_dialog.h"
#include "check_heart_dialog.h"
#include "check_match_dialog.h"
#include "panel_ids.h"
#include "set_heartbeat_dialog.h"
#include "set_match_dialog.h"
#include "sim_event_dialog.h"

namespace velkpanel {

void addEventDialogs(OperationRegistry &registry) {
    registry.add<CVelkSetHeartbeat>(kCmdHeartbeatSet);
    registry.add<CVelkCheckHeart>(kCmdHeartbeatCheck);
    registry.add<CVelkCheckMatch>(kCmdMatchCheck);
    registry.add<CVelkSetMatch>(kCmdMatchSet);
    registry.add<CVelkSimEvent>(kCmdEventSimulate);
    registry.add<CVelkCheckEvent>(kCmdEventCheck);
}

}  // namespace velkpanel
