// CSyncwrightApp: the program's start-up. It makes the window, runs it until
// it ends and lets it go (which stops the worker and closes the board);
// then there is nothing more to run.
#pragma once

#include "syncwright_window.h"

namespace dialogkit {
class Messages;
}

namespace syncwright {

class CSyncwrightApp {
public:
    // messages: where the window's message boxes go (nullptr: real boxes).
    explicit CSyncwrightApp(WindowServices services, dialogkit::Messages *messages = nullptr);

    // Returns false: the program ends when the window has ended.
    bool initInstance();

private:
    WindowServices services_;
    dialogkit::Messages *messages_;
};

// Shows `window` and runs events until it has ended. Unlike QDialog::exec,
// the window may hide in the tray and come back while it runs.
void runUntilEnded(dialogkit::Dialog &window);

}  // namespace syncwright
