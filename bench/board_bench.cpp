// Round trips to the emulated board against the physical limit of the
// transport, from one client and from many at once, heartbeat wake-up
// lateness, event throughput, a call beside a wait on the same handle,
// threads sharing a handle, and the emulator process's idle CPU and memory.
// Prints one report.
//
//   velk_board_bench [PATH-TO-velk-emulator]
//   velk_board_bench --clients     (the clients at once alone, for trying a change)
//   velk_board_bench --shared      (the threads on one handle alone, likewise)
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

#include "board_endpoint.h"
#include "clock.h"
#include "client_throughput.h"
#include "emulator_process.h"
#include "raw_echo.h"
#include "stats.h"
#include "temp_dir.h"
#include "velk_api.h"

namespace {

using Clock = std::chrono::steady_clock;
using velk::bench::median;
using velk::bench::percentile;
using velk::testing::rawRoundTrips;

double microsSince(Clock::time_point t0) {
    return std::chrono::duration<double, std::micro>(Clock::now() - t0).count();
}

using velk::testing::EmulatorProcess;
using velk::testing::TempDir;

std::vector<double> getTimeRoundTrips(VelkBoard *board, int rounds) {
    std::vector<double> samples;
    VelkTime t{};
    for (int i = 0; i < rounds; ++i) {
        const auto t0 = Clock::now();
        VELK_getTime(board, &t);
        samples.push_back(microsSince(t0));
    }
    return samples;
}

// Raw round trips and `measure`'s on the board `device` (one call takes as
// many samples as asked), in alternating blocks, each on a new echo and a
// new connection to the board: both have a server thread of their own, and
// where the scheduler puts such a thread sets the round trip (15 or 20 us
// here). Blocks in turn, with new threads each, give both the same moments
// of the machine and the same mix of placements, and the ratio is the median
// of the blocks' ratios (board median / raw median); one long run of each,
// one after the other, swung the ratio by a third between runs.
struct Alternated {
    std::vector<double> raw, board;
    std::vector<double> blockRatios;
};
template <class Measure>
Alternated alternatedWithRaw(const char *device, int rounds, Measure measure) {
    constexpr int kBlocks = 40, kWarmUp = 50;
    Alternated samples;
    for (int block = 0; block < kBlocks; ++block) {
        std::vector<double> raw;
        {
            velk::testing::RawEcho echo;
            for (int i = 0; i < kWarmUp; ++i) echo.roundTrip();
            for (int i = 0; i < rounds / kBlocks; ++i) {
                const auto t0 = Clock::now();
                echo.roundTrip();
                raw.push_back(microsSince(t0));
            }
        }
        VelkBoard *board = nullptr;
        if (VELK_open(&board, device) != VELK_SUCCESS) {
            // A ratio of the blocks that did open would pass for a whole run.
            std::fprintf(stderr, "velk_board_bench: %s could not be opened again\n", device);
            std::exit(1);
        }
        measure(board, kWarmUp);
        const std::vector<double> taken = measure(board, rounds / kBlocks);
        VELK_close(board);
        samples.raw.insert(samples.raw.end(), raw.begin(), raw.end());
        samples.board.insert(samples.board.end(), taken.begin(), taken.end());
        samples.blockRatios.push_back(median(taken) / median(raw));
    }
    return samples;
}

// Time from each heartbeat edge to the return of the wait that it ends.
std::vector<double> heartbeatLateness(VelkBoard *board, velk::emu::EmulatedBoard &emulated, int waits) {
    VelkHeartbeat hb{1, 0xE5, 0, 1000.0};  // 3 MHz family: divider 3000, 1 kHz
    VELK_setHeartbeat(board, &hb);
    const uint32_t timeout = 100;
    std::vector<double> samples;
    for (int i = 0; i < waits; ++i) {
        // A wait that fails gives no sample, so the result can hold fewer than `waits` values;
        // main prints the actual number.
        if (VELK_waitHeartbeat(board, &timeout) != VELK_SUCCESS) continue;
        // Read from the board's own clock, since the edge it is subtracted from is a time on that
        // clock and not on steady_clock.
        const auto now = emulated.clock().now();
        if (const auto edge = emulated.heartbeatEdgeAtOrBefore(now))
            samples.push_back(std::chrono::duration<double, std::micro>(now - *edge).count());
    }
    return samples;
}

// One sample spans both calls, two requests to the board, so main sets it against twice the raw
// median.
std::vector<double> simulateAndTake(VelkBoard *board, int rounds) {
    std::vector<double> samples;
    VelkEvent e{};
    for (int i = 0; i < rounds; ++i) {
        // Set anew each round because the wait receives the whole struct through a non-const
        // pointer.
        e.timeout = 1000;
        const auto t0 = Clock::now();
        VELK_simEvent(board);
        VELK_waitEvent(board, &e);
        samples.push_back(microsSince(t0));
    }
    return samples;
}

// VELK_getTime on a handle while another thread of it waits for an event,
// against the same calls without the wait, in alternating blocks on the same
// handle. Returns the median of the blocks' ratios (with / without), and
// the samples of each.
struct BesideAWait {
    std::vector<double> with, without;
    double ratio = 0;
};
BesideAWait getTimeBesideAWait(const char *device, velk::emu::EmulatedBoard &emulated, int rounds) {
    constexpr int kBlocks = 20;
    BesideAWait samples;
    VelkBoard *board = nullptr;
    if (VELK_open(&board, device) != VELK_SUCCESS) return samples;
    std::vector<double> ratios;
    for (int block = 0; block < kBlocks; ++block) {
        const std::vector<double> without = getTimeRoundTrips(board, rounds / kBlocks);
        std::atomic<bool> stop{false};
        std::thread waiter([&] {
            while (!stop) {
                VelkEvent e{};
                e.timeout = 1000;
                VELK_waitEvent(board, &e);
            }
        });
        emulated.awaitWaiters(1);
        const std::vector<double> with = getTimeRoundTrips(board, rounds / kBlocks);
        stop = true;
        VELK_simEvent(board);  // ends the wait
        waiter.join();
        samples.with.insert(samples.with.end(), with.begin(), with.end());
        samples.without.insert(samples.without.end(), without.begin(), without.end());
        ratios.push_back(median(with) / median(without));
    }
    VELK_flushFIFO(board);
    VELK_close(board);
    samples.ratio = median(ratios);
    return samples;
}

// Reads one number from the process's status file: with "VmRSS:" a line "VmRSS:    5120 kB" gives
// 5120, as strtol skips the blanks and stops at the unit. Gives -1 when no line starts with the
// field.
long pageKb(pid_t pid, const char *field) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind(field, 0) == 0) return std::strtol(line.c_str() + std::strlen(field), nullptr, 10);
    return -1;
}

