// A worker on its own thread against the in-process emulated board and the
// fakes: the test drives its pauses and waits for it to end.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "clock_sync_worker.h"
#include "emulator_fixture.h"
#include "fakes.h"
#include "window_worker.h"

namespace syncwright::testing {

class WorkerThread {
public:
    WorkerThread(DaemonShared &shared, const WorkerServices &services) : services_(services) {
        thread_ = std::jthread([this, &shared](std::stop_token stop) {
            runWindowWorker(shared, services_, stop);
            std::lock_guard guard(mutex_);
            ended_ = true;
            endedCv_.notify_all();
        });
    }
    ~WorkerThread() { stopAndJoin(); }

    // Blocks until the worker has returned by itself; false after kPatience.
    bool awaitEnd() {
        std::unique_lock lock(mutex_);
        return endedCv_.wait_for(lock, kPatience, [&] { return ended_; });
    }
    void stopAndJoin() {
        if (!thread_.joinable()) return;
        thread_.request_stop();
        services_.messages.release();
        thread_.join();
    }
    void requestStop() { thread_.request_stop(); }

private:
    WorkerServices services_;
    std::mutex mutex_;
    std::condition_variable endedCv_;
    bool ended_ = false;
    std::jthread thread_;
};

}  // namespace syncwright::testing
