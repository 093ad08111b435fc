// `syncwright --print-config chrony|ntpd [FEED OPTIONS]`: the configuration
// lines that make the time server read the feeds as given, for its conf.d
// folder, on standard output. The settings file is read as a headless run
// reads it, never written; the board, when it can be opened, is read a few
// times to measure the precision.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "headless_options.h"
#include "hostclock/host_clock.h"
#include "log.h"
#include "refclock_config.h"

namespace syncwright {

inline constexpr int kPrecisionReadings = 5;

struct PrintConfigRequest {
    TimeServer server = TimeServer::Chrony;
    // The feeds as a headless run would take them; without --feed, chrony's
    // own (SOCK) for chrony and shared memory for ntpd.
    HeadlessOptions options;
    // Options of a headless run given that change nothing in the lines
    // ("--holdover", "--ptp4l", ...), each once, in order: told, not refused,
    // so that a unit's command line can be given as it is.
    std::vector<std::string> changingNothing;
};

struct ParsedPrintConfig {
    std::optional<PrintConfigRequest> request;
    std::string error;
};

// `args`: the words after --print-config, the server's name first. A
// chrony socket path must be absolute and hold no space or control byte:
// the line written must say that path and nothing more.
ParsedPrintConfig parsePrintConfig(const std::vector<std::string> &args);

// The lines for `request`, each ending in a newline, in `out`; what was
// measured or assumed, and any reason to stop, in `log`. Returns 0, or 1
// when the settings cannot be used or their interval suits no poll.
int printConfig(const PrintConfigRequest &request, std::string &out, Log &log, hostclock::HostClock &hostClock);

// The program's entry: argv[1] is "--print-config". Exit status 0, 1 as
// above or when standard output is closed or cannot take the lines (a full
// disk), or 2 (with the usage on standard error) for a bad command line.
int printConfigMain(int argc, char **argv);

}  // namespace syncwright
