// syncwright's worker against a live emulated board on the host's real
// clock, with a host clock that records instead of setting:
//   - the setting error: the instant handed to the clock call minus the
//     board's time at the moment of that call, over 1000 readings;
//   - the CPU time the worker spends idle in a long pause, per hour.
// Prints one report.
//
//   syncwright_worker_bench
#include <pthread.h>
#include <time.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

#include "temp_dir.h"
#include "board_endpoint.h"
#include "clock.h"
#include "clock_sync_worker.h"
#include "fakes.h"
#include "stats.h"
#include "window_worker.h"

namespace {

using namespace std::chrono;
using namespace syncwright;
using velk::bench::median;
using velk::bench::percentile;

constexpr int kReadings = 1000;
constexpr auto kIdleSpan = seconds(2);

using velk::testing::TempDir;

sys_time<nanoseconds> instantOf(const HostTime &t) {
    const sys_days day{year{t.wYear} / month{t.wMonth} / std::chrono::day{t.wDay}};
    return day + hours{t.wHour} + minutes{t.wMinute} + seconds{t.wSecond} + milliseconds{t.wMilliseconds};
}

// Records each UTC setting with the board's time at the moment of the call;
// clears running after `limit` of them.
class RecordingHostClock final : public HostClock {
public:
    RecordingHostClock(velk::emu::EmulatedBoard &board, DaemonShared &shared, int limit)
        : board_(board), shared_(shared), limit_(limit) {}

    std::vector<double> errorsMs;

    HostTime nowUtc() override { return {}; }
    HostTime nowLocal() override { return {}; }
    timespec realtimeNow() override {
        timespec ts{};
        clock_gettime(CLOCK_REALTIME, &ts);
        return ts;
    }
    int setUtc(const HostTime &t) override {
        const velk::emu::TimePoint boardNow = board_.boardTime();
        errorsMs.push_back(duration<double, std::milli>(instantOf(t) - boardNow).count());
        if (static_cast<int>(errorsMs.size()) >= limit_) shared_.running = 0;
        return 0;
    }
    int setLocal(const HostTime &t) override { return setUtc(t); }

private:
    velk::emu::EmulatedBoard &board_;
    DaemonShared &shared_;
    const int limit_;
};

class CountingMessages final : public WorkerMessages {
public:
    int shown = 0;
    void show(const std::string &text) override {
        ++shown;
        std::fprintf(stderr, "worker message: %s\n", text.c_str());
    }
    void release() override {}
    void rearm() override {}
};

double threadCpuMs(pthread_t thread) {
    clockid_t id;
    if (pthread_getcpuclockid(thread, &id) != 0) return NAN;
    timespec ts{};
    clock_gettime(id, &ts);
    return static_cast<double>(ts.tv_sec) * 1e3 + static_cast<double>(ts.tv_nsec) / 1e6;
}

}  // namespace

int main() {
    TempDir dir;
    setenv("VELK_DEVICE_DIR", dir.path().c_str(), 1);
    velk::emu::SystemClock hostClock;
    velk::emu::BoardEndpoint endpoint(hostClock, 0x9070, dir.path(), "velkbench0");
    endpoint.start();

    // The board keeps the host's time, moved to second 1 of the minute, so
    // the back-to-back readings all fall inside the accepted seconds.
    const auto now = hostClock.now();
    endpoint.board().setBoardTime(floor<minutes>(now) + seconds(1) + (now - floor<seconds>(now)));

    DaemonShared shared;
    if (VELK_open(&shared.board, "velkbench0") != VELK_SUCCESS) {
        std::fprintf(stderr, "cannot open the emulated board\n");
        return 1;
    }

    // 1. Setting error: no pause between cycles.
    RecordingHostClock recorder(endpoint.board(), shared, kReadings);
    syncwright::testing::FakePrivilege privilege;  // every step passes
    CountingMessages messages;
    SteadyPauseClock steady;
    shared.pauseMs = 0;
    shared.running = 1;
    const auto t0 = steady_clock::now();
    std::jthread([&](std::stop_token stop) {
        syncwright::testing::runWindowWorker(shared, WorkerServices{recorder, privilege, messages, steady}, stop);
    }).join();
    const double elapsedMs = duration<double, std::milli>(steady_clock::now() - t0).count();

    std::vector<double> magnitude;
    for (double e : recorder.errorsMs) magnitude.push_back(std::fabs(e));

    // 2. Idle cost: one long pause, watched from outside.
    shared.pauseMs = 3600 * 1000;
    shared.running = 1;
    syncwright::testing::SignallingPause pause;
    std::jthread idle([&](std::stop_token stop) {
        syncwright::testing::runWindowWorker(shared, WorkerServices{recorder, privilege, messages, pause}, stop);
    });
    if (!pause.awaitEntered()) {
        std::fprintf(stderr, "the worker never entered its pause\n");
        shared.running = 0;
        return 1;
    }
    const double cpuBefore = threadCpuMs(idle.native_handle());
    std::this_thread::sleep_for(kIdleSpan);
    const double cpuAfter = threadCpuMs(idle.native_handle());
    shared.running = 0;
    idle.request_stop();
    idle.join();
    const double idleCpuMsPerHour = (cpuAfter - cpuBefore) * (3600.0 / duration<double>(kIdleSpan).count());

    VELK_close(shared.board);
    endpoint.stop();

    const double med = median(magnitude), p99 = percentile(magnitude, 99);
    std::printf("syncwright worker on an emulated board (host clock, Unix socket)\n");
    std::printf("  readings and settings        %zu in %.1f ms (%.1f us each), %d messages\n", recorder.errorsMs.size(),
                elapsedMs, elapsedMs * 1000.0 / kReadings, messages.shown);
    std::printf("  setting error |set - board|  median %.3f ms (goal < 1 ms: %s), p99 %.3f ms (goal < 2 ms: %s)\n", med,
                med < 1.0 ? "met" : "MISSED", p99, p99 < 2.0 ? "met" : "MISSED");
    std::printf("  signed error                 median %+.3f ms, min %+.3f ms, max %+.3f ms\n",
                median(recorder.errorsMs), percentile(recorder.errorsMs, 0), percentile(recorder.errorsMs, 100));
    std::printf("  idle in a 1 h pause          %.3f ms CPU over %.0f s: %.2f ms CPU per hour\n", cpuAfter - cpuBefore,
                duration<double>(kIdleSpan).count(), idleCpuMsPerHour);
    return 0;
}
