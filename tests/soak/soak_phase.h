// One stretch of the fault soak: an emulated board process, two threads of
// random library calls and Syncwright's worker run against it while faults
// are injected through its control socket, its connections are dropped and
// the process is killed and started again. At the end everything is
// stopped, closed and joined, so the process is back where it began.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <array>
#include <cstddef>
#include <string>

#include "library_exerciser.h"
#include "watchdog.h"

namespace velk::soak {

struct PhaseSettings {
    std::string emulatorProgram;
    std::chrono::seconds length{60};
    uint32_t seed = 1;
};

// What the soak does to the board and the worker, besides the library calls.
enum class Action { Fail, Delay, Clear, Drop, Stall, Resume, ReferenceOff, ReferenceOn, WorkerCycle, Restart, Count };

const char *nameOf(Action action);

struct PhaseTotals {
    ExerciserCounts library;
    // How often each action was taken (a fixed table: the totals allocate
    // nothing while the process's memory is measured).
    std::array<uint64_t, static_cast<std::size_t>(Action::Count)> actions{};
    uint64_t emulatorStarts = 0;
    uint64_t emulatorCrashes = 0;  // ended by themselves
    uint64_t failedStarts = 0;     // an emulator that never said it serves
    uint64_t controlUnanswered = 0;
    uint64_t workerStarts = 0;
    uint64_t workerOpenFailures = 0;
    uint64_t clockSettings = 0;  // readings the worker made and set
    uint64_t workerMessages = 0;
};

// Runs one stretch; false when it could not run at all (no emulator).
bool runPhase(const PhaseSettings &settings, Watchdog &watchdog, PhaseTotals &totals);

}  // namespace velk::soak
