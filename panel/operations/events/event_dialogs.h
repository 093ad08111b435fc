// Registers the event group's operation dialogs.
#pragma once

#include "operation_registry.h"

namespace velkpanel {

void addEventDialogs(OperationRegistry &registry);

}  // namespace velkpanel
