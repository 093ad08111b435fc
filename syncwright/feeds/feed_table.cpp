/*
 * Holds the one table that defines each feed: its name, kind, option, help text and the functions
 * that make, describe and check it. Command-line values pass through a take function, which stores
 * them in the FeedChoice or returns the reason for refusing; the make functions later build sinks
 * from that choice. Other code reaches the entries through the lookups at the end, so a feed's
 * particulars stay here.
 */
#include "feed_table.h"

#include <sys/un.h>

#include <charconv>

#include "chrony_sock_sink.h"
#include "chrony_socket_path.h"
#include "ptp4l_sink.h"
#include "shm_sink.h"
#include "shm_unit.h"
#include "step_clock_sink.h"

namespace syncwright {
namespace {

// The longest path a Unix socket's address holds.
constexpr std::size_t kMaxSocketPath = sizeof(sockaddr_un{}.sun_path) - 1;

// `feed`, its samples counted in the metrics.
template <class Sink>
MadeFeed counted(std::unique_ptr<Sink> feed) {
    // Taken before the move empties `feed`. It points into the sink that MadeFeed then owns, so it
    // must not be used after that sink is gone.
    const CountedFeed *counts = feed.get();
    return MadeFeed{std::move(feed), counts};
}

// Empty means the path fits. The limit leaves one byte of sun_path for the terminating zero; with
// a 108-byte sun_path the refusal reads "--chrony-socket needs a path of 1 to 107 bytes".
std::string socketPathRefusal(const char *needs, const std::string &path) {
    if (!path.empty() && path.size() <= kMaxSocketPath) return {};
    return std::string(needs) + " of 1 to " + std::to_string(kMaxSocketPath) + " bytes";
}

// The flag changes only the wording here; it does not make the sink a dry run.
std::string stepDescription(const FeedChoice &, bool dryRun) {
    return dryRun ? "stepping the host clock (dry run)" : "stepping the host clock";
}

// Not wrapped in counted(), so no sample counts are handed over for the metrics.
MadeFeed makeStep(const FeedChoice &, const FeedServices &services) {
    return {
        std::make_unique<StepClockSink>(services.shared, services.hostClock, services.privilege, services.messages)};
}

// Checks only the length; what is at the path is looked at by chronyStartRefusal(). A refused path
// leaves `choice` as it was.
std::string takeChronySocket(FeedChoice &choice, const std::string &path) {
    if (std::string why = socketPathRefusal("--chrony-socket needs a path", path); !why.empty()) return why;
    choice.chronySocket = path;
    return {};
}

MadeFeed makeChrony(const FeedChoice &choice, const FeedServices &services) {
    return counted(std::make_unique<ChronySockSink>(choice.chronySocket, services.log));
}

std::string chronyDescription(const FeedChoice &choice, bool) {
    return "sent to chronyd at " + choice.chronySocket + " (" + std::to_string(choice.samples) + " reads each)";
}

// Gives back the options that would choose this feed again, with the socket spelled out even when
// it is the default.
std::string chronyWords(const FeedChoice &choice) { return "--feed chrony --chrony-socket " + choice.chronySocket; }

// A path that holds something other than chronyd's socket would take no sample.
std::string chronyStartRefusal(const FeedChoice &choice) {
    // A path with nothing there yet passes, since chronyd makes the socket when it starts; a
    // regular file or a directory is refused.
    const std::string problem = chronySocketProblem(choice.chronySocket);
    return problem.empty() ? "" : "--chrony-socket " + choice.chronySocket + ": refused: " + problem;
}

std::string takeShmUnit(FeedChoice &choice, const std::string &value) {
    int unit = -1;
    const auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), unit);
    // The whole text must be a number. "2x" stops before the end, an empty value or "+2" does not
    // parse, and a number too large for an int reports a range error; "-1" parses and is left to
    // isShmUnit(). `choice` changes only after all of these pass.
    if (ec != std::errc() || end != value.data() + value.size() || !isShmUnit(unit))
        return "--shm-unit takes a unit from 0 to " + std::to_string(kMaxShmUnit) + ", not '" + value + "'";
    choice.shmUnit = unit;
    return {};
}

MadeFeed makeShm(const FeedChoice &choice, const FeedServices &services) {
    return counted(std::make_unique<ShmSink>(choice.shmUnit, services.log));
}

std::string shmDescription(const FeedChoice &choice, bool) { return "written to " + shmUnitName(choice.shmUnit); }

std::string shmWords(const FeedChoice &choice) { return "--feed shm --shm-unit " + std::to_string(choice.shmUnit); }

// Shares the length check with the chrony socket, but this entry has no startRefusal, so the path
// gets no further look before the run.
std::string takePtp4lSocket(FeedChoice &choice, const std::string &path) {
    if (std::string why = socketPathRefusal("--ptp4l needs a socket path", path); !why.empty()) return why;
    choice.ptp4lSocket = path;
    return {};
}

