// Between velkpanel's launcher (panel/launcher) and the program's part that
// it loads, velkpanel-program.so (everything that needs the toolkit): the
// entry, and how the start-up's time is told. Plain C++ without Qt, for the
// launcher's sake.
#pragma once

#include "startup_clock.h"

namespace velkpanel {

// A milestone of the start-up: its name (a string literal), when it was
// passed (µs since 1970) and the process's CPU time then (µs, every thread).
struct StartupMoment {
    const char *milestone;
    long long epochUs;
    long long cpuUs;
};

inline StartupMoment startupMoment(const char *milestone) {
    return {milestone, startup::epochMicros(), startup::cpuMicros()};
}

}  // namespace velkpanel

// The name the launcher looks the entry up by.
#define VELKPANEL_PROGRAM_ENTRY "velkpanel_program_main"

// The program's main: argc and argv as main had them, and the milestones the
// launcher passed (count of them), oldest first.
extern "C" int velkpanel_program_main(int argc, char **argv, const velkpanel::StartupMoment *passed, int count);
