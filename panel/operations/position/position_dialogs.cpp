/*
 * Ties each of four position command ids to the dialog class that serves it, in one chain of add
 * calls on the registry.
 */
#include "position_dialogs.h"

#include "get_altitude_dialog.h"
#include "get_latitude_dialog.h"
#include "get_longitude_dialog.h"
#include "get_sat_info_dialog.h"
#include "panel_ids.h"

namespace velkpanel {

void addPositionDialogs(OperationRegistry &registry) {
    registry.add<CVelkGetAltitude>(kCmdSatAltitude)
        .add<CVelkGetLatitude>(kCmdSatLatitude)
        .add<CVelkGetLongitude>(kCmdSatLongitude)
        .add<CVelkGetSatInfo>(kCmdSatInfo);
}

}  // namespace velkpanel
