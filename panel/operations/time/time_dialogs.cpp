/*
 * Links each time and date menu command to the dialog class that serves it, so that the registry
 * can make the dialog when its command arrives.
 */
#include "time_dialogs.h"

#include "get_date_dialog.h"
#include "get_time_dialog.h"
#include "panel_ids.h"
#include "set_time_dialog.h"
#include "set_year_dialog.h"

namespace velkpanel {

void addTimeDialogs(OperationRegistry &registry) {
    registry.add<CVelkGetTime>(kCmdTimeRetrieve);
    registry.add<CVelkSetTime>(kCmdTimeSet);
    registry.add<CVelkSetYear>(kCmdDateSetYear);
    registry.add<CVelkGetDate>(kCmdDateRetrieve);
}

}  // namespace velkpanel
