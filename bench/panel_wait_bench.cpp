// A board wait in an operation dialog: Get Heartbeat Event waits its whole
// time-out on an emulated board served in-process on the real clock, with no
// heartbeat programmed, so nothing comes. While it waits:
//   - paint latency: every 100 ms the dialog is asked to repaint; the time
//     from the request to its paint event says whether the user interface
//     thread is free (goal < 50 ms);
//   - CPU: the process's user + system time over the wait says whether
//     anything polls (goal ~0).
// A second wait without the repaint requests tells the wait's own CPU from
// that of the painting asked for. Prints
//   wait paint_latency_median_ms=<x> max_ms=<y> (goal < 50 ms)
//   wait cpu_s=<z> over <n> s (goal ~0)
//   wait without repaint requests cpu_s=<w> over <n> s
//
//   panel_wait_bench [SECONDS]     (default 10)
#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QStringList>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <sys/resource.h>

#include "temp_dir.h"
#include "board_endpoint.h"
#include "check_heart_dialog.h"
#include "clock.h"
#include "dialogkit/recording_messages.h"
#include "session.h"
#include "stats.h"
#include "velk_api.h"

namespace {

using velk::testing::TempDir;

double cpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const auto seconds = [](const timeval &t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// Measures from a repaint request to the dialog's next paint event.
class PaintLatency : public QObject {
public:
    explicit PaintLatency(QWidget *widget) : widget_(widget) {
        widget->installEventFilter(this);
        clock_.start();
    }
    // Asks for a repaint; a request still unanswered keeps its start time.
    void request() {
        if (pendingSince_ < 0) pendingSince_ = clock_.nsecsElapsed();
        widget_->update();
    }
    const std::vector<double> &samplesMs() const { return samples_; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override {
        if (watched == widget_ && event->type() == QEvent::Paint && pendingSince_ >= 0) {
            samples_.push_back(double(clock_.nsecsElapsed() - pendingSince_) / 1e6);
            pendingSince_ = -1;
        }
        return QObject::eventFilter(watched, event);
    }

private:
    QWidget *widget_;
    QElapsedTimer clock_;
    qint64 pendingSince_ = -1;
    std::vector<double> samples_;
};

}  // namespace

int main(int argc, char **argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    const int seconds = argc > 1 ? std::atoi(argv[1]) : 10;
    if (seconds <= 0) {
        std::fprintf(stderr, "usage: %s [SECONDS]\n", argv[0]);
        return 2;
    }

    TempDir dir;
    setenv("VELK_DEVICE_DIR", dir.path().c_str(), 1);
    velk::emu::SystemClock boardClock;
    velk::emu::BoardEndpoint endpoint(boardClock, 0x9070, dir.path(), "velkbench0");
    endpoint.start();

    velkpanel::Session session;
    dialogkit::RecordingMessages messages(QStringLiteral("Velkpanel"));
    session.setMessages(&messages);
    VelkBoard *board = nullptr;
    if (VELK_open(&board, "velkbench0") != VELK_SUCCESS) {
        std::fprintf(stderr, "cannot open the emulated board\n");
        return 1;
    }
    session.board().adopt(board, false);

    velkpanel::CVelkCheckHeart dialog;
    dialog.takeHandover(velkpanel::handoverFrom(session));
    dialog.show();
    dialog.setControlText(velkpanel::kCheckTimeoutField, QString::number(seconds));

    PaintLatency latency(&dialog);
    bool probing = true;
    QTimer repaints;
    repaints.setInterval(100);
    QObject::connect(&repaints, &QTimer::timeout, [&] {
        if (probing && dialog.isBusy()) latency.request();
    });

    // One Check of the whole time-out: its wall time and the process's CPU.
    struct Wait {
        double wallSeconds = 0;
        double cpuSeconds = 0;
    };
    const auto check = [&] {
        Wait wait;
        QElapsedTimer wall;
        const double cpuBefore = cpuSeconds();
        wall.start();
        dialog.sendCommand(velkpanel::kCheckButton);  // returns when the wait has ended
        wait.wallSeconds = double(wall.nsecsElapsed()) / 1e9;
        wait.cpuSeconds = cpuSeconds() - cpuBefore;
        return wait;
    };
    Wait probed, quiet;
    QTimer::singleShot(0, [&] {
        repaints.start();
        probed = check();
        // Again without the repaints asked for, to tell the wait's own cost
        // from the cost of painting.
        probing = false;
        quiet = check();
        repaints.stop();
        QApplication::quit();
    });
    QApplication::exec();

    const auto &samples = latency.samplesMs();
    double worst = 0;
    for (double sample : samples) worst = std::max(worst, sample);
    const QStringList outcomes = messages.texts();
    std::printf("wait outcome=\"%s\" wall_s=%.2f repaints=%zu\n", qPrintable(outcomes.join(QStringLiteral("; "))),
                probed.wallSeconds, samples.size());
    std::printf("wait paint_latency_median_ms=%.2f max_ms=%.2f (goal < 50 ms)\n", velk::bench::median(samples), worst);
    std::printf("wait cpu_s=%.3f over %d s (goal ~0)\n", probed.cpuSeconds, seconds);
    std::printf("wait without repaint requests cpu_s=%.3f over %.2f s\n", quiet.cpuSeconds, quiet.wallSeconds);
    dialog.hide();
    session.board().release();
    endpoint.stop();
    return 0;
}
