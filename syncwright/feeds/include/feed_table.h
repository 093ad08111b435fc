// The table of feeds, as a reference clock driver table is: an entry for
// each feed names it, says how it is chosen and what it goes with, takes its
// value from the command line, makes its sink (with the counts the metrics
// keep of it), and describes it for --help, the run's log and --print-config.
// A new feed is a new entry (feed_table.cpp) and a folder of its own.
#pragma once

#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "feed_choice.h"
#include "feed_tally.h"
#include "reading_sink.h"

namespace syncwright {

// What a feed does with the board's time: what it goes with, and how the
// board is read for it.
enum class FeedKind {
    // Sets the host clock itself, so it goes with no time server's feed; the
    // board is read once a reading, within the seconds window. Chosen by
    // --feed NAME.
    Steps,
    // Hands each reading to a time server (chronyd, ntpd), which steers the
    // clock; any number of them go together, and the board is read `samples`
    // times a reading. Chosen by --feed NAME; --print-config writes the
    // server's lines for it.
    TimeServer,
    // Goes beside any feed. Chosen by an option of its own, --NAME [VALUE].
    Beside,
};

// A feed's sink, and its counts when the metrics count its samples.
struct MadeFeed {
    std::unique_ptr<ReadingSink> sink;
    const CountedFeed *counts = nullptr;
};

struct FeedEntry {
    Feed feed = Feed::Step;
    // "chrony": the word of --feed, or of the option that chooses a feed
    // beside (--ptp4l); the label of its samples in the metrics.
    const char *name = "";
    FeedKind kind = FeedKind::TimeServer;
    // The option of the feed's own value ("--chrony-socket"), refused without
    // the feed; null when it has none. A feed beside takes its value (which
    // may be left out) with --NAME itself.
    const char *valueOption = nullptr;
    // Takes `value` into `choice`: empty, or why not ("--shm-unit takes ...").
    std::string (*takeValue)(FeedChoice &choice, const std::string &value) = nullptr;
    // A feed beside: the value --NAME takes when none follows it.
    const char *defaultValue = nullptr;
    // Its lines of --help: how it is chosen, and its value option's (listed
    // after every feed's choosing lines); each line ends in a newline.
    std::string help = {};
    std::string valueHelp = {};
    // Its sink for a run of `choice`.
    MadeFeed (*make)(const FeedChoice &choice, const FeedServices &services) = nullptr;
    // What the run's first log line says of it: "sent to chronyd at PATH (8
    // reads each)".
    std::string (*describe)(const FeedChoice &choice, bool dryRun) = nullptr;
    // The command line that chooses it as `choice` does, for --print-config's
    // comment: "--feed chrony --chrony-socket PATH". Null but for TimeServer.
    std::string (*commandWords)(const FeedChoice &choice) = nullptr;
    // Why a run of `choice` cannot start, found before anything is read
    // ("--chrony-socket PATH: refused: ..."); empty when it can. Null when
    // there is nothing to look at.
    std::string (*startRefusal)(const FeedChoice &choice) = nullptr;
    // What it needs to know of the board's receiver, which the worker reads
    // with each reading (Reading::receiver); a feed never asks the board.
    ReceiverReads receiver = ReceiverReads::Never;
};

// Whether `choice` hands readings to a time server (a TimeServer feed).
bool feedsTimeServer(const FeedChoice &choice);

// Every feed, in the order of --help.
std::span<const FeedEntry> feedTable();
const FeedEntry &entryOf(Feed feed);
// The entry called `name` (chosen by --feed NAME, or --NAME beside); null
// when there is none.
const FeedEntry *feedNamed(std::string_view name);

}  // namespace syncwright
