// Registers the time group's operation dialogs.
#pragma once

#include "operation_registry.h"

namespace velkpanel {

void addTimeDialogs(OperationRegistry &registry);

}  // namespace velkpanel