// Starts the emulator program with one board, uses it with one client,
// then watches it idle.
void emulatorProcess(const char *program) {
    TempDir dir;
    std::optional<EmulatorProcess> emulator;
    VelkBoard *board = nullptr;
    try {
        emulator.emplace(program, dir.path(), std::vector<std::string>{"benchboard"});
        setenv("VELK_DEVICE_DIR", dir.path().c_str(), 1);
        if (emulator->awaitServing("benchboard")) VELK_open(&board, "benchboard");
    } catch (const std::runtime_error &) {}
    if (board == nullptr) {
        std::printf("emulator process: could not reach %s\n", program);
        return;
    }
    const pid_t pid = emulator->pid();
    const double ticksPerSecond = static_cast<double>(sysconf(_SC_CLK_TCK));
    getTimeRoundTrips(board, 5000);
    const long ticks0 = emulator->cpuTicks();
    std::this_thread::sleep_for(std::chrono::seconds(3));
    const double idleCpu = static_cast<double>(emulator->cpuTicks() - ticks0) / ticksPerSecond;
    std::printf("emulator process, one board and one connected client:\n");
    std::printf("  CPU while idle for 3 s: %.3f s\n", idleCpu);
    std::printf("  resident memory: %ld kB (peak %ld kB)   goal < 10240 kB\n", pageKb(pid, "VmRSS:"),
                pageKb(pid, "VmHWM:"));
    VELK_close(board);
}

}  // namespace

int main(int argc, char **argv) {
    const int rounds = 20000;
    TempDir dir;
    setenv("VELK_DEVICE_DIR", dir.path().c_str(), 1);
    velk::emu::SystemClock clock;
    velk::emu::BoardEndpoint endpoint(clock, 0x9070, dir.path(), "benchboard");
    endpoint.start();
    if (argc > 1 && std::strcmp(argv[1], "--clients") == 0) {
        velk::bench::clientThroughput("benchboard");
        return 0;
    }
    if (argc > 1 && std::strcmp(argv[1], "--shared") == 0) {
        velk::bench::sharedHandleThroughput("benchboard");
        return 0;
    }
    VelkBoard *board = nullptr;
    if (VELK_open(&board, "benchboard") != VELK_SUCCESS) return 1;

    rawRoundTrips(2000);  // warm-up
    getTimeRoundTrips(board, 2000);
    const auto [raw, getTime, getTimeRatios] = alternatedWithRaw("benchboard", rounds, getTimeRoundTrips);
    const double rawMedian = median(raw), getTimeMedian = median(getTime);
    std::printf("round trips (%d each), microseconds:\n", rounds);
    std::printf("  raw SOCK_SEQPACKET ping-pong   median %7.2f  p99 %7.2f\n", rawMedian, percentile(raw, 99));
    std::printf("  VELK_getTime                   median %7.2f  p99 %7.2f\n", getTimeMedian, percentile(getTime, 99));
    std::printf("  ratio getTime / raw (median of %zu blocks)   %.2f   goal <= 1.30\n", getTimeRatios.size(),
                median(getTimeRatios));

    const auto late = heartbeatLateness(board, endpoint.board(), 2000);
    std::printf("VELK_waitHeartbeat at 1 kHz, lateness after the edge (%zu waits), microseconds:\n", late.size());
    std::printf("  heartbeat lateness median %7.2f  p99 %7.2f   goal: median < 200\n", median(late),
                percentile(late, 99));

    const auto [raw2, pairs, pairRatios] = alternatedWithRaw("benchboard", rounds, simulateAndTake);
    const double pairMedian = median(pairs), twoRaw = 2 * median(raw2);
    std::printf("VELK_simEvent + VELK_waitEvent (%d pairs), microseconds:\n", rounds);
    std::printf("  median %7.2f  p99 %7.2f  two raw round trips %7.2f\n", pairMedian, percentile(pairs, 99), twoRaw);
    std::printf("  throughput ratio to two raw round trips  %.2f   goal >= 0.75\n", 2 / median(pairRatios));

    const BesideAWait beside = getTimeBesideAWait("benchboard", endpoint.board(), rounds);
    std::printf("VELK_getTime while another thread waits for an event on the same handle, microseconds:\n");
    std::printf("  median %7.2f  p99 %7.2f  without the wait: median %7.2f  p99 %7.2f\n", median(beside.with),
                percentile(beside.with, 99), median(beside.without), percentile(beside.without, 99));
    std::printf("  ratio with / without the wait (median of the blocks)  %.2f\n", beside.ratio);

    VELK_close(board);
    velk::bench::clientThroughput("benchboard");
    velk::bench::sharedHandleThroughput("benchboard");
    endpoint.stop();
    if (argc > 1) emulatorProcess(argv[1]);
    return 0;
}
