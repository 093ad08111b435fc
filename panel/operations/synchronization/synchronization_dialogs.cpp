/*
 * Ties the three synchronization command ids to the dialogs for checking, setting and delay
 * correction, in one chain of add calls.
 */
#include "synchronization_dialogs.h"

#include "check_synch_dialog.h"
#include "panel_ids.h"
#include "prop_corr_dialog.h"
#include "set_synch_dialog.h"

namespace velkpanel {

void addSynchronizationDialogs(OperationRegistry &registry) {
    registry.add<CVelkCheckSynch>(kCmdSyncStatus)
        .add<CVelkSetSynch>(kCmdSyncControl)
        .add<CVelkPropCorr>(kCmdPropagationSet);
}

}  // namespace velkpanel
