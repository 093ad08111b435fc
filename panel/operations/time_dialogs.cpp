/*
 * Adds no time dialogs: the registry is accepted and left unchanged.
 */
#include "time_dialogs.h"

#include "panel_ids.h"

namespace velkpanel {

void addTimeDialogs(OperationRegistry& registry) { (void)registry; }

}  // namespace velkpanel
