// The yardstick of bench/panel_startup.sh: the least a Qt Widgets program
// does to show one empty dialog; with --label, one dialog with a line of
// text, so that it reads the font configuration and loads a font before it
// is shown, as every window with text must. When the dialog is first painted
// it prints the lines velkpanel prints with VELKPANEL_EXIT_WHEN_SHOWN=1, for
// the milestones the two programs share (main entered, application made),
// and ends:
//   minimal-phase <name> epoch_us=<µs since 1970> cpu_us=<CPU time so far>
//   minimal-shown epoch_us=<µs> vmhwm_kb=<peak RSS so far> cpu_us=<CPU time so far>
#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QLabel>
#include <QTimer>
#include <cstdio>
#include <cstring>

#include "startup_figures.h"

namespace {

using velkpanel::startup::cpuMicros;
using velkpanel::startup::epochMicros;
using velkpanel::startup::peakResidentKb;

// When main was entered and when the application was made: the moment and
// the CPU time so far.
long long mainUs = 0, mainCpuUs = 0;
long long applicationUs = 0, applicationCpuUs = 0;

class ExitWhenShown final : public QObject {
protected:
    bool eventFilter(QObject *watched, QEvent *event) override {
        if (!shown_ && event->type() == QEvent::Paint) {
            if (auto *dialog = qobject_cast<QDialog *>(watched)) {
                shown_ = true;
                const long long shownUs = epochMicros();
                std::printf("minimal-phase main epoch_us=%lld cpu_us=%lld\n", mainUs, mainCpuUs);
                std::printf("minimal-phase application epoch_us=%lld cpu_us=%lld\n", applicationUs, applicationCpuUs);
                std::printf("minimal-shown epoch_us=%lld vmhwm_kb=%ld cpu_us=%lld\n", shownUs, peakResidentKb(),
                            cpuMicros());
                std::fflush(stdout);
                QTimer::singleShot(0, dialog, &QDialog::reject);
            }
        }
        return QObject::eventFilter(watched, event);
    }

private:
    bool shown_ = false;
};

}  // namespace

int main(int argc, char **argv) {
    mainUs = epochMicros();
    mainCpuUs = cpuMicros();
    QApplication application(argc, argv);
    applicationUs = epochMicros();
    applicationCpuUs = cpuMicros();
    ExitWhenShown probe;
    application.installEventFilter(&probe);
    QDialog dialog;
    dialog.setWindowTitle(QStringLiteral("Minimal"));
    if (argc > 1 && std::strcmp(argv[1], "--label") == 0) {
        auto *label = new QLabel(QStringLiteral("Device name:"), &dialog);
        label->move(10, 10);
    }
    dialog.exec();
    return 0;
}
