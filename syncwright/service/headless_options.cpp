#include "headless_options.h"

#include <sys/un.h>

#include <charconv>
#include <optional>

#include "printable_text.h"
#include "ptp4l_feed.h"
#include "shm_unit.h"

namespace syncwright {
namespace {

const char kUsage[] =
    "Usage: syncwright --headless [--config FILE] [--feed step|chrony|shm]... [--chrony-socket PATH]\n"
    "                             [--shm-unit N] [--samples N] [--holdover SECONDS] [--metrics-file PATH]\n"
    "                             [-v|--verbose] [--ptp4l [SOCKET]]\n"
    "       syncwright --print-config chrony|ntpd [--config FILE] [--feed chrony|shm]... [--chrony-socket PATH]\n"
    "                             [--shm-unit N] [--samples N] [HEADLESS OPTIONS]\n"
    "       syncwright --ptp4l-release [SOCKET]\n"
    "\n"
    "Runs the worker without a window until SIGTERM or SIGINT. Every interval it reads the\n"
    "timing board, when the board is synchronized, and hands the reading to its feed.\n"
    "The device name, the interval and local mode come from the settings file; it is\n"
    "never written.\n"
    "\n"
    "  --config FILE         the settings file (default: daemon.ini in the current directory)\n"
    "  --feed step           set the host clock to the board's time, truncated to the\n"
    "                        millisecond, as the window does (the default; needs the clock\n"
    "                        privilege, CAP_SYS_TIME)\n"
    "  --feed chrony         send each reading as a sample to chronyd's SOCK reference clock;\n"
    "                        the host clock is left to chronyd, no privilege is needed\n"
    "  --feed shm            write each reading to the NTP shared-memory segment of a unit,\n"
    "                        which ntpd's SHM driver and chrony's `refclock SHM` read\n"
    "                        (--feed chrony --feed shm: both; step goes with no other feed)\n"
    "  --chrony-socket PATH  the socket of chrony's `refclock SOCK PATH` line\n"
    "                        (default: /run/chrony/velk.sock)\n"
    "  --shm-unit N          the shared-memory unit, 0 to 255 (default: 0; key 0x4e545030 + N);\n"
    "                        units 0 and 1 are root's alone, from 2 on any local user may\n"
    "                        write them and so forge samples\n"
    "  --samples N           board reads per reading, 1 to 1000 (default: 8); the one whose\n"
    "                        host clock bracket is narrowest is kept\n"
    "  --holdover SECONDS    after the board stops reporting itself synchronized, still read\n"
    "                        and serve its time for SECONDS after its last synchronized reading\n"
    "                        (holdover), 0 to 604800 (a week); 0, the default: not at all\n"
    "  --metrics-file PATH   after every reading, replace PATH with the readings' metrics in\n"
    "                        Prometheus's text format (for node_exporter's textfile collector);\n"
    "                        only a regular file is ever replaced\n"
    "  --ptp4l [SOCKET]      keep the grandmaster settings of the ptp4l whose management socket\n"
    "                        is SOCKET (default: /var/run/ptp4l) in step with the board: clockClass\n"
    "                        6 locked, 7 in holdover, 248 otherwise; beside any feed\n"
    "  -v, --verbose         also log every reading with its offset and delay\n"
    "  -h, --help            this text\n"
    "\n"
    "--ptp4l-release [SOCKET] tells that ptp4l clockClass 248, as a run with --ptp4l does when\n"
    "it ends: for ExecStopPost, after a run that was killed or crashed.\n"
    "\n"
    "--print-config chrony|ntpd writes the configuration lines for the feeds given (without\n"
    "--feed: chrony's socket for chrony, shared memory for ntpd) to standard output: chrony's\n"
    "`refclock SOCK` or `refclock SHM`, ntpd's `refclock shm`, with a poll and a filter for\n"
    "the settings file's interval and a precision measured on the board (rounded up to a 1-2-5\n"
    "step, so that runs agree). It writes nothing else. The other options of a headless run are\n"
    "taken, so that a unit's command line can be given as it is, and named on standard error as\n"
    "changing nothing. The socket path must be absolute, with no control characters. Exit status\n"
    "1 also when the lines cannot be written.\n"
    "\n"
    "Messages go to standard error, one line each. Exit status: 0 after SIGTERM or SIGINT,\n"
    "1 when the settings, the board or the feed cannot be used, 2 for a bad command line.\n"
    "Under systemd (Type=notify) it reports ready after the first reading, the last offset\n"
    "as its status, and keeps the watchdog (WatchdogSec=) fed while its worker runs.\n"
    "With SYNCWRIGHT_DRY_RUN=1 the stepping feed logs each setting instead of making it.\n";

bool isOption(const std::string &word, const char *name, std::string &inlineValue, bool &hasInline) {
    const std::string n = name;
    if (word == n) {
        hasInline = false;
        return true;
    }
    if (word.size() > n.size() && word.compare(0, n.size(), n) == 0 && word[n.size()] == '=') {
        inlineValue = word.substr(n.size() + 1);
        hasInline = true;
        return true;
    }
    return false;
}

// A whole number in decimal, nothing before or after it.
template <class Number>
std::optional<Number> wholeNumber(const std::string &text) {
    Number n = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), n);
    if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return n;
}

