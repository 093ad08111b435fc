// The program's operation dialogs: every group's dialogs, registered for
// their commands of menu 129.
#pragma once

#include "operation_registry.h"

namespace velkpanel {

const OperationRegistry &programOperations();

}  // namespace velkpanel
