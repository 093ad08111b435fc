// The yardstick of bench/panel_startup.sh: the least a Qt Widgets program
// does to show one empty dialog. When the dialog is first painted it prints
//   minimal-shown epoch_us=<µs since 1970> vmhwm_kb=<peak RSS so far>
// (the line velkpanel prints with VELKPANEL_EXIT_WHEN_SHOWN=1) and ends.
#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QFile>
#include <QTimer>
#include <chrono>
#include <cstdio>

namespace {

long peakResidentKb() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) return -1;
    for (QByteArray line = status.readLine(); !line.isEmpty(); line = status.readLine())
        if (line.startsWith("VmHWM:")) return line.mid(6).trimmed().split(' ').value(0).toLong();
    return -1;
}

class ExitWhenShown final : public QObject {
protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (!shown_ && event->type() == QEvent::Paint) {
            if (auto* dialog = qobject_cast<QDialog*>(watched)) {
                shown_ = true;
                const auto now = std::chrono::system_clock::now().time_since_epoch();
                std::printf("minimal-shown epoch_us=%lld vmhwm_kb=%ld\n",
                            static_cast<long long>(std::chrono::duration_cast<std::chrono::microseconds>(now).count()),
                            peakResidentKb());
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

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    ExitWhenShown probe;
    application.installEventFilter(&probe);
    QDialog dialog;
    dialog.setWindowTitle(QStringLiteral("Minimal"));
    dialog.exec();
    return 0;
}
