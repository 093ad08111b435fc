// CVelkpanelApp: the program's start-up. It makes the main window, runs it
// modally and, however the window ended, releases the board; then there is
// nothing more to run.
#pragma once

#include "operation_registry.h"

namespace dialogkit {
class Messages;
}

namespace velkpanel {

class CVelkpanelApp {
public:
    // messages: where the program's message boxes go (nullptr: real boxes).
    explicit CVelkpanelApp(dialogkit::Messages* messages = nullptr,
                           const OperationRegistry& operations = programOperations());

    // Returns false: the program ends when the main window has ended.
    bool initInstance();

private:
    dialogkit::Messages* messages_;
    const OperationRegistry& operations_;
};

}  // namespace velkpanel