std::optional<std::chrono::seconds> holdoverBudgetOf(const std::string &value) {
    const std::optional<long long> n = wholeNumber<long long>(value);
    if (!n || *n < 0 || *n > kMaxHoldoverBudget.count()) return std::nullopt;
    return std::chrono::seconds(*n);
}

// The first --feed replaces the default; later ones join it. Why not, or empty.
std::string addFeed(HeadlessOptions &o, Feed feed) {
    if (!o.feedNamed) {
        o.feed = feed;
        o.feedNamed = true;
        return {};
    }
    FeedChoice chosen;
    chosen.feed = o.feed;
    chosen.moreFeeds = o.moreFeeds;
    if (hasFeed(chosen, feed)) return std::string("--feed ") + nameOf(feed) + " is given twice";
    if (feed == Feed::Step || hasFeed(chosen, Feed::Step))
        return std::string("--feed step cannot go with --feed ") + nameOf(feed == Feed::Step ? o.feed : feed) +
               ": stepping the clock while a time server steers it too would fight; choose one";
    o.moreFeeds.push_back(feed);
    return {};
}

}  // namespace

const char *headlessUsage() { return kUsage; }

ParsedHeadlessOptions parseHeadlessOptions(const std::vector<std::string> &args) {
    HeadlessOptions o;
    bool socketNamed = false, samplesNamed = false, unitNamed = false;
    // A refusal quotes the words given: their control bytes escaped.
    auto fail = [](const std::string &why) { return ParsedHeadlessOptions{std::nullopt, printable(why)}; };

    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string &word = args[i];
        if (word == "-h" || word == "--help") {
            o.help = true;
            continue;
        }
        if (word == "-v" || word == "--verbose") {
            o.verbose = true;
            o.given.emplace_back("--verbose");
            continue;
        }
        std::string value;
        bool hasInline = false;
        if (isOption(word, "--ptp4l", value, hasInline)) {
            // The socket is optional: the next word is it unless an option.
            if (!hasInline)
                value = i + 1 < args.size() && !args[i + 1].starts_with("-") ? args[++i] : kDefaultPtp4lSocket;
            if (value.empty() || value.size() >= sizeof(sockaddr_un{}.sun_path))
                return fail("--ptp4l needs a socket path of 1 to " +
                            std::to_string(sizeof(sockaddr_un{}.sun_path) - 1) + " bytes");
            o.ptp4lSocket = value;
            o.given.emplace_back("--ptp4l");
            continue;
        }
        const char *name = nullptr;
        for (const char *candidate :
             {"--config", "--feed", "--chrony-socket", "--samples", "--metrics-file", "--holdover", "--shm-unit"})
            if (isOption(word, candidate, value, hasInline)) name = candidate;
        if (name == nullptr) {
            if (word.rfind("-", 0) == 0) return fail("unknown option '" + word + "'");
            return fail("unexpected argument '" + word + "'");
        }
        if (!hasInline) {
            if (i + 1 >= args.size()) return fail(std::string(name) + " needs a value");
            value = args[++i];
        }
        const std::string option = name;
        o.given.push_back(option);
        if (option == "--config") {
            if (value.empty()) return fail("--config needs a file name");
            o.configPath = value;
            o.configNamed = true;
        } else if (option == "--feed") {
            Feed feed = Feed::Step;
            if (value == "step")
                feed = Feed::Step;
            else if (value == "chrony")
                feed = Feed::Chrony;
            else if (value == "shm")
                feed = Feed::Shm;
            else
                return fail("--feed takes step, chrony or shm, not '" + value + "'");
            if (const std::string why = addFeed(o, feed); !why.empty()) return fail(why);
        } else if (option == "--shm-unit") {
            const std::optional<int> unit = wholeNumber<int>(value);
            if (!unit || !isShmUnit(*unit))
                return fail("--shm-unit takes a unit from 0 to " + std::to_string(kMaxShmUnit) + ", not '" + value +
                            "'");
            o.shmUnit = *unit;
            unitNamed = true;
        } else if (option == "--metrics-file") {
            if (value.empty()) return fail("--metrics-file needs a file name");
            o.metricsFile = value;
        } else if (option == "--chrony-socket") {
            if (value.empty() || value.size() >= sizeof(sockaddr_un{}.sun_path))
                return fail("--chrony-socket needs a path of 1 to " +
                            std::to_string(sizeof(sockaddr_un{}.sun_path) - 1) + " bytes");
            o.chronySocket = value;
            socketNamed = true;
        } else if (option == "--holdover") {
            const std::optional<std::chrono::seconds> budget = holdoverBudgetOf(value);
            if (!budget)
                return fail("--holdover takes a whole number of seconds from 0 to " +
                            std::to_string(kMaxHoldoverBudget.count()) + " (a week), not '" + value + "'");
            o.holdover = *budget;
        } else {
            const std::optional<int> n = wholeNumber<int>(value);
            if (!n || *n < 1 || *n > kMaxSamples)
                return fail("--samples takes a whole number from 1 to " + std::to_string(kMaxSamples) + ", not '" +
                            value + "'");
            o.samples = *n;
            samplesNamed = true;
        }
    }
    const FeedChoice chosen = feedChoiceOf(o);
    if (socketNamed && !hasFeed(chosen, Feed::Chrony)) return fail("--chrony-socket goes with --feed chrony");
    if (unitNamed && !hasFeed(chosen, Feed::Shm)) return fail("--shm-unit goes with --feed shm");
    if (samplesNamed && hasFeed(chosen, Feed::Step))
        return fail("--samples goes with --feed chrony or shm (the stepping feed reads the board once)");
    return ParsedHeadlessOptions{o, {}};
}

FeedChoice feedChoiceOf(const HeadlessOptions &options) {
    FeedChoice choice;
    choice.feed = options.feed;
    choice.chronySocket = options.chronySocket;
    choice.samples = options.samples;
    choice.holdover = options.holdover;
    choice.metricsFile = options.metricsFile;
    choice.moreFeeds = options.moreFeeds;
    choice.shmUnit = options.shmUnit;
    choice.readingLog = true;
    choice.serviceManager = true;
    choice.ptp4lSocket = options.ptp4lSocket;
    return choice;
}

std::string ptp4lSocketRefusal(const HeadlessOptions &options) {
    if (options.ptp4lSocket.empty()) return "";
    const std::string problem = ptp4lSocketProblem(options.ptp4lSocket);
    return problem.empty() ? "" : printable("--ptp4l " + options.ptp4lSocket + ": " + problem);
}

}  // namespace syncwright
