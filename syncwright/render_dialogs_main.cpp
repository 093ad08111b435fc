// syncwright-render-dialogs DIR: a PNG picture of the window as it opens
// without a settings file, drawn offscreen. Nothing is started and the
// clock is never touched.
#include <QTemporaryDir>
#include <cerrno>
#include <memory>

#include "clock_privilege.h"
#include "dialogkit/render.h"
#include "hostclock/host_clock.h"
#include "notification_area.h"
#include "pause_clock.h"
#include "syncwright_window.h"

int main(int argc, char **argv) {
    // This setter refuses every time with EPERM, so even a window that tried to set the clock
    // could not change it.
    syncwright::SystemHostClock hostClock([](const timespec &) { return EPERM; });
    syncwright::ProcessClockPrivilege privilege;
    syncwright::SteadyPauseClock pauseClock;
    // Both are filled inside the callback but held out here, because the dialog factory uses them
    // by reference and may run after the callback has returned.
    std::unique_ptr<syncwright::SystemNotificationArea> notificationArea;
    std::unique_ptr<QTemporaryDir> noSettings;
    return dialogkit::renderDialogsMain(argc, argv, [&](dialogkit::DialogGallery &gallery) {
        notificationArea = std::make_unique<syncwright::SystemNotificationArea>();
        // A new temporary directory holds no daemon.ini, so the window shows its defaults whatever
        // the current directory contains. The directory is removed when main ends.
        noSettings = std::make_unique<QTemporaryDir>();
        gallery.add(QStringLiteral("102-syncwright"), [&]() -> std::unique_ptr<dialogkit::Dialog> {
            return std::make_unique<syncwright::CSyncwrightDlg>(syncwright::WindowServices{
                .hostClock = hostClock,
                .privilege = privilege,
                .pauseClock = pauseClock,
                .notificationArea = *notificationArea,
                .settingsPath = noSettings->filePath(QStringLiteral("daemon.ini")).toStdString(),
            });
        });
    });
}
