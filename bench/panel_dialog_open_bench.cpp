// How long an operation dialog of velkpanel takes to open: from triggering
// its menu command in the main window to the dialog being shown (its
// opening board reads included), on an emulated board served in-process.
// Covers the commands of the Time Info, Date, Satellite, Sync and
// Propagation menus that have a dialog registered. Runs offscreen.
//
//   panel_dialog_open_bench [RUNS]     (default 21 per dialog)
//
// Prints per dialog (by its resource id, 131 for Retrieve Time):
//   dialog <id> open median_ms=<x> p90_ms=<y> (goal < 50 ms)
#include <QAction>
#include <QApplication>
#include <QEvent>
#include <QTimer>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "temp_dir.h"
#include "board_endpoint.h"
#include "clock.h"
#include "dialogkit/recording_messages.h"
#include "main_window.h"
#include "program_operations.h"
#include "panel_ids.h"
#include "session.h"
#include "stats.h"
#include "velk_api.h"

namespace {

using Clock = std::chrono::steady_clock;
using velk::bench::median;
using velk::bench::percentile;

constexpr const char *kBoardName = "panelbench0";
constexpr uint16_t kModel = 0x9070;  // has a satellite receiver, so every menu works

// Time Info, Date, Satellite, Sync, Propagation: in menu order.
constexpr int kMeasured[] = {
    velkpanel::kCmdTimeRetrieve,   velkpanel::kCmdTimeSet,     velkpanel::kCmdDateSetYear,
    velkpanel::kCmdDateRetrieve,   velkpanel::kCmdSyncStatus,  velkpanel::kCmdSyncControl,
    velkpanel::kCmdPropagationSet, velkpanel::kCmdSatAltitude, velkpanel::kCmdSatLatitude,
    velkpanel::kCmdSatLongitude,   velkpanel::kCmdSatInfo,
};

using velk::testing::TempDir;

// Notes when an operation dialog is shown, then closes it once the show has
// run its course.
class ShowWatch final : public QObject {
public:
    std::optional<Clock::time_point> shownAt;
    int dialogId = 0;  // the shown dialog's resource id

protected:
    bool eventFilter(QObject *watched, QEvent *event) override {
        if (event->type() == QEvent::Show && !shownAt) {
            if (auto *dialog = dynamic_cast<velkpanel::OperationDialog *>(watched)) {
                shownAt = Clock::now();
                dialogId = dialog->templateId();
                QTimer::singleShot(0, dialog, [dialog] { dialog->done(QDialog::Rejected); });
            }
        }
        return QObject::eventFilter(watched, event);
    }
};

// Milliseconds from triggering the command to its dialog shown; nullopt when
// the dialog ended without being shown.
std::optional<double> openOnce(QAction *action, ShowWatch &watch) {
    watch.shownAt.reset();
    const auto t0 = Clock::now();
    action->trigger();  // runs the dialog modally until the watch closes it
    if (!watch.shownAt) return std::nullopt;
    return std::chrono::duration<double, std::milli>(*watch.shownAt - t0).count();
}

}  // namespace

int main(int argc, char **argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 21;

    TempDir dir;
    if (dir.path().empty()) {
        std::fprintf(stderr, "panel_dialog_open_bench: no temporary directory\n");
        return 1;
    }
    setenv("VELK_DEVICE_DIR", dir.path().c_str(), 1);
    velk::emu::SystemClock boardClock;
    velk::emu::BoardEndpoint endpoint(boardClock, kModel, dir.path(), kBoardName);
    endpoint.start();
    VelkBoard *board = nullptr;
    if (VELK_open(&board, kBoardName) != VELK_SUCCESS) {
        std::fprintf(stderr, "panel_dialog_open_bench: cannot open the emulated board\n");
        return 1;
    }

    dialogkit::RecordingMessages messages(QStringLiteral("Velkpanel"));  // no box may block a run
    {
        velkpanel::Session session;
        session.setMessages(&messages);
        velkpanel::CVelkpanelDlg window(session);
        window.adoptBoard(board, false);
        window.show();
        QApplication::processEvents();

        ShowWatch watch;
        app.installEventFilter(&watch);
        int measured = 0;
        for (const int id : kMeasured) {
            if (!velkpanel::programOperations().contains(id)) continue;
            auto *action = window.findChild<QAction *>(QString::number(id));
            if (action == nullptr) continue;
            openOnce(action, watch);  // warm-up: first use of fonts and styles
            std::vector<double> samples;
            for (int i = 0; i < runs; ++i)
                if (const auto ms = openOnce(action, watch)) samples.push_back(*ms);
            if (samples.empty()) {
                std::printf("command %d: its dialog was never shown\n", id);
                continue;
            }
            std::printf("dialog %d open median_ms=%.2f p90_ms=%.2f (goal < 50 ms)\n", watch.dialogId, median(samples),
                        percentile(samples, 90));
            std::fflush(stdout);
            ++measured;
        }
        app.removeEventFilter(&watch);
        if (measured == 0) std::printf("no dialog of these menus is registered\n");
        if (!messages.shown().isEmpty())
            std::printf("(%lld message boxes were shown and answered at once)\n",
                        static_cast<long long>(messages.shown().size()));
        window.close();
    }  // the session closes the board while its endpoint still serves it
    endpoint.stop();
    return 0;
}
