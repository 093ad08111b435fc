/*
 * Watches the application's events to answer the board selection without a user and to report and
 * end the main window at its first paint. installStartupProbe() reads the environment once and
 * hands the filter to the caller, who must keep it for the hooks to work. Both actions are posted
 * through zero timers, so the event being filtered is delivered first.
 */
#include "startup_probe.h"

#include <QCoreApplication>
#include <QEvent>
#include <QFile>
#include <QTimer>
#include <QWidget>
#include <chrono>
#include <cstdio>

#include "main_window.h"
#include "panel_ids.h"
#include "select_board_dialog.h"

namespace velkpanel {
namespace {

long peakResidentKb() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) return -1;
    for (QByteArray line = status.readLine(); !line.isEmpty(); line = status.readLine()) {
        // A line's text after the six-character key is trimmed and cut at blanks; its first word
        // is the figure.
        if (line.startsWith("VmHWM:")) return line.mid(6).trimmed().split(' ').value(0).toLong();
    }
    return -1;
}

}  // namespace

QString shownLine(const char* program) {
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    const long long micros = std::chrono::duration_cast<std::chrono::microseconds>(now).count();
    return QStringLiteral("%1-shown epoch_us=%2 vmhwm_kb=%3").arg(QLatin1String(program)).arg(micros).arg(peakResidentKb());
}

StartupProbe::StartupProbe(std::optional<QString> device, bool exitWhenShown)
    : device_(std::move(device)), exitWhenShown_(exitWhenShown) {}

bool StartupProbe::eventFilter(QObject* watched, QEvent* event) {
    // While a device is still waiting to be used, show events end in this branch; paint events go
    // on to the next one.
    if (device_ && !deviceAnswered_ && event->type() == QEvent::Show) {
        if (auto* selection = dynamic_cast<CVelkSelectBoard*>(watched)) {
            deviceAnswered_ = true;
            // The lambda holds its own copy of the device, and selection as context cancels the
            // call if the dialog is destroyed first.
            QTimer::singleShot(0, selection, [selection, device = *device_] {
                selection->setControlText(kSelectNameEdit, device);
                selection->sendCommand(kSelectOkButton);
            });
        }
    } else if (exitWhenShown_ && !shown_ && event->type() == QEvent::Paint) {
        // Child widgets paint too, so the test is made on the window they belong to.
        auto* widget = qobject_cast<QWidget*>(watched);
        if (auto* window = widget != nullptr ? dynamic_cast<CVelkpanelDlg*>(widget->window()) : nullptr) {
            shown_ = true;
            std::printf("%s\n", qPrintable(shownLine("velkpanel")));
            // Flushed at once, so that a reader on a pipe gets the line before the window ends.
            std::fflush(stdout);
            QTimer::singleShot(0, window, [window] { window->sendCommand(dialogkit::kIdCancel); });
        }
    }
    return QObject::eventFilter(watched, event);
}

std::unique_ptr<StartupProbe> installStartupProbe() {
    const bool exitWhenShown = qEnvironmentVariableIntValue("VELKPANEL_EXIT_WHEN_SHOWN") == 1;
    std::optional<QString> device;
    if (qEnvironmentVariableIsSet("VELKPANEL_DEVICE")) device = qEnvironmentVariable("VELKPANEL_DEVICE");
    if (!device && !exitWhenShown) return nullptr;
    auto probe = std::make_unique<StartupProbe>(device, exitWhenShown);
    QCoreApplication::instance()->installEventFilter(probe.get());
    return probe;
}

}  // namespace velkpanel
