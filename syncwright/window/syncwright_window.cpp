#include "syncwright_window.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QEvent>
#include <QMenu>
#include <QMetaObject>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "syncwright_artwork.h"
#include "syncwright_ids.h"

namespace syncwright {

using dialogkit::ControlKind;
using dialogkit::kEditField;
using dialogkit::kNoControlId;
using dialogkit::kTabStop;
using dialogkit::MessageKind;

namespace {

// A side output of the window: its trouble goes to standard error, never
// into a message box.
void reportMetricsFile(std::string_view text) {
    std::fprintf(stderr, "syncwright: %.*s\n", static_cast<int>(text.size()), text.data());
}

}  // namespace

int loadProgramIcon(QIcon &icon) {
    icon = programIcon();
    return icon.isNull() ? ENOENT : 0;
}

const dialogkit::DialogTemplate &syncwrightTemplate() {
    // clang-format off
    static const dialogkit::DialogTemplate dialog{kWindowDialogId, text::kCaption, {210, 166}, {
        // id                   kind                      caption                   x    y    w    h  flags
        {kNoControlId,          ControlKind::GroupBox,    "Set Host Time Interval",  7,   7, 196, 130},
        {kStartButton,          ControlKind::PushButton,  "Start",                  50, 145,  50,  14, kTabStop},
        {kExitButton,           ControlKind::PushButton,  "Exit",                  115, 145,  50,  14, kTabStop},
        {kStopButton,           ControlKind::PushButton,  "Stop",                   50, 145,  50,  14, kTabStop},
        {kDeviceNameEdit,       ControlKind::Edit,        "",                       75,  30, 116,  14, kEditField},
        {kNoControlId,          ControlKind::Label,       "Device Name:",           20,  32,  46,   8},
        {kIntervalEdit,         ControlKind::Edit,        "",                       75,  61,  54,  14, kEditField},
        {kNoControlId,          ControlKind::Label,       "Update Interval:",       14,  64,  52,   8},
        {kNoControlId,          ControlKind::Label,       "Seconds",               140,  64,  29,   8},
        {kEnableOnStartupCheck, ControlKind::CheckBox,    "Enable On Startup",      67, 104,  74,  10, kTabStop},
    }, dialogkit::kMinimizeBox};
    // clang-format on
    return dialog;
}

CSyncwrightDlg::CSyncwrightDlg(WindowServices services, QWidget *parent)
    : Dialog(syncwrightTemplate(), parent),
      services_(std::move(services)),
      // Called on the worker's thread: the box is shown by this one.
      workerMessages_(
          [this] { QMetaObject::invokeMethod(this, &CSyncwrightDlg::showWorkerMessage, Qt::QueuedConnection); }),
      feeds_(windowFeedChoice(services_.metricsFile), FeedServices{shared_, services_.hostClock, services_.privilege,
                                                                   workerMessages_, silentLog(), reportMetricsFile}),
      controller_(shared_,
                  WorkerServices{services_.hostClock, services_.privilege, workerMessages_, services_.pauseClock},
                  feeds_.sink(), feeds_.plan()) {
    exchange()
        .text(kDeviceNameEdit, m_deviceName)
        .checkBox(kEnableOnStartupCheck, m_enableOnStartup)
        .count(kIntervalEdit, m_interval, dialogkit::IntegerRange{kMinInterval, kMaxInterval});
    services_.loadIcon(m_hIcon);  // without it the window has no icon of its own
    connect(&services_.notificationArea, &NotificationArea::iconActivated, this, &CSyncwrightDlg::restoreFromTray);

    readingsMenu_ = new QMenu(this);
    readingsMenu_->setObjectName(QStringLiteral("readingsMenu"));
    QAction *readings = readingsMenu_->addAction(QString::fromUtf8(text::kReadingHistoryItem));
    readings->setObjectName(QStringLiteral("readingHistory"));
    // As a browser opens its history; the window's own action, so that the
    // key works whichever of its controls has the focus.
    readings->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_H));
    addAction(readings);
    connect(readings, &QAction::triggered, this, &CSyncwrightDlg::showReadings);
    services_.notificationArea.setMenu(readingsMenu_);
}

