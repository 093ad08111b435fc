// `syncwright --ptp4l-release [SOCKET]`: tells the ptp4l whose management
// socket is SOCKET (default /var/run/ptp4l) that its grandmaster time has no
// traceable source any more: clockClass 248, the internal oscillator, what a
// run with --ptp4l tells it as it ends. For the service manager to run after
// a run that could not (killed or crashed: ExecStopPost), so that ptp4l does
// not go on announcing a board nothing follows.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "log.h"

namespace syncwright {

struct Ptp4lRelease {
    std::string socket;
    bool help = false;
};

struct ParsedPtp4lRelease {
    std::optional<Ptp4lRelease> request;
    std::string error;  // why not, when there is none
};

// `args`: the words after --ptp4l-release.
ParsedPtp4lRelease parsePtp4lRelease(const std::vector<std::string> &args);

// Sends the settings and waits up to `answer` for ptp4l's confirmation.
// 0 when ptp4l confirmed them, or when no ptp4l is there (nothing is
// announced then); 1 when it did not confirm, with the reason logged.
int releasePtp4l(const Ptp4lRelease &request, Log &log, std::chrono::milliseconds answer = std::chrono::seconds(2));

// The program's entry: argv[1] is "--ptp4l-release". Exit status 0, 1 as
// above, 2 for a bad command line.
int ptp4lReleaseMain(int argc, char **argv);

}  // namespace syncwright
