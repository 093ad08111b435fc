// syncwright without a window: the worker with the feeds of the command line
// (feed_table.h: stepping the host clock, chronyd's SOCK reference clock,
// NTP shared memory, ptp4l's grandmaster settings; with them the metrics
// file and the service manager's notifications), its settings read from "daemon.ini",
// its messages on standard error, until it is told to stop. The worker's
// lifecycle is the window's, a ClockSyncController. No Qt: the program calls
// it before any application object exists.
#pragma once

#include <unistd.h>

#include <optional>

#include "clock_privilege.h"
#include "headless_options.h"
#include "hostclock/host_clock.h"
#include "pause_clock.h"
#include "settings_file.h"

namespace syncwright {

inline constexpr int kHeadlessStopped = 0;  // stopped when told to
inline constexpr int kHeadlessFailed = 1;   // settings, board or feed unusable
inline constexpr int kHeadlessUsage = 2;    // bad command line

// What a run uses; null members take the real ones.
struct HeadlessServices {
    hostclock::HostClock *hostClock = nullptr;
    PauseClock *pauseClock = nullptr;
    ClockPrivilege *privilege = nullptr;
    // Readable: the run ends. The program's is a signalfd of SIGTERM and
    // SIGINT; tests use an eventfd.
    int stopFd = -1;
    // Where the log lines go.
    int logFd = STDERR_FILENO;
};

// The settings of `options`' file as a run uses them, or none with the
// reason logged: a file named with --config must be there and complete, the
// interval and the device name within their bounds.
std::optional<Settings> usableSettings(const HeadlessOptions &options, Log &log);

// One run: reads the settings, opens the board through a
// ClockSyncController, starts its worker (the first reading at once) with
// the feeds of `options` and waits for stopFd. A board that stops answering
// is opened again meanwhile (BoardKeeper). Then it stops and joins the
// worker, clears the clock privilege again (stepping feed) and closes the
// board. Returns kHeadlessStopped, or kHeadlessFailed (with the reason
// logged) when the settings cannot be used, the board cannot be opened at
// the start or the feeds cannot begin.
int runHeadless(const HeadlessOptions &options, const HeadlessServices &services);

// The program's entry for `syncwright --headless ARGS...`: argv[0] is the
// program and argv[1] "--headless". Parses ARGS (usage on standard error and
// kHeadlessUsage when they are wrong; --help prints it on standard output
// and returns 0), blocks SIGTERM and SIGINT and runs until one arrives.
int headlessMain(int argc, char **argv);

}  // namespace syncwright
