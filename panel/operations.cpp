// The operation dialogs of menu 129. A command appears in the menu once its
// dialog is registered here: include the dialog's header and add one line,
//     registry.add<CVelkGetTime>(kCmdTimeRetrieve);
#include "operation_registry.h"
#include "resource_ids.h"

namespace velkpanel {
namespace {

OperationRegistry makeProgramOperations() {
    OperationRegistry registry;
    return registry;
}

}  // namespace

const OperationRegistry& programOperations() {
    static const OperationRegistry registry = makeProgramOperations();
    return registry;
}

}  // namespace velkpanel
