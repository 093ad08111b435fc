#include "clock_sync_controller.h"

#include <system_error>
#include <vector>

namespace syncwright {

ClockSyncController::ClockSyncController(DaemonShared &shared, const WorkerServices &services, ReadingSink &feeds,
                                         SamplingPlan plan)
    : shared_(shared), services_(services), feeds_(feeds), plan_(plan) {}

ClockSyncController::~ClockSyncController() { shutdown(); }

StartResult ClockSyncController::start(std::string_view deviceName, uint64_t intervalSeconds) {
    if (shared_.running.load() != 0) return StartResult::AlreadyRunning;
    if (intervalSeconds < kMinIntervalSeconds || intervalSeconds > kMaxIntervalSeconds) return StartResult::BadInterval;
    if (!fitsDeviceName(deviceName)) return StartResult::BadDeviceName;

    // The previous worker is gone before its board is replaced.
    retireWorker();
    closeBoard();

    setDeviceName(shared_, deviceName);
    shared_.pauseMs = intervalSeconds * 1000;
    lastOpenStatus_ = VELK_open(&shared_.board, shared_.deviceName);
    if (lastOpenStatus_ != VELK_SUCCESS) {
        shared_.board = nullptr;
        return StartResult::DeviceOpenFailed;
    }

    services_.messages.rearm();
    shared_.running.store(1);
    try {
        worker_ = std::jthread([this](std::stop_token stop) {
            RunReadingLoop(shared_, feeds_, plan_, services_.hostClock, services_.pauseClock, stop);
        });
    } catch (const std::system_error &) {
        shared_.running.store(0);
        return StartResult::ThreadFailed;
    }
    return StartResult::Started;
}

void ClockSyncController::stop() {
    shared_.running.store(0);
    retireWorker();
}

VelkStatus ClockSyncController::shutdown() {
    stop();
    releasePrivilege(shared_, services_.privilege);
    return closeBoard();
}

void ClockSyncController::retireWorker() {
    if (!worker_.joinable()) return;
    worker_.request_stop();
    services_.messages.release();
    worker_.join();
}

VelkStatus ClockSyncController::closeBoard() {
    // A board that refused an earlier close is still open, and its handle
    // still valid: it is asked again now. A board whose device is gone is
    // released by VELK_close itself (status 0), so nothing is freed twice.
    std::erase_if(refusedClose_, [](VelkBoard *board) { return VELK_close(board) != VELK_REQUEST_FAILED; });
    if (shared_.board == nullptr) return VELK_SUCCESS;
    const VelkStatus status = VELK_close(shared_.board);
    if (status == VELK_REQUEST_FAILED) refusedClose_.push_back(shared_.board);
    // Any other failure (3) has already let go of the descriptor; the worker
    // never uses this board again either way.
    shared_.board = nullptr;
    return status;
}

}  // namespace syncwright
