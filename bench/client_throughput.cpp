#include "client_throughput.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <thread>
#include <utility>
#include <vector>

#include <sys/resource.h>

#include "raw_echo.h"
#include "stats.h"
#include "velk_api.h"

namespace velk::bench {
namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr int kClientCounts[] = {1, 2, 4, 8, 16};
// The raw and the board runs take turns this many times for each number of
// clients, so that a change in the machine's load, and where the threads
// land, weigh on both alike.
constexpr int kTurns = 15;
constexpr auto kSettle = 30ms;
constexpr auto kWindow = 60ms;

// The process's CPU time so far (every thread, user and system), in µs.
double processCpuMicros() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    auto micros = [](const timeval &t) { return static_cast<double>(t.tv_sec) * 1e6 + static_cast<double>(t.tv_usec); };
    return micros(usage.ru_utime) + micros(usage.ru_stime);
}

// Round trips a second, and the CPU time each took (both ends).
struct Rate {
    double perSecond = 0;
    double cpuMicros = 0;
};

// One client's count of round trips, on a cache line of its own.
struct alignas(64) Counter {
    std::atomic<uint64_t> trips{0};
};

// `count` client threads, each calling `trip(i)` over and over while they
// run and parked in between, so that no thread is started while measuring.
class Clients {
public:
    Clients(int count, std::function<bool(int)> trip)
        : trip_(std::move(trip)), counters_(static_cast<std::size_t>(count)) {
        for (int i = 0; i < count; ++i) threads_.emplace_back([this, i] { serve(i); });
    }
    ~Clients() {
        state_ = kStop;
        state_.notify_all();
        for (auto &t : threads_) t.join();
    }
    Clients(const Clients &) = delete;
    Clients &operator=(const Clients &) = delete;

    // Round trips a second of all of them, counted over a window once they
    // all run, and the process's CPU time per round trip meanwhile (the other
    // side's threads are parked): a figure a busy machine disturbs less.
    Rate throughput() {
        state_ = kRun;
        state_.notify_all();
        std::this_thread::sleep_for(kSettle);
        const uint64_t before = total();
        const double cpuBefore = processCpuMicros();
        const auto t0 = Clock::now();
        std::this_thread::sleep_for(kWindow);
        const uint64_t after = total();
        const double cpu = processCpuMicros() - cpuBefore;
        const double seconds = std::chrono::duration<double>(Clock::now() - t0).count();
        state_ = kPark;
        const auto trips = static_cast<double>(after - before);
        return {trips / seconds, trips > 0 ? cpu / trips : 0};
    }

private:
    enum State { kPark, kRun, kStop };

    void serve(int i) {
        Counter &mine = counters_[static_cast<std::size_t>(i)];
        for (;;) {
            const int state = state_.load();
            if (state == kStop) return;
            // Parked, or stopped by a failed round trip until the next change.
            if (state != kRun || !trip_(i)) {
                state_.wait(state);
                continue;
            }
            mine.trips.fetch_add(1, std::memory_order_relaxed);
        }
    }

    uint64_t total() const {
        uint64_t sum = 0;
        for (const Counter &c : counters_) sum += c.trips.load(std::memory_order_relaxed);
        return sum;
    }

    std::function<bool(int)> trip_;
    std::vector<Counter> counters_;
    std::atomic<int> state_{kPark};
    std::vector<std::thread> threads_;
};

struct Comparison {
    double raw = 0;       // round trips a second, median over the turns
    double board = 0;     // VELK_getTime calls a second, likewise
    double ratio = 0;     // board / raw, median of the turns' ratios
    double rawCpu = 0;    // CPU µs per round trip, median over the turns
    double boardCpu = 0;  // likewise per call
};

// One turn: new connections and echoes, so new server threads on both sides
// (where the scheduler puts them sets a round trip's cost, by a third here),
// then both measured, `boardFirst` saying which goes first.
void oneTurn(const char *name, int clients, bool boardFirst, Rate &r, Rate &b) {
    std::vector<VelkBoard *> boards(static_cast<std::size_t>(clients), nullptr);
    std::vector<std::unique_ptr<velk::testing::RawEcho>> echoes;
    for (int i = 0; i < clients; ++i) {
        VELK_open(&boards[static_cast<std::size_t>(i)], name);
        echoes.push_back(std::make_unique<velk::testing::RawEcho>());
    }
    {
        Clients raw(clients, [&](int i) { return echoes[static_cast<std::size_t>(i)]->roundTrip(); });
        Clients board(clients, [&](int i) {
            VelkTime t{};
            return VELK_getTime(boards[static_cast<std::size_t>(i)], &t) == VELK_SUCCESS;
        });
        if (boardFirst) {
            b = board.throughput();
            r = raw.throughput();
        } else {
            r = raw.throughput();
            b = board.throughput();
        }
    }
    for (VelkBoard *board : boards) VELK_close(board);
}

Comparison compare(const char *name, int clients) {
    std::vector<double> raws, boardRates, ratios, rawCpus, boardCpus;
    for (int turn = 0; turn < kTurns; ++turn) {
        // Each goes first in every other turn.
        Rate r, b;
        oneTurn(name, clients, turn % 2 == 1, r, b);
        raws.push_back(r.perSecond);
        boardRates.push_back(b.perSecond);
        ratios.push_back(r.perSecond > 0 ? b.perSecond / r.perSecond : 0);
        rawCpus.push_back(r.cpuMicros);
        boardCpus.push_back(b.cpuMicros);
    }
    return {median(raws), median(boardRates), median(ratios), median(rawCpus), median(boardCpus)};
}

}  // namespace

void clientThroughput(const char *board) {
    std::printf(
        "clients at once, each on its own connection: VELK_getTime on one board against the raw\n"
        "socket echo, %d turns of %lld ms each side by side, round trips a second (and the CPU\n"
        "time of each, both ends, in microseconds):\n",
        kTurns, static_cast<long long>(kWindow.count()));
    double worst = 0;
    bool first = true;
    for (const int clients : kClientCounts) {
        const Comparison c = compare(board, clients);
        std::printf("  %2d client%s  raw %9.0f  board %9.0f  ratio %.2f   CPU raw %5.1f  board %5.1f\n", clients,
                    clients == 1 ? " " : "s", c.raw, c.board, c.ratio, c.rawCpu, c.boardCpu);
        if (clients == 1 && c.ratio > 0)
            std::printf("  one client's round trip against the raw one (P1)  %.3f   goal <= 1.05\n", 1 / c.ratio);
        if (first || c.ratio < worst) worst = c.ratio;
        first = false;
    }
    std::printf("  lowest ratio board / raw over 1 to 16 clients  %.2f   goal >= 0.85\n", worst);
}

}  // namespace velk::bench
