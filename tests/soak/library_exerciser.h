// A thread that keeps one board handle busy with random library calls: it
// opens the board when it has none, closes it when a call fails (a board
// that refuses the close keeps being used), and now and then closes and
// opens it again of its own accord. Every call is bounded by the watchdog.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <string>
#include <thread>

#include "watchdog.h"

namespace velk::soak {

struct ExerciserCounts {
    std::atomic<uint64_t> calls{0};
    std::array<std::atomic<uint64_t>, 16> byStatus{};
    std::atomic<uint64_t> opens{0}, failedOpens{0}, closes{0}, refusedCloses{0};
};

class LibraryExerciser {
public:
    // Starts at once on `deviceName` (found through VELK_DEVICE_DIR).
    LibraryExerciser(std::string deviceName, Watchdog::Activity &activity, ExerciserCounts &counts, uint32_t seed);
    // Stops and joins; the handle is closed by then.
    ~LibraryExerciser();
    LibraryExerciser(const LibraryExerciser &) = delete;
    LibraryExerciser &operator=(const LibraryExerciser &) = delete;

    // Asks the thread to end after its current call and waits for it. Its
    // board is closed first: call when the board accepts closes again (its
    // faults cleared) or is gone.
    void stop();

private:
    void run(uint32_t seed);

    const std::string deviceName_;
    Watchdog::Activity &activity_;
    ExerciserCounts &counts_;
    std::atomic<bool> stopping_{false};
    std::thread thread_;
};

}  // namespace velk::soak
