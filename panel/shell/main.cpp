// velkpanel: the control utility for the VELK timing board.
#include <QApplication>

#include "panel_artwork.h"
#include "dialogkit/command_line.h"
#include "dialogkit/dialog_units.h"
#include "panel_ids.h"
#include "startup_probe.h"
#include "velkpanel_app.h"

int main(int argc, char **argv) {
    velkpanel::markStartup("main");
    const auto application = dialogkit::startApplication(
        argc, argv,
        {QString::fromUtf8(velkpanel::kProgramName), QStringLiteral(VELKPANEL_VERSION),
         QStringLiteral("Control utility for the VELK timing board. At start it asks for the board's device name\n"
                        "(or DEMO for demonstration mode without a board). Devices are looked up in /dev, or in\n"
                        "$VELK_DEVICE_DIR when that is set (where velk-emulator serves emulated boards).")},
        velkpanel::markStartup);
    velkpanel::markStartup("application");
    dialogkit::makeDialogFontTheDefault();
    QGuiApplication::setDesktopFileName(QStringLiteral("velkpanel"));
    QApplication::setWindowIcon(velkpanel::programIcon());

    const auto probe = velkpanel::installStartupProbe();
    // The main window runs modally inside initInstance(); when it has ended
    // there is nothing more to run, so no event loop follows.
    velkpanel::CVelkpanelApp app;
    app.initInstance();
    return 0;
}