// Like the stepping feed it hands over no counts: it keeps settings in ptp4l and sends no time
// samples.
MadeFeed makePtp4l(const FeedChoice &choice, const FeedServices &services) {
    return {std::make_unique<Ptp4lSink>(choice.ptp4lSocket, services.log)};
}

std::string ptp4lDescription(const FeedChoice &choice, bool) {
    return "grandmaster settings kept in ptp4l at " + choice.ptp4lSocket;
}

// The feeds, in the order of --help: a new one is one more entry, with its
// functions above.
const FeedEntry kFeeds[] = {
    {
        .feed = Feed::Step,
        .name = "step",
        .kind = FeedKind::Steps,
        .help = "  --feed step           set the host clock to the board's time, truncated to the\n"
                "                        millisecond, as the window does (the default; needs the clock\n"
                "                        privilege, CAP_SYS_TIME)\n",
        .make = makeStep,
        .describe = stepDescription,
    },
    {
        .feed = Feed::Chrony,
        .name = "chrony",
        .kind = FeedKind::TimeServer,
        .valueOption = "--chrony-socket",
        .takeValue = takeChronySocket,
        .help = "  --feed chrony         send each reading as a sample to chronyd's SOCK reference clock;\n"
                "                        the host clock is left to chronyd and no capability is needed\n"
                "                        (Debian's chronyd makes the socket root's: run as root's uid)\n",
        .valueHelp = std::string("  --chrony-socket PATH  the socket of chrony's `refclock SOCK PATH` line\n"
                                 "                        (default: ") +
                     kDefaultChronySocket + ")\n",
        .make = makeChrony,
        .describe = chronyDescription,
        .commandWords = chronyWords,
        .startRefusal = chronyStartRefusal,
    },
    {
        .feed = Feed::Shm,
        .name = "shm",
        .kind = FeedKind::TimeServer,
        .valueOption = "--shm-unit",
        .takeValue = takeShmUnit,
        .help = "  --feed shm            write each reading to the NTP shared-memory segment of a unit,\n"
                "                        which ntpd's SHM driver and chrony's `refclock SHM` read\n",
        .valueHelp = "  --shm-unit N          the shared-memory unit, 0 to " + std::to_string(kMaxShmUnit) +
                     " (default: " + std::to_string(kDefaultShmUnit) +
                     "; key 0x4e545030 + N);\n"
                     "                        units 0 and 1 are root's alone, from 2 on any local user may\n"
                     "                        write them and so forge samples\n",
        .make = makeShm,
        .describe = shmDescription,
        .commandWords = shmWords,
    },
    {
        .feed = Feed::Ptp4l,
        .name = "ptp4l",
        .kind = FeedKind::Beside,
        .takeValue = takePtp4lSocket,
        .defaultValue = kDefaultPtp4lSocket,
        .help =
            std::string("  --ptp4l [SOCKET]      keep the grandmaster settings of the ptp4l whose management socket\n"
                        "                        is SOCKET (default: ") +
            kDefaultPtp4lSocket +
            ") in step with the board: clockClass\n"
            "                        6 locked, 7 in holdover, 248 otherwise; beside any feed\n",
        .make = makePtp4l,
        .describe = ptp4lDescription,
        // Its time source: GPS, or a serial time code on a model without a receiver.
        .receiver = ReceiverReads::UntilKnown,
    },
};

}  // namespace

// The span views the table itself, so it stays valid for the whole run. The entries hold strings
// built during static initialization, so another file's static initializers must not rely on them
// being ready.
std::span<const FeedEntry> feedTable() { return kFeeds; }

// Decides between the two sampling plans in planOf(). A Beside feed does not count, so ptp4l alone
// leaves the stepping plan in place.
bool feedsTimeServer(const FeedChoice &choice) {
    for (const Feed feed : choice.feeds)
        if (entryOf(feed).kind == FeedKind::TimeServer) return true;
    return false;
}

const FeedEntry &entryOf(Feed feed) {
    for (const FeedEntry &entry : kFeeds)
        if (entry.feed == feed) return entry;
    // The fallback for a value with no entry is the first one, so the stepping feed has to stay at
    // the top of the table. The caller gets a usable reference either way.
    return kFeeds[0];
}

// The match is exact and case-sensitive, and an unknown name gives null, unlike entryOf(). Feeds
// of kind Beside match too, so "ptp4l" is found here although its help offers it as an option of
// its own.
const FeedEntry *feedNamed(std::string_view name) {
    for (const FeedEntry &entry : kFeeds)
        if (name == entry.name) return &entry;
    return nullptr;
}

}  // namespace syncwright