CSyncwrightDlg::~CSyncwrightDlg() {
    controller_.shutdown();
    services_.notificationArea.setMenu(nullptr);
    services_.notificationArea.remove();
}

// ---- initialisation ----------------------------------------------------------

bool CSyncwrightDlg::onInitDialog() {
    Dialog::onInitDialog();
    setWindowIcon(m_hIcon);
    showRunning(false);
    shared_.useLocalTime = 0;

    const LoadedSettings loaded = loadSettings(services_.settingsPath);
    if (loaded.refusal != 0) {
        // Told as a refused save is: the user learns where the defaults came from.
        report(QString::fromUtf8(text::kSettingsNotRead)
                   .arg(QString::fromStdString(services_.settingsPath), QString::fromStdString(loaded.problem)));
    }
    m_deviceName = loaded.settings.deviceName;
    m_interval = loaded.settings.interval;
    m_enableOnStartup = loaded.settings.enableOnStartup;
    shared_.useLocalTime = loaded.settings.useLocalTime ? 1 : 0;
    showFields();

    // A refused start has put the focus into the field it refused.
    return loaded.startAtLaunch && onStart() == StartOutcome::Refused;
}

// ---- commands ----------------------------------------------------------------

void CSyncwrightDlg::onCommand(int id) {
    switch (id) {
    case kStartButton: onStart(); break;
    case kStopButton: onStop(); break;
    case kExitButton: onExit(); break;
    case dialogkit::kIdCancel:
        // Escape: while stopped the window ends without writing the settings,
        // as the close box ends it; while running it goes to the tray.
        if (isRunning())
            postHideToTray();
        else
            Dialog::onCommand(id);
        break;
    default: Dialog::onCommand(id); break;
    }
}

bool CSyncwrightDlg::onReturnKey() {
    onStart();
    return true;
}

void CSyncwrightDlg::onSystemClose() {
    if (isRunning())
        postHideToTray();
    else
        Dialog::onSystemClose();
}

CSyncwrightDlg::StartOutcome CSyncwrightDlg::onStart() {
    if (isRunning()) return StartOutcome::Ignored;
    if (!readFields()) return StartOutcome::Refused;
    showFields();  // as the members read: 0300 shows as 300

    // The shared state holds 31 characters of a name: a longer one is
    // refused, never cut into another name.
    if (!fitsDeviceName(m_deviceName)) {
        const bool tooLong = m_deviceName.size() >= DaemonShared::kDeviceNameSize;
        messages().show(this, MessageKind::Exclamation, QString::fromUtf8(text::kDeviceOpenErrorCaption),
                        QString::fromUtf8(tooLong ? text::kDeviceNameTooLong : text::kDeviceNameHasNul));
        focusControl(kDeviceNameEdit);
        return StartOutcome::Refused;
    }

    // Retires the previous worker and closes its board, opens the board and
    // starts the one worker.
    switch (controller_.start(m_deviceName, m_interval)) {
    case StartResult::Started: break;
    case StartResult::DeviceOpenFailed:
        messages().show(this, MessageKind::Exclamation, QString::fromUtf8(text::kDeviceOpenErrorCaption),
                        QString::fromUtf8(text::kDeviceOpenError));
        return StartOutcome::Failed;
    case StartResult::ThreadFailed:
        // The window never took on its running look: it stays as it is,
        // stopped and in sight.
        report(QString::fromUtf8(text::kStartingDaemonError));
        return StartOutcome::Failed;
    case StartResult::AlreadyRunning:
    case StartResult::BadInterval:
    case StartResult::BadDeviceName: return StartOutcome::Failed;  // all ruled out above
    }

    setReadOnly(kDeviceNameEdit, true);
    setReadOnly(kIntervalEdit, true);
    showRunning(true);

    QIcon trayIcon;
    if (const int error = services_.loadIcon(trayIcon); error != 0) {
        report(QString::fromUtf8(text::kLoadingIconError).arg(error));
        trayIcon = QIcon();
    }
    m_hTrayIcon = trayIcon;
    if (!m_hTrayIcon.isNull()) services_.notificationArea.add(m_hTrayIcon, QString::fromUtf8(text::kTrayTip));

    postHideToTray();
    return StartOutcome::Started;
}

