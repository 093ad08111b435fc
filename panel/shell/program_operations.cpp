// The operation dialogs of menu 129. A command appears in the menu once its
// dialog is registered: each group's add*Dialogs() adds one line per dialog,
//     registry.add<CVelkGetTime>(kCmdTimeRetrieve);
#include "program_operations.h"

#include "event_dialogs.h"
#include "position_dialogs.h"
#include "synchronization_dialogs.h"
#include "time_dialogs.h"

namespace velkpanel {
namespace {

OperationRegistry makeProgramOperations() {
    OperationRegistry registry;
    addTimeDialogs(registry);
    addEventDialogs(registry);
    addPositionDialogs(registry);
    addSynchronizationDialogs(registry);
    return registry;
}

}  // namespace

const OperationRegistry &programOperations() {
    static const OperationRegistry registry = makeProgramOperations();
    return registry;
}

}  // namespace velkpanel
