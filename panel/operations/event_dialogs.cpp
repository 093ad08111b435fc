/*
 * Leaves the registry it is given unchanged and registers no dialog.
 */
#include "event_dialogs.h"

#include "panel_ids.h"

namespace velkpanel {

void addEventDialogs(OperationRegistry& registry) { (void)registry; }

}  // namespace velkpanel
