// The dialogs of velkpanel for the render-dialogs tool: each in the state it
// opens in, in demonstration mode, so no board is needed and no library call
// is made.
#pragma once

#include "dialogkit/render.h"
#include "operation_registry.h"
#include "velk_api.h"

namespace velkpanel {

// demoBoard must outlive the gallery's dialogs.
void fillGallery(dialogkit::DialogGallery& gallery, VelkBoard& demoBoard,
                 const OperationRegistry& operations = programOperations());

}  // namespace velkpanel
