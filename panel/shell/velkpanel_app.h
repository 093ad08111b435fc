// CVelkpanelApp: the program's start-up. It makes the run's session and the
// main window, runs the window modally and, however it ended, releases the
// board; then there is nothing more to run.
#pragma once

#include "program_operations.h"

namespace dialogkit {
class Messages;
}
namespace hostclock {
class HostClock;
}

namespace velkpanel {

class CVelkpanelApp {
public:
    // messages: where the program's message boxes go (nullptr: real boxes);
    // clock: the host clock of the run (nullptr: the real one).
    explicit CVelkpanelApp(dialogkit::Messages *messages = nullptr,
                           const OperationRegistry &operations = programOperations(),
                           hostclock::HostClock *clock = nullptr);

    // Returns false: the program ends when the main window has ended.
    bool initInstance();

private:
    dialogkit::Messages *messages_;
    const OperationRegistry &operations_;
    hostclock::HostClock *clock_;
};

}  // namespace velkpanel
