/*
 * Runs the main window modally, then releases its board; the messages are set before exec() so
 * that boxes raised while it runs go there.
 */
#include "velkpanel_app.h"

#include "main_window.h"

namespace velkpanel {

CVelkpanelApp::CVelkpanelApp(dialogkit::Messages* messages, const OperationRegistry& operations)
    : messages_(messages), operations_(operations) {}

bool CVelkpanelApp::initInstance() {
    CVelkpanelDlg window(operations_);
    window.setMessages(messages_);
    window.exec();  // the result is not looked at
    window.releaseBoard();
    return false;
}

}  // namespace velkpanel
