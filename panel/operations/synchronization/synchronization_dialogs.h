// Registers the synchronization group's operation dialogs.
#pragma once

#include "operation_registry.h"

namespace velkpanel {

void addSynchronizationDialogs(OperationRegistry &registry);

}  // namespace velkpanel
