/*
 * Keeps a table of start-up milestones and, when the environment asks for it, filters the
 * application's events to answer the board selection and to print the table at the main window's
 * first paint. markStartup() needs neither the probe nor an application, so marks can precede
 * both. installStartupProbe() needs the application object to exist already.
 */
#include "startup_probe.h"

#include <QCoreApplication>
#include <QEvent>
#include <QTimer>
#include <QWidget>
#include <array>
#include <cstdio>

#include "main_window.h"
#include "panel_ids.h"
#include "select_board_dialog.h"
#include "startup_figures.h"

namespace velkpanel {
namespace {

using startup::cpuMicros;
using startup::epochMicros;
using startup::peakResidentKb;

// A milestone: its name (a string literal), when it was passed (µs since
// 1970) and the process's CPU time then (µs, every thread).
struct Milestone {
    // Only the pointer is stored and printShown() reads it much later, so the text must live that
    // long.
    const char *phase;
    long long epochUs;
    long long cpuUs;
};
std::array<Milestone, 16> milestones;
std::size_t milestoneCount = 0;

}  // namespace

void markStartup(const char *phase) {
    if (milestoneCount < milestones.size()) milestones[milestoneCount++] = {phase, epochMicros(), cpuMicros()};
}

QString shownLine(const char *program) {
    // Both clocks are read before peakResidentKb(), whose file reading would otherwise count in
    // the figures.
    const long long epochUs = epochMicros();
    const long long cpuUs = cpuMicros();
    return QStringLiteral("%1-shown epoch_us=%2 vmhwm_kb=%3 cpu_us=%4")
        .arg(QLatin1String(program))
        .arg(epochUs)
        .arg(peakResidentKb())
        .arg(cpuUs);
}

StartupProbe::StartupProbe(std::optional<QString> device, bool exitWhenShown)
    : device_(std::move(device)), exitWhenShown_(exitWhenShown) {}

bool StartupProbe::eventFilter(QObject *watched, QEvent *event) {
    const QEvent::Type type = event->type();
    if (type == QEvent::Show || type == QEvent::Hide) {
        if (auto *selection = dynamic_cast<CVelkSelectBoard *>(watched)) {
            noteSelection(selection, type == QEvent::Show);
        } else if (type == QEvent::Show && !windowShowing_ && dynamic_cast<CVelkpanelDlg *>(watched) != nullptr) {
            // Show can come again, for instance when a minimized window is restored; the flag
            // keeps the first one.
            windowShowing_ = true;
            markStartup("window-show");
        }
    } else if (exitWhenShown_ && !shown_ && type == QEvent::Paint) {
        // The paint may be for a child such as the picture, so its top-level window is what is
        // tested.
        auto *widget = qobject_cast<QWidget *>(watched);
        if (auto *window = widget != nullptr ? dynamic_cast<CVelkpanelDlg *>(widget->window()) : nullptr) {
            shown_ = true;
            printShown();
            // The zero timer lets this paint finish before the window is ended; with window as
            // context, the call is dropped if the window goes first.
            QTimer::singleShot(0, window, [window] { window->sendCommand(dialogkit::kIdCancel); });
        }
    }
    return QObject::eventFilter(watched, event);
}

void StartupProbe::noteSelection(CVelkSelectBoard *selection, bool shown) {
    if (shown && !selectionShown_) {
        selectionShown_ = true;
        markStartup("selection-shown");
        if (device_) {
            // Delayed until the show event has been handled. The text must go in before OK, which
            // reads the name from the field.
            QTimer::singleShot(0, selection, [selection, device = *device_] {
                selection->setControlText(kSelectNameEdit, device);
                selection->sendCommand(kSelectOkButton);
            });
        }
    } else if (!shown && selectionShown_ && !selectionEnded_) {
        selectionEnded_ = true;
        markStartup("selection-ended");
    }
}

void StartupProbe::printShown() {
    const QString shown = shownLine("velkpanel");  // first: printing takes time too
    for (std::size_t i = 0; i < milestoneCount; ++i)
        std::printf("velkpanel-phase %s epoch_us=%lld cpu_us=%lld\n", milestones[i].phase, milestones[i].epochUs,
                    milestones[i].cpuUs);
    std::printf("%s\n", qPrintable(shown));
    std::fflush(stdout);
}

std::unique_ptr<StartupProbe> installStartupProbe() {
    const bool exitWhenShown = qEnvironmentVariableIntValue("VELKPANEL_EXIT_WHEN_SHOWN") == 1;
    std::optional<QString> device;
    // Set but empty still counts as an answer: the selection then gets an empty name.
    if (qEnvironmentVariableIsSet("VELKPANEL_DEVICE")) device = qEnvironmentVariable("VELKPANEL_DEVICE");
    if (!device && !exitWhenShown) return nullptr;
    auto probe = std::make_unique<StartupProbe>(device, exitWhenShown);
    // Qt does not own the filter and drops it once destroyed, so the caller must keep the probe
    // while the windows run.
    QCoreApplication::instance()->installEventFilter(probe.get());
    return probe;
}

}  // namespace velkpanel
