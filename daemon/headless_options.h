// The command line of `syncwright --headless`: everything after that word.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "board_sampler.h"

namespace syncwright {

enum class Feed {
    Step,    // set the host clock from each reading, as the window does
    Chrony,  // send each reading to chronyd's SOCK reference clock
};

inline constexpr const char *kDefaultChronySocket = "/run/chrony/velk.sock";

struct HeadlessOptions {
    // "daemon.ini" in the current directory unless --config names a file.
    std::string configPath = "daemon.ini";
    bool configNamed = false;
    Feed feed = Feed::Step;
    std::string chronySocket = kDefaultChronySocket;
    int samples = kDefaultSamples;
    bool verbose = false;
    bool help = false;
    // Rewritten after every reading when set: metrics for node_exporter's
    // textfile collector.
    std::string metricsFile;
};

struct ParsedHeadlessOptions {
    std::optional<HeadlessOptions> options;
    std::string error;  // why not, when there are none
};

// `args`: the words after --headless. Options take their value as the next
// word or after "=". --chrony-socket and --samples belong to the chrony feed
// and are refused with the stepping one.
ParsedHeadlessOptions parseHeadlessOptions(const std::vector<std::string> &args);

// The usage text, ending in a newline.
const char *headlessUsage();

}  // namespace syncwright
