#include "syncwright_app.h"

#include <QApplication>
#include <QEventLoop>

namespace syncwright {

CSyncwrightApp::CSyncwrightApp(WindowServices services, dialogkit::Messages *messages)
    : services_(std::move(services)), messages_(messages) {}

bool CSyncwrightApp::initInstance() {
    // While the window is in the tray a message box may be the only window
    // on screen: closing it must not end the program.
    QApplication::setQuitOnLastWindowClosed(false);
    CSyncwrightDlg window(services_);
    window.setMessages(messages_);
    runUntilEnded(window);
    return false;
}

void runUntilEnded(dialogkit::Dialog &window) {
    QEventLoop loop;
    bool ended = false;
    QObject::connect(&window, &QDialog::finished, &loop, [&] {
        ended = true;
        loop.quit();
    });
    window.show();  // initialises it; an initialisation may end it at once
    if (!ended) loop.exec();
}

}  // namespace syncwright
