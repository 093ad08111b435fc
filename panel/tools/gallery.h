// The dialogs of velkpanel for the render-dialogs tool: each in the state it
// opens in, in demonstration mode, so no board is needed and no library call
// is made.
#pragma once

#include "dialogkit/render.h"
#include "program_operations.h"
#include "session.h"

namespace velkpanel {

// session holds the demonstration board and must outlive the gallery's dialogs.
void fillGallery(dialogkit::DialogGallery &gallery, Session &session,
                 const OperationRegistry &operations = programOperations());

}  // namespace velkpanel
