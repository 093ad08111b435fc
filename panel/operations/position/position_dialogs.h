// Registers the position group's operation dialogs.
#pragma once

#include "operation_registry.h"

namespace velkpanel {

void addPositionDialogs(OperationRegistry &registry);

}  // namespace velkpanel
