// CSyncwrightDlg: Syncwright's one window. It holds the three settings, reads
// them from "daemon.ini" when it opens (and starts at once when the file
// says so), runs and stops the worker through a ClockSyncController, hides
// in the desktop's notification area while the daemon runs and writes the
// settings back on Exit.
#pragma once

#include <QIcon>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "clock_sync_controller.h"
#include "dialogkit/dialog.h"
#include "feed_choice.h"
#include "notification_area.h"
#include "reading_chart_dialog.h"
#include "settings_file.h"

class QMenu;

namespace syncwright {

// Loads icon 128 into the icon given; returns 0, or an error code when it
// cannot be had.
using IconLoader = std::function<int(QIcon &icon)>;
int loadProgramIcon(QIcon &icon);

// What the window works with besides its controls.
struct WindowServices {
    HostClock &hostClock;
    ClockPrivilege &privilege;
    PauseClock &pauseClock;
    NotificationArea &notificationArea;
    // The settings file; relative paths are taken from the current directory.
    std::string settingsPath = kSettingsFileName;
    SettingsFileOps settingsFileOps = SettingsFileOps::system();
    IconLoader loadIcon = loadProgramIcon;
    // When set, the worker also rewrites this metrics file after each reading
    // (node_exporter's textfile collector reads it).
    std::string metricsFile = {};
};

// Dialog 102 as data.
const dialogkit::DialogTemplate &syncwrightTemplate();

class CSyncwrightDlg final : public dialogkit::Dialog {
    Q_OBJECT

public:
    explicit CSyncwrightDlg(WindowServices services, QWidget *parent = nullptr);
    // The worker is stopped and joined, the clock privilege cleared, the
    // board closed and the tray icon taken away.
    ~CSyncwrightDlg() override;

    bool isRunning() const { return shared_.running.load() != 0; }
    const DaemonShared &shared() const { return shared_; }
    bool hasWorker() const { return controller_.hasWorker(); }

    // The menu of the window (a right-click on it) and of its tray icon:
    // "Reading History..." (Ctrl+H, in the window too) opens the chart of
    // the recent readings.
    QMenu *readingsMenu() const { return readingsMenu_; }
    // Null until first opened; kept, hidden or not, until the window goes.
    ReadingChartDialog *readingsChart() const { return readingsChart_.get(); }
    void showReadings();

protected:
    bool onInitDialog() override;
    void onCommand(int id) override;
    // Enter starts the daemon, whichever control has the focus.
    bool onReturnKey() override;
    // The close box: to the tray while running, else the window ends.
    void onSystemClose() override;
    void changeEvent(QEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;

private:
    enum class StartOutcome {
        Ignored,  // already running
        Refused,  // a field did not read: its message shown, focus on it
        Failed,   // the board or the worker could not be had: reported
        Started,
    };

    StartOutcome onStart();
    void onStop();
    void onExit();

    void showRunning(bool running);
    void postHideToTray();
    void hideToTray();
    void hideMinimizedToTray();
    void restoreFromTray();
    void showWorkerMessage();

    WindowServices services_;

    std::string m_deviceName;
    int m_enableOnStartup = 0;
    uint32_t m_interval = 0;
    QIcon m_hIcon;
    QIcon m_hTrayIcon;
    bool hidingToTray_ = false;

    DaemonShared shared_;
    MessageHandOff workerMessages_;
    // Stepping the clock, and the metrics file when one is named.
    RunFeeds feeds_;
    ClockSyncController controller_;  // gone before what its worker uses
    QMenu *readingsMenu_ = nullptr;
    std::unique_ptr<ReadingChartDialog> readingsChart_;  // gone before the history it reads
};

}  // namespace syncwright
