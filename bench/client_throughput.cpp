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
    double base = 0;      // round trips a second of the yardstick, median over the turns
    double tried = 0;     // VELK_getTime calls a second of what is measured against it, likewise
    double ratio = 0;     // tried / base, median of the turns' ratios
    double baseCpu = 0;   // CPU µs per round trip, median over the turns
    double triedCpu = 0;  // likewise per call
};

// One turn: new connections on both sides, so new server threads (where the
// scheduler puts them sets a round trip's cost, by a third here), then both
// measured, the tried side first when `triedFirst`.
using Turn = std::function<void(int clients, bool triedFirst, Rate &base, Rate &tried)>;

void measureBoth(Clients &base, Clients &tried, bool triedFirst, Rate &b, Rate &t) {
    if (triedFirst) {
        t = tried.throughput();
        b = base.throughput();
    } else {
        b = base.throughput();
        t = tried.throughput();
    }
}

bool getTime(VelkBoard *board) {
    VelkTime t{};
    return VELK_getTime(board, &t) == VELK_SUCCESS;
}

std::vector<VelkBoard *> openBoards(const char *name, int count) {
    std::vector<VelkBoard *> boards(static_cast<std::size_t>(count), nullptr);
    for (VelkBoard *&board : boards) VELK_open(&board, name);
    return boards;
}

void closeBoards(const std::vector<VelkBoard *> &boards) {
    for (VelkBoard *board : boards) VELK_close(board);
}

// The raw echo against the board, each client with its own connection.
Turn rawAgainstBoard(const char *name) {
    return [name](int clients, bool triedFirst, Rate &r, Rate &b) {
        const std::vector<VelkBoard *> boards = openBoards(name, clients);
        std::vector<std::unique_ptr<velk::testing::RawEcho>> echoes;
        for (int i = 0; i < clients; ++i) echoes.push_back(std::make_unique<velk::testing::RawEcho>());
        {
            Clients raw(clients, [&](int i) { return echoes[static_cast<std::size_t>(i)]->roundTrip(); });
            Clients board(clients, [&](int i) { return getTime(boards[static_cast<std::size_t>(i)]); });
            measureBoth(raw, board, triedFirst, r, b);
        }
        closeBoards(boards);
    };
}

// Threads with a handle each against as many threads on one handle.
Turn ownHandlesAgainstOne(const char *name) {
    return [name](int threads, bool triedFirst, Rate &own, Rate &shared) {
        const std::vector<VelkBoard *> boards = openBoards(name, threads);
        const std::vector<VelkBoard *> one = openBoards(name, 1);
        {
            Clients separate(threads, [&](int i) { return getTime(boards[static_cast<std::size_t>(i)]); });
            Clients together(threads, [&](int) { return getTime(one[0]); });
            measureBoth(separate, together, triedFirst, own, shared);
        }
        closeBoards(boards);
        closeBoards(one);
    };
}

Comparison compare(int clients, const Turn &turn) {
    std::vector<double> bases, trieds, ratios, baseCpus, triedCpus;
    for (int i = 0; i < kTurns; ++i) {
        // Each goes first in every other turn.
        Rate b, t;
        turn(clients, i % 2 == 1, b, t);
        bases.push_back(b.perSecond);
        trieds.push_back(t.perSecond);
        ratios.push_back(b.perSecond > 0 ? t.perSecond / b.perSecond : 0);
        baseCpus.push_back(b.cpuMicros);
        triedCpus.push_back(t.cpuMicros);
    }
    return {median(bases), median(trieds), median(ratios), median(baseCpus), median(triedCpus)};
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
        const Comparison c = compare(clients, rawAgainstBoard(board));
        std::printf("  %2d client%s  raw %9.0f  board %9.0f  ratio %.2f   CPU raw %5.1f  board %5.1f\n", clients,
                    clients == 1 ? " " : "s", c.base, c.tried, c.ratio, c.baseCpu, c.triedCpu);
        if (clients == 1 && c.ratio > 0)
            std::printf("  one client's round trip against the raw one (P1)  %.3f   goal <= 1.05\n", 1 / c.ratio);
        if (first || c.ratio < worst) worst = c.ratio;
        first = false;
    }
    std::printf("  lowest ratio board / raw over 1 to 16 clients  %.2f   goal >= 0.85\n", worst);
}

void sharedHandleThroughput(const char *board) {
    std::printf(
        "threads on one handle against as many threads with a handle each: VELK_getTime on one\n"
        "board, %d turns of %lld ms each side by side, calls a second (and the CPU time of each):\n",
        kTurns, static_cast<long long>(kWindow.count()));
    double worst = 0;
    bool first = true;
    for (const int threads : kClientCounts) {
        const Comparison c = compare(threads, ownHandlesAgainstOne(board));
        std::printf("  %2d thread%s  own handles %9.0f  one handle %9.0f  ratio %.2f   CPU own %5.1f  one %5.1f\n",
                    threads, threads == 1 ? " " : "s", c.base, c.tried, c.ratio, c.baseCpu, c.triedCpu);
        if (first || c.ratio < worst) worst = c.ratio;
        first = false;
    }
    std::printf("  lowest ratio one handle / own handles over 1 to 16 threads  %.2f   goal >= 0.85\n", worst);
}

}  // namespace velk::bench
