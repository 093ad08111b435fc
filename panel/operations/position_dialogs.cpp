/*
 * Adds no position dialogs: the registry is accepted and left unchanged.
 */
#include "position_dialogs.h"

#include "panel_ids.h"

namespace velkpanel {

void addPositionDialogs(OperationRegistry& registry) { (void)registry; }

}  // namespace velkpanel