void CSyncwrightDlg::onStop() {
    if (shared_.running.load() != 1) return;
    messages().show(this, MessageKind::Exclamation, QString::fromUtf8(text::kShuttingDownCaption),
                    QString::fromUtf8(text::kShuttingDownWarning));
    showRunning(false);
    controller_.stop();  // running 0; the worker is woken and joined
    setReadOnly(kDeviceNameEdit, false);
    setReadOnly(kIntervalEdit, false);
}

void CSyncwrightDlg::onExit() {
    if (isRunning()) {
        report(QString::fromUtf8(text::kStopBeforeExit));
        return;
    }
    // A field that does not read is reported; what was taken is written.
    readFields();
    const Settings settings{m_deviceName, m_interval, m_enableOnStartup, shared_.useLocalTime != 0};
    if (const ReplaceOutcome saved = saveSettings(services_.settingsPath, settings, services_.settingsFileOps);
        saved.error != 0) {
        // The old file is as it was. Exit goes on, but not silently: the
        // user learns that these settings will not be there next time.
        report(QString::fromUtf8(text::kSettingsNotSaved)
                   .arg(QString::fromStdString(services_.settingsPath), QString::fromStdString(saved.reason)));
    }
    onOk();  // the fields are taken again, and the window ends only if they read
}

// ---- appearance and the tray -------------------------------------------------

void CSyncwrightDlg::showRunning(bool running) {
    showControl(kStartButton, !running);
    showControl(kStopButton, running);
}

void CSyncwrightDlg::changeEvent(QEvent *event) {
    Dialog::changeEvent(event);
    // The minimize box while running sends the window to the tray.
    if (event->type() == QEvent::WindowStateChange && isMinimized() && isRunning() && !hidingToTray_)
        QMetaObject::invokeMethod(this, &CSyncwrightDlg::hideMinimizedToTray, Qt::QueuedConnection);
}

void CSyncwrightDlg::hideMinimizedToTray() {
    // The desktop may report a minimize late, after the window has been
    // restored since: only a window that is still minimized goes.
    if (isMinimized()) hideToTray();
}

void CSyncwrightDlg::postHideToTray() {
    QMetaObject::invokeMethod(this, &CSyncwrightDlg::hideToTray, Qt::QueuedConnection);
}

void CSyncwrightDlg::hideToTray() {
    // A request that comes after Stop (the desktop reports a minimize late)
    // is stale: only a running daemon goes to the tray.
    if (!isVisible() || !isRunning()) return;
    if (services_.notificationArea.isAvailable() && services_.notificationArea.hasIcon()) {
        // Straight out of sight and off the task bar, without minimizing it
        // on the way: the window system would keep the window marked to be
        // mapped minimized, and the window manager would minimize it again
        // as soon as the icon brought it back (and so send it to the tray).
        // Past Dialog::setVisible: going to the tray does not end this run
        // of the dialog, so coming back does not initialise it again.
        QDialog::setVisible(false);
    } else {
        // Without an icon in a notification area nothing could bring a
        // hidden window back: it stays minimized on the task bar instead.
        hidingToTray_ = true;
        showMinimized();
        hidingToTray_ = false;
    }
}

void CSyncwrightDlg::restoreFromTray() {
    // Whatever the desktop made of the window meanwhile (hidden in the tray,
    // minimized on the task bar, a state dropped or left by the window
    // manager), it comes back shown, in its normal state, on top and active.
    showNormal();
    raise();
    activateWindow();
}

// ---- the chart of the recent readings ----------------------------------------

void CSyncwrightDlg::contextMenuEvent(QContextMenuEvent *event) { readingsMenu_->exec(event->globalPos()); }

void CSyncwrightDlg::showReadings() {
    if (feeds_.history() == nullptr) return;
    // A window of its own, not of this one: it stays when this one goes to
    // the tray.
    if (!readingsChart_) readingsChart_ = std::make_unique<ReadingChartDialog>(*feeds_.history());
    readingsChart_->showNormal();
    readingsChart_->raise();
    readingsChart_->activateWindow();
}

void CSyncwrightDlg::showWorkerMessage() {
    const auto pending = workerMessages_.pending();
    if (!pending) return;
    report(QString::fromStdString(pending->text));
    workerMessages_.dismiss(pending->serial);
}

}  // namespace syncwright
