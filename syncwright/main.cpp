// syncwright: the window that sets the host clock from a VELK timing board;
// with --headless, --print-config or --ptp4l-release, the service's commands,
// run before any Qt object is made.
#include <QApplication>
#include <cstdio>
#include <cstring>

#include "clock_privilege.h"
#include "dialogkit/command_line.h"
#include "dry_run.h"
#include "headless.h"
#include "journal_log.h"
#include "metrics_path.h"
#include "hostclock/host_clock.h"
#include "notification_area.h"
#include "pause_clock.h"
#include "print_config.h"
#include "ptp4l_release.h"
#include "syncwright_app.h"
#include "syncwright_artwork.h"
#include "syncwright_ids.h"

// Only the first argument selects a service command, so '--headless' in second place does not
// reach headlessMain. On the window path the order of the locals matters: the application object
// comes first, then the services, then the app that uses them. They are destroyed in reverse, so
// the app goes before its services and the application object goes last.
int main(int argc, char **argv) {
    // Without a window no Qt object is made at all, so no display is needed.
    if (argc > 1 && std::strcmp(argv[1], "--headless") == 0) return syncwright::headlessMain(argc, argv);
    if (argc > 1 && std::strcmp(argv[1], "--print-config") == 0) return syncwright::printConfigMain(argc, argv);
    if (argc > 1 && std::strcmp(argv[1], "--ptp4l-release") == 0) return syncwright::ptp4lReleaseMain(argc, argv);

    const auto application = dialogkit::startApplication(
        argc, argv,
        {QString::fromUtf8(syncwright::kProgramName), QStringLiteral(SYNCWRIGHT_VERSION),
         QStringLiteral("Host clock synchronizer for the VELK timing board. Every interval it reads the board's\n"
                        "time and date, when the board is synchronized, and sets the computer's clock from them.\n"
                        "Settings are kept in daemon.ini in the current directory. Devices are looked up in /dev,\n"
                        "or in $VELK_DEVICE_DIR when that is set (where velk-emulator serves emulated boards).\n"
                        "With SYNCWRIGHT_DRY_RUN=1 the clock is never set: each setting is printed instead.\n"
                        "With SYNCWRIGHT_METRICS_FILE=PATH each reading also rewrites PATH with metrics for\n"
                        "node_exporter's textfile collector, as 'syncwright --headless --metrics-file' does.\n"
                        "'syncwright --headless --help' tells how to run it without a window, stepping the clock\n"
                        "or feeding chronyd or ntpd; 'syncwright --print-config chrony|ntpd' writes their lines.")});
    QGuiApplication::setDesktopFileName(QStringLiteral("syncwright"));
    QApplication::setWindowIcon(syncwright::programIcon());

    // SYNCWRIGHT_DRY_RUN=1: the clock setting that would be made goes to
    // standard error, and the clock is left alone.
    syncwright::StreamLog log;
    // The dry run is settled once, in the setter that hostClock is built with; the window is
    // handed the same hostClock either way.
    syncwright::SystemHostClock hostClock(syncwright::clockSetter(syncwright::dryRunRequested(), log));
    syncwright::ProcessClockPrivilege privilege;
    syncwright::SteadyPauseClock pauseClock;
    syncwright::SystemNotificationArea notificationArea;
    syncwright::WindowServices services{hostClock, privilege, pauseClock, notificationArea};
    // An unset variable reads as an empty string, just like one set to nothing, and both skip the
    // path check below.
    services.metricsFile = qEnvironmentVariable("SYNCWRIGHT_METRICS_FILE").toStdString();
    if (!services.metricsFile.empty()) {
        // A path with a problem ends the run with status 1 before the app exists, rather than
        // opening a window without the metrics that were asked for.
        if (const std::string problem = syncwright::metricsPathProblem(services.metricsFile); !problem.empty()) {
            std::fprintf(stderr, "syncwright: SYNCWRIGHT_METRICS_FILE=%s: refused: %s\n", services.metricsFile.c_str(),
                         problem.c_str());
            return 1;
        }
    }
    // services is moved from here, so its metricsFile must not be relied on afterwards.
    syncwright::CSyncwrightApp app(std::move(services));
    // The event loop runs only when initInstance() returns true; a false return skips it and exits
    // with status 0.
    return app.initInstance() ? application->exec() : 0;
}
