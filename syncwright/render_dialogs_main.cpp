// syncwright-render-dialogs DIR: PNG pictures of the window as it opens
// without a settings file, and of the chart of the recent readings over an
// hour of made-up ones, drawn offscreen. Nothing is started and the clock is
// never touched; the same picture comes every time, in any time zone.
#include <QTemporaryDir>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <random>

#include "clock_privilege.h"
#include "dialogkit/render.h"
#include "hostclock/host_clock.h"
#include "notification_area.h"
#include "pause_clock.h"
#include "reading_chart_dialog.h"
#include "reading_history.h"
#include "syncwright_window.h"

namespace {

using namespace std::chrono;

// An hour of readings every 10 s up to 2024-03-01 12:00:00 UTC: an offset
// that wanders round +300 us with a few microseconds of noise, a delay near
// 20 us with the odd slow read, the board not answering for two minutes
// and then unsynchronized for one, and locked again since.
void fillMadeUpReadings(syncwright::ReadingHistory &history) {
    const syncwright::Instant end{sys_days(year(2024) / March / 1) + hours(12)};
    std::minstd_rand noise(20240301);  // the same numbers on every library
    const auto jitter = [&noise](int range) { return static_cast<int>(noise() % (2 * range + 1)) - range; };
    for (int i = 0; i <= 360; ++i) {
        const seconds before(10 * (360 - i));
        syncwright::HistoryPoint p;
        p.hostTime = end - before + microseconds(jitter(400));
        if (before > minutes(35) && before <= minutes(37)) {
            p.state = syncwright::BoardState::Failed;
        } else if (before > minutes(34) && before <= minutes(35)) {
            p.state = syncwright::BoardState::Unlocked;
        } else {
            const double wander = 300 + 40 * std::sin(i / 23.0) + 15 * std::sin(i / 5.0);
            p.offset = nanoseconds(static_cast<long long>(wander * 1000) + jitter(3000));
            p.delay = microseconds(i % 37 == 11 ? 55 + jitter(10) : 19) + nanoseconds(jitter(2500));
        }
        history.add(p);
    }
}

}  // namespace

int main(int argc, char **argv) {
    // The chart's clock times, as every picture shows them.
    setenv("TZ", "UTC", 1);
    tzset();

    syncwright::SystemHostClock hostClock([](const timespec &) { return EPERM; });
    syncwright::ProcessClockPrivilege privilege;
    syncwright::SteadyPauseClock pauseClock;
    std::unique_ptr<syncwright::SystemNotificationArea> notificationArea;
    std::unique_ptr<QTemporaryDir> noSettings;
    syncwright::ReadingHistory readings;
    fillMadeUpReadings(readings);
    return dialogkit::renderDialogsMain(argc, argv, [&](dialogkit::DialogGallery &gallery) {
        notificationArea = std::make_unique<syncwright::SystemNotificationArea>();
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
        gallery.add(QStringLiteral("103-readings"), [&]() -> std::unique_ptr<dialogkit::Dialog> {
            return std::make_unique<syncwright::ReadingChartDialog>(readings);
        });
    });
}
