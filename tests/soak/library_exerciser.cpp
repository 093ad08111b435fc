/*
 * Runs one thread that draws calls at random from a table and makes them on a board handle, timing
 * each through the watchdog and tallying the outcome. The handle is a local of the thread's loop:
 * null means the next round must open the board first, and a close that succeeds sets it back to
 * null. The counters are shared atomics, so several exercisers can add to the same totals. Ending
 * is cooperative: a flag is read between rounds, then the thread tries to close its handle and is
 * joined.
 */
#include "library_exerciser.h"

#include <chrono>
#include <random>

#include "velk_api.h"

namespace velk::soak {
namespace {

using std::chrono::milliseconds;

struct Call {
    // Needs static storage, as the literals below have: the watchdog keeps the bare pointer and
    // prints it from its own thread.
    const char *name;
    bool waits;  // carries a time-out of its own
    // The entries are lambdas without captures, so they convert to this plain pointer; those that
    // do not wait ignore `timeoutMs`.
    VelkStatus (*run)(VelkBoard *board, uint32_t timeoutMs);
};

const Call kCalls[] = {
    {"VELK_getTime", false,
     [](VelkBoard *b, uint32_t) {
         VelkTime t{};
         return VELK_getTime(b, &t);
     }},
    {"VELK_getDate", false,
     [](VelkBoard *b, uint32_t) {
         VelkDate d{};
         return VELK_getDate(b, &d);
     }},
    {"VELK_synchStatus", false,
     [](VelkBoard *b, uint32_t) {
         uint8_t s[4] = {};
         return VELK_synchStatus(b, s);
     }},
    // Synchronize mode, so that the worker's readings go through.
    {"VELK_synchControl", false,
     [](VelkBoard *b, uint32_t) {
         uint8_t s[4] = {1, 0, 0, 0};
         return VELK_synchControl(b, s);
     }},
    {"VELK_simEvent", false, [](VelkBoard *b, uint32_t) { return VELK_simEvent(b); }},
    {"VELK_flushFIFO", false, [](VelkBoard *b, uint32_t) { return VELK_flushFIFO(b); }},
    {"VELK_getDriver", false,
     [](VelkBoard *b, uint32_t) {
         char v[7];
         return VELK_getDriver(b, v);
     }},
    {"VELK_getLatitude", false,
     [](VelkBoard *b, uint32_t) {
         VelkPosition p{};
         return VELK_getLatitude(b, &p);
     }},
    {"VELK_peek", false,
     [](VelkBoard *b, uint32_t) {
         VelkRegister r{0x10, 0};
         return VELK_peek(b, &r);
     }},
    {"VELK_poke", false,
     [](VelkBoard *b, uint32_t) {
         const VelkRegister r{0x10, 7};
         return VELK_poke(b, &r);
     }},
    {"VELK_setPropDelayCorr", false,
     [](VelkBoard *b, uint32_t) {
         const int32_t c = 12;
         return VELK_setPropDelayCorr(b, &c);
     }},
    {"VELK_waitEvent", true,
     [](VelkBoard *b, uint32_t t) {
         VelkEvent e{};
         e.timeout = t;
         return VELK_waitEvent(b, &e);
     }},
    {"VELK_waitHeartbeat", true, [](VelkBoard *b, uint32_t t) { return VELK_waitHeartbeat(b, &t); }},
    {"VELK_waitMatch", true, [](VelkBoard *b, uint32_t t) { return VELK_waitMatch(b, &t); }},
};

}  // namespace

// The thread starts inside the initializer list. `thread_` is the last member declared, so the
// name, the references and `stopping_` are ready before run() reads them.
LibraryExerciser::LibraryExerciser(std::string deviceName, Watchdog::Activity &activity, ExerciserCounts &counts,
                                   uint32_t seed)
    : deviceName_(std::move(deviceName)), activity_(activity), counts_(counts), thread_([this, seed] { run(seed); }) {}

LibraryExerciser::~LibraryExerciser() { stop(); }

// May be called twice, as when the destructor follows an explicit stop: after the first join the
// thread is no longer joinable.
void LibraryExerciser::stop() {
    stopping_ = true;
    if (thread_.joinable()) thread_.join();
}

void LibraryExerciser::run(uint32_t seed) {
    std::mt19937 random(seed);
    auto chance = [&](unsigned oneIn) { return random() % oneIn == 0; };
    VelkBoard *board = nullptr;

    auto closeBoard = [&] {
        Watchdog::Bound bound(activity_, "VELK_close", kMargin + kSlack);
        ++counts_.closes;
        if (VELK_close(board) == VELK_SUCCESS)
            board = nullptr;
        else
            ++counts_.refusedCloses;  // still open and usable
    };

    while (!stopping_) {
        if (board == nullptr) {
            VelkStatus status;
            {
                // The connect and the open request each have the margin.
                Watchdog::Bound bound(activity_, "VELK_open", 2 * kMargin + kSlack);
                status = VELK_open(&board, deviceName_.c_str());
            }
            ++counts_.opens;
            if (status != VELK_SUCCESS) {
                ++counts_.failedOpens;
                std::this_thread::sleep_for(milliseconds(50));  // the emulator is restarting
                continue;
            }
        }
        const Call &call = kCalls[random() % std::size(kCalls)];
        // 0 to 199 ms for a waiting call. A draw of 150 makes the bound below 150 + 5000 + 3000 =
        // 8150 ms.
        const uint32_t timeoutMs = call.waits ? static_cast<uint32_t>(random() % 200) : 0;
        VelkStatus status;
        {
            Watchdog::Bound bound(activity_, call.name, milliseconds(timeoutMs) + kMargin + kSlack);
            status = call.run(board, timeoutMs);
        }
        ++counts_.calls;
        // The mask keeps the index inside the sixteen counters whatever the status is: 17 would be
        // counted under 1.
        ++counts_.byStatus[status & 15];
        // A failed call may mean the board is gone: closing tells (a gone
        // board is released, a live one may refuse). Sometimes a healthy
        // board is closed and opened again too.
        if ((status == VELK_REQUEST_FAILED && chance(2)) || chance(200)) closeBoard();
        std::this_thread::sleep_for(milliseconds(random() % 5));
    }
    // Faults are cleared by now, or the board is gone: either way it closes.
    for (int attempt = 0; board != nullptr && attempt < 20; ++attempt) closeBoard();
}

}  // namespace velk::soak
