// How good a reference clock the board makes through syncwright's precise
// reading, and how punctual the emulated board is. Prints one report:
//   - precision: 1000 readings (8 bracketed reads each) of an in-process
//     emulated board set 0.25 s ahead of the host clock: the median and 99th
//     percentile of |measured offset - 0.25 s|, and the median delay (the
//     narrowest bracket) beside the raw socket round trip;
//   - the board's heartbeat wake-up lateness at 1 kHz, in-process (no
//     socket), against a clock_nanosleep loop with the finest timer slack
//     on the same clock in the same run.
//
//   reference_clock_bench
#include <sys/prctl.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "temp_dir.h"
#include "board_endpoint.h"
#include "board_sampler.h"
#include "clock.h"
#include "raw_echo.h"
#include "stats.h"
#include "velk_protocol.h"

namespace {

using namespace std::chrono;
using velk::bench::median;
using velk::bench::percentile;
using velk::testing::rawRoundTrips;

constexpr int kReadings = 1000;
constexpr int kWakeUps = 2000;
// The two kinds of wake-up take turns in rounds of this many, so that a
// change in the machine's load weighs on both alike.
constexpr int kRound = 100;

using velk::testing::TempDir;

double micros(nanoseconds d) { return duration<double, std::micro>(d).count(); }

void precision(velk::emu::BoardEndpoint &endpoint, VelkBoard *board) {
    endpoint.board().setOffset(milliseconds(250));
    syncwright::DaemonShared shared;
    shared.running = 1;
    hostclock::SystemHostClock host;
    syncwright::SteadyPauseClock pause;
    const syncwright::SamplingContext context{shared, host, pause, {}};
    std::vector<double> errors, delays;
    for (int i = 0; i < kReadings; ++i) {
        const syncwright::Reading r = syncwright::takeReading(board, syncwright::SamplingPlan::precise(), context);
        if (!r.made() || !r.boardUtc) continue;
        errors.push_back(std::fabs(micros(r.offset - milliseconds(250))));
        delays.push_back(micros(r.delay));
    }
    const auto raw = rawRoundTrips(20000);
    std::printf("precision, %zu readings of 8 reads, board 0.25 s ahead, microseconds:\n", errors.size());
    std::printf("  |measured - true| median %6.2f   goal < 5\n", median(errors));
    std::printf("  |measured - true| p99    %6.2f   goal < 20\n", percentile(errors, 99));
    std::printf("  delay (narrowest bracket) median %6.2f  beside the raw socket round trip median %6.2f\n",
                median(delays), median(raw));
}

velk::emu::TimePoint realtimeNow() { return time_point_cast<nanoseconds>(system_clock::now()); }

// The board's own heartbeat waits, without the socket: how late each
// returns after its edge.
std::vector<double> boardWakeUps(velk::emu::EmulatedBoard &board, int count) {
    using namespace velk::protocol;
    uint8_t input[4];
    putU32(input, 100);  // time-out, ms
    std::vector<double> late;
    for (int i = 0; i < count; ++i) {
        const velk::emu::Reply reply = board.handle(kWaitHeartbeat, input);
        const auto now = realtimeNow();
        if (reply.error != 0) continue;
        if (const auto edge = board.heartbeatEdgeAtOrBefore(now)) late.push_back(micros(now - *edge));
    }
    return late;
}

// The yardstick: absolute sleeps to 1 kHz edges with the finest slack.
std::vector<double> nanosleepWakeUps(int count) {
    prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL);
    timespec next{};
    clock_gettime(CLOCK_REALTIME, &next);
    std::vector<double> late;
    for (int i = 0; i < count; ++i) {
        next.tv_nsec += 1000000;
        if (next.tv_nsec >= 1000000000) {
            next.tv_nsec -= 1000000000;
            ++next.tv_sec;
        }
        while (clock_nanosleep(CLOCK_REALTIME, TIMER_ABSTIME, &next, nullptr) != 0) {}
        timespec now{};
        clock_gettime(CLOCK_REALTIME, &now);
        late.push_back(static_cast<double>(now.tv_sec - next.tv_sec) * 1e6 +
                       static_cast<double>(now.tv_nsec - next.tv_nsec) / 1e3);
    }
    return late;
}

void heartbeat(VelkBoard *board, velk::emu::EmulatedBoard &emulated) {
    VelkHeartbeat hb{1, 0xE5, 0, 1000.0};  // 3 MHz family: divider 3000, 1 kHz
    VELK_setHeartbeat(board, &hb);
    std::vector<double> boardLate, sleepLate;
    // On a thread of its own each, as a connection's waits are served.
    for (int done = 0; done < kWakeUps; done += kRound) {
        std::thread([&] {
            const auto late = boardWakeUps(emulated, kRound);
            boardLate.insert(boardLate.end(), late.begin(), late.end());
        }).join();
        std::thread([&] {
            const auto late = nanosleepWakeUps(kRound);
            sleepLate.insert(sleepLate.end(), late.begin(), late.end());
        }).join();
    }
    const double ratio = median(boardLate) / median(sleepLate);
    std::printf("heartbeat wake-up at 1 kHz, lateness after the edge (%d waits), microseconds:\n", kWakeUps);
    std::printf("  emulated board           median %6.2f  p99 %7.2f\n", median(boardLate), percentile(boardLate, 99));
    std::printf("  clock_nanosleep, slack 1 median %6.2f  p99 %7.2f\n", median(sleepLate), percentile(sleepLate, 99));
    std::printf("  ratio board / clock_nanosleep (median) %.2f   goal <= 1.30\n", ratio);
}

}  // namespace

int main() {
    TempDir dir;
    setenv("VELK_DEVICE_DIR", dir.path().c_str(), 1);
    velk::emu::SystemClock clock;
    velk::emu::BoardEndpoint endpoint(clock, 0x9070, dir.path(), "benchboard");
    endpoint.start();
    VelkBoard *board = nullptr;
    if (VELK_open(&board, "benchboard") != VELK_SUCCESS) return 1;
    precision(endpoint, board);
    heartbeat(board, endpoint.board());
    VELK_close(board);
    endpoint.stop();
    return 0;
}
