// The command line of `syncwright --headless`: everything after that word.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "board_health.h"
#include "board_sampler.h"
#include "feed_choice.h"

namespace syncwright {

struct HeadlessOptions {
    // "daemon.ini" in the current directory unless --config names a file.
    std::string configPath = "daemon.ini";
    bool configNamed = false;
    // The feeds of the run and their values, as the command line chose them.
    FeedChoice choice = headlessFeedChoice();
    bool verbose = false;
    bool help = false;
    // Each option given, by its long name ("--holdover"), in order.
    std::vector<std::string> given;
};

struct ParsedHeadlessOptions {
    std::optional<HeadlessOptions> options;
    std::string error;  // why not, when there are none
};

// `args`: the words after --headless. Options take their value as the next
// word or after "=". --feed may be given more than once for several time
// servers' feeds, never the stepping one beside another (feed_table.h). A
// feed's value option (--chrony-socket, --shm-unit) is refused without its
// feed, --samples without a time server's.
ParsedHeadlessOptions parseHeadlessOptions(const std::vector<std::string> &args);

// Why the --ptp4l socket cannot be used, found on the file system (there
// and not a socket): "" when it can, or when there is no PTP feed. A command line error (exit status 2).
std::string ptp4lSocketRefusal(const HeadlessOptions &options);

// The usage text, ending in a newline.
const char *headlessUsage();

}  // namespace syncwright
