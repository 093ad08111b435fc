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
    Feed feed = Feed::Step;
    std::string chronySocket = kDefaultChronySocket;
    int samples = kDefaultSamples;
    // --holdover: 0 to kMaxHoldoverBudget.
    std::chrono::seconds holdover{0};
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

// The feeds a headless run of `options` asks for: the feed, a log line for
// every reading, the metrics file, and the service manager.
FeedChoice feedChoiceOf(const HeadlessOptions &options);

// `args`: the words after --headless. Options take their value as the next
// word or after "=". --chrony-socket and --samples belong to the chrony feed
// and are refused with the stepping one.
ParsedHeadlessOptions parseHeadlessOptions(const std::vector<std::string> &args);

// The usage text, ending in a newline.
const char *headlessUsage();

}  // namespace syncwright
