// What the shared-memory feed adds to a reading: one precise reading of an
// in-process emulated board (8 bracketed reads), then the feed taking it (the
// sample made of it, the segment's key looked at, the sample written by the
// readers' protocol), timed apart. Prints the
// median and 99th percentile of each over 2000 readings, and of the write
// alone over a million more, against its goal.
//
//   shm_write_bench [UNIT]   (default 240: made here, removed at the end)
#include <sys/ipc.h>
#include <sys/shm.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "board_endpoint.h"
#include "board_sampler.h"
#include "clock.h"
#include "shm_sink.h"
#include "stats.h"
#include "temp_dir.h"

namespace {

using namespace std::chrono;
using velk::bench::median;
using velk::bench::percentile;

constexpr int kReadings = 2000;
constexpr int kWrites = 1'000'000;
constexpr int kBatch = 1000;

double micros(nanoseconds d) { return duration<double, std::micro>(d).count(); }

void removeSegment(int unit) {
    const int id = shmget(syncwright::shmKeyOf(unit), 0, 0);
    if (id >= 0) shmctl(id, IPC_RMID, nullptr);
}

struct QuietLog final : syncwright::Log {
    void write(syncwright::LogLevel, std::string_view) override {}
};

std::string loadAverage() {
    std::ifstream in("/proc/loadavg");
    std::string one, five, fifteen;
    in >> one >> five >> fifteen;
    return one + " " + five + " " + fifteen;
}

}  // namespace

int main(int argc, char **argv) {
    const int unit = argc > 1 ? std::atoi(argv[1]) : 240;
    removeSegment(unit);
    std::string problem;
    auto segment = syncwright::ShmSegment::attach(unit, problem);
    if (!segment) {
        std::fprintf(stderr, "shm_write_bench: %s\n", problem.c_str());
        return 1;
    }
    QuietLog quiet;
    syncwright::ShmSink sink(unit, quiet);
    if (!sink.begin()) return 1;

    velk::testing::TempDir dir;
    setenv("VELK_DEVICE_DIR", dir.path().c_str(), 1);
    velk::emu::SystemClock clock;
    velk::emu::BoardEndpoint endpoint(clock, 0x9070, dir.path(), "benchboard");
    endpoint.start();
    endpoint.board().setOffset(milliseconds(250));
    VelkBoard *board = nullptr;
    if (VELK_open(&board, "benchboard") != VELK_SUCCESS) return 1;
    syncwright::DaemonShared shared;
    shared.running = 1;
    hostclock::SystemHostClock host;
    syncwright::SteadyPauseClock pause;
    const syncwright::SamplingContext context{shared, host, pause, {}};

    std::printf("load average before: %s\n", loadAverage().c_str());
    std::vector<double> readings, writes;
    for (int i = 0; i < kReadings; ++i) {
        const auto t0 = steady_clock::now();
        const syncwright::Reading r = syncwright::takeReading(board, syncwright::SamplingPlan::precise(), context);
        const auto t1 = steady_clock::now();
        sink.take(r);
        const auto t2 = steady_clock::now();
        readings.push_back(micros(t1 - t0));
        writes.push_back(micros(t2 - t1));
    }
    VELK_close(board);
    endpoint.stop();

    // The write alone, many times over: batches of kBatch, each timed once.
    syncwright::ShmSample sample;
    sample.clock = {1700000000, 250'000'000};
    sample.receive = {1700000000, 0};
    std::vector<double> batches;
    for (int b = 0; b < kWrites / kBatch; ++b) {
        const auto t0 = steady_clock::now();
        for (int i = 0; i < kBatch; ++i) {
            sample.receive.tv_nsec = i;
            segment->write(sample);
        }
        batches.push_back(micros(steady_clock::now() - t0) / kBatch);
    }
    std::printf("load average after:  %s\n", loadAverage().c_str());
    std::printf("shared-memory feed, unit %d, %zu readings of 8 reads, microseconds:\n", unit, readings.size());
    std::printf("  the reading itself           median %7.3f  p99 %7.3f\n", median(readings), percentile(readings, 99));
    std::printf("  the feed taking it (%llu sent) median %7.3f  p99 %7.3f   goal < 2\n",
                static_cast<unsigned long long>(sink.sent()), median(writes), percentile(writes, 99));
    std::printf("  write alone (%d in batches of %d) median %7.4f  p99 %7.4f\n", kWrites, kBatch, median(batches),
                percentile(batches, 99));
    segment.reset();
    removeSegment(unit);
    return 0;
}
