#include "headless_options.h"

#include <sys/un.h>

#include <charconv>
#include <optional>

namespace syncwright {
namespace {

const char kUsage[] =
    "Usage: syncwright --headless [--config FILE] [--feed step|chrony] [--chrony-socket PATH]\n"
    "                             [--samples N] [--holdover SECONDS] [--metrics-file PATH]\n"
    "                             [-v|--verbose]\n"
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
    "  --chrony-socket PATH  the socket of chrony's `refclock SOCK PATH` line\n"
    "                        (default: /run/chrony/velk.sock)\n"
    "  --samples N           board reads per reading, 1 to 1000 (default: 8); the one whose\n"
    "                        host clock bracket is narrowest is kept\n"
    "  --holdover SECONDS    after the board stops reporting itself synchronized, still read\n"
    "                        and serve its time for SECONDS after its last synchronized reading\n"
    "                        (holdover), 0 to 604800 (a week); 0, the default: not at all\n"
    "  --metrics-file PATH   after every reading, replace PATH with the readings' metrics in\n"
    "                        Prometheus's text format (for node_exporter's textfile collector);\n"
    "                        only a regular file is ever replaced\n"
    "  -v, --verbose         also log every reading with its offset and delay\n"
    "  -h, --help            this text\n"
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

std::optional<std::chrono::seconds> holdoverBudgetOf(const std::string &value) {
    long long n = 0;
    const auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), n);
    if (value.empty() || ec != std::errc() || end != value.data() + value.size()) return std::nullopt;
    if (n < 0 || n > kMaxHoldoverBudget.count()) return std::nullopt;
    return std::chrono::seconds(n);
}

}  // namespace

const char *headlessUsage() { return kUsage; }

ParsedHeadlessOptions parseHeadlessOptions(const std::vector<std::string> &args) {
    HeadlessOptions o;
    bool socketNamed = false, samplesNamed = false;
    auto fail = [](std::string why) { return ParsedHeadlessOptions{std::nullopt, std::move(why)}; };

    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string &word = args[i];
        if (word == "-h" || word == "--help") {
            o.help = true;
            continue;
        }
        if (word == "-v" || word == "--verbose") {
            o.verbose = true;
            continue;
        }
        std::string value;
        bool hasInline = false;
        const char *name = nullptr;
        for (const char *candidate :
             {"--config", "--feed", "--chrony-socket", "--samples", "--metrics-file", "--holdover"})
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
        if (option == "--config") {
            if (value.empty()) return fail("--config needs a file name");
            o.configPath = value;
            o.configNamed = true;
        } else if (option == "--feed") {
            if (value == "step")
                o.feed = Feed::Step;
            else if (value == "chrony")
                o.feed = Feed::Chrony;
            else
                return fail("--feed takes step or chrony, not '" + value + "'");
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
            int n = 0;
            const auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), n);
            if (ec != std::errc() || end != value.data() + value.size() || n < 1 || n > kMaxSamples)
                return fail("--samples takes a whole number from 1 to " + std::to_string(kMaxSamples) + ", not '" +
                            value + "'");
            o.samples = n;
            samplesNamed = true;
        }
    }
    if (o.feed == Feed::Step && socketNamed) return fail("--chrony-socket goes with --feed chrony");
    if (o.feed == Feed::Step && samplesNamed)
        return fail("--samples goes with --feed chrony (the stepping feed reads the board once)");
    return ParsedHeadlessOptions{o, {}};
}

FeedChoice feedChoiceOf(const HeadlessOptions &options) {
    FeedChoice choice;
    choice.feed = options.feed;
    choice.chronySocket = options.chronySocket;
    choice.samples = options.samples;
    choice.holdover = options.holdover;
    choice.metricsFile = options.metricsFile;
    choice.readingLog = true;
    choice.serviceManager = true;
    return choice;
}

}  // namespace syncwright
