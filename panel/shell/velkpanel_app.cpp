/*
 * Runs the whole program inside initInstance(): a session on the given or the default clock, then
 * the main window, then the release of its board.
 */
#include "velkpanel_app.h"

#include <memory>

#include "main_window.h"
#include "session.h"
#include "startup_probe.h"

namespace velkpanel {

CVelkpanelApp::CVelkpanelApp(dialogkit::Messages *messages, const OperationRegistry &operations,
                             hostclock::HostClock *clock)
    : messages_(messages), operations_(operations), clock_(clock) {}

bool CVelkpanelApp::initInstance() {
    // Declared before the window, so it is destroyed after it.
    const auto session = clock_ != nullptr ? std::make_unique<Session>(*clock_) : std::make_unique<Session>();
    session->setMessages(messages_);
    CVelkpanelDlg window(*session, operations_);
    markStartup("window-built");
    window.exec();  // the result is not looked at
    window.releaseBoard();
    return false;
}

}  // namespace velkpanel
