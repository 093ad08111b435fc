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
    // ptp4l's management socket (--ptp4l), whose grandmaster settings
    // follow the board's health; none when empty.
    std::string ptp4lSocket;
    // Further --feed options after the first, in order; feedNamed once the
    // first replaced the default.
    std::vector<Feed> moreFeeds;
    bool feedNamed = false;
    int shmUnit = kDefaultShmUnit;
    // Each option given, by its long name ("--holdover"), in order.
    std::vector<std::string> given;
};

struct ParsedHeadlessOptions {
    std::optional<HeadlessOptions> options;
    std::string error;  // why not, when there are none
};

// The feeds a headless run of `options` asks for: the feed, a log line for
// every reading, the metrics file, and the service manager.
FeedChoice feedChoiceOf(const HeadlessOptions &options);

// `args`: the words after --headless. Options take their value as the next
// word or after "=". --feed may be given more than once for several time
// servers' feeds, never the stepping one beside another. --chrony-socket
// belongs to the chrony feed, --shm-unit to the shared-memory one, --samples
// to either, and each is refused without its feed.
ParsedHeadlessOptions parseHeadlessOptions(const std::vector<std::string> &args);

// Why the --ptp4l socket cannot be used, found on the file system (there
// and not a socket): "" when it can. A command line error (exit status 2).
std::string ptp4lSocketRefusal(const HeadlessOptions &options);

// The usage text, ending in a newline.
const char *headlessUsage();

}  // namespace syncwright
