/*
 * Turns the words after `--headless` into a HeadlessOptions, or into one printable sentence saying
 * why not. A single pass from left to right fills the options, and the rules that tie one option
 * to another are checked after it, so the order of the words does not matter to them. The feeds'
 * own options, help lines and value checks come from feedTable(), which the usage text is also
 * built from. Nothing is reported or printed here: the caller gets the error, the help flag or the
 * usage text and acts on it.
 */
#include "headless_options.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <memory>
#include <optional>

#include "printable_text.h"
#include "feed_table.h"
#include "oscillator/characteristic.h"
#include "ptp4l_feed.h"

namespace syncwright {
namespace {

// The usage is glued together from these pieces without separators, so each must end in a newline.
// The feed names in this synopsis are written by hand, while their descriptions come from the
// table: a new table entry needs a change here too.
const char kUsageHead[] =
    "Usage: syncwright --headless [--config FILE] [--feed step|chrony|shm]... [--chrony-socket PATH]\n"
    "                             [--shm-unit N] [--samples N] [--holdover SECONDS] [--metrics-file PATH]\n"
    "                             [--oscillator tcxo|ocxo|rubidium|FILE] [--max-error SECONDS]\n"
    "                             [--reference-accuracy SECONDS] [-v|--verbose] [--ptp4l [SOCKET]]\n"
    "       syncwright --print-config chrony|ntpd [--config FILE] [--feed chrony|shm]... [--chrony-socket PATH]\n"
    "                             [--shm-unit N] [--samples N] [HEADLESS OPTIONS]\n"
    "       syncwright --ptp4l-release [SOCKET]\n"
    "\n"
    "Runs the worker without a window until SIGTERM or SIGINT. Every interval it reads the\n"
    "timing board, when the board is synchronized, and hands the reading to its feed.\n"
    "The device name, the interval and local mode come from the settings file; it is\n"
    "never written.\n"
    "\n"
    "  --config FILE         the settings file (default: daemon.ini in the current directory)\n";

// After every feed's choosing lines.
const char kFeedsTogether[] =
    "                        (--feed chrony --feed shm: both; step goes with no other feed)\n";

// After every feed's value option.
const char kGeneralOptions[] =
    "  --samples N           board reads per reading, 1 to 1000 (default: 8); the one whose\n"
    "                        host clock bracket is narrowest is kept\n"
    "  --holdover SECONDS    after the board stops reporting itself synchronized, still read\n"
    "                        and serve its time for SECONDS after its last synchronized reading\n"
    "                        (holdover), 0 to 604800 (a week); 0, the default: not at all,\n"
    "                        or with --oscillator until the error bound passes --max-error\n"
    "  --oscillator tcxo|ocxo|rubidium|FILE\n"
    "                        the board's oscillator, whose envelope bounds its time error in\n"
    "                        holdover: a class, or a characteristic FILE written by\n"
    "                        `velkctl holdover measure --characteristic`; without it the\n"
    "                        bound is unknown in holdover\n"
    "  --max-error SECONDS   once the error bound passes SECONDS, the board counts as\n"
    "                        unlocked and nothing is served (the first of this and\n"
    "                        --holdover ends a holdover)\n"
    "  --reference-accuracy SECONDS\n"
    "                        how close the board's reference keeps it to UTC (default: 100 ns\n"
    "                        with a satellite receiver, 10 us with a time code)\n"
    "  --metrics-file PATH   after every reading, replace PATH with the readings' metrics in\n"
    "                        Prometheus's text format (for node_exporter's textfile collector);\n"
    "                        only a regular file is ever replaced\n";

// Last piece of the usage; its final newline is the one headlessUsage() promises to end with.
const char kUsageTail[] =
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

// The usage: the feeds' lines from their entries (feed_table.h).
std::string usageText() {
    std::string text = kUsageHead;
    // The table is walked once for the feeds that --feed chooses and again, further down, for
    // those beside them, so that kFeedsTogether directly follows the lines it speaks of.
    for (const FeedEntry &entry : feedTable())
        if (entry.kind != FeedKind::Beside) text += entry.help;
    text += kFeedsTogether;
    for (const FeedEntry &entry : feedTable()) text += entry.valueHelp;
    // The ranges in this text are literals, whereas the parser checks against kMaxSamples and
    // kMaxHoldoverBudget; a change to either constant has to be made in the text as well.
    text += kGeneralOptions;
    for (const FeedEntry &entry : feedTable())
        if (entry.kind == FeedKind::Beside) text += entry.help;
    return text + kUsageTail;
}

// Matches `word` as NAME or NAME=VALUE. With "--feed", the word "--feed=shm" gives "shm",
// "--feed=" gives an empty inline value, and "--feeds" is no match. Without a match both outputs
// keep what they held: the parser tries several names in a row on the same variables and relies on
// a later miss not wiping an earlier hit.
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
    // from_chars skips no blanks and takes no "+", and reports an empty text or an overflow
    // through `ec`. It stops quietly at the first foreign character, so "12x" is only caught by
    // comparing `end` with the end of the text.
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), n);
    if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return n;
}

std::optional<std::chrono::seconds> holdoverBudgetOf(const std::string &value) {
    const std::optional<long long> n = wholeNumber<long long>(value);
    // A minus sign parses, so "-1" gets this far and is refused by the range; 0 is valid and means
    // no holdover.
    if (!n || *n < 0 || *n > kMaxHoldoverBudget.count()) return std::nullopt;
    return std::chrono::seconds(*n);
}

// The longest --max-error and --reference-accuracy: in nanoseconds, far
// from the limits of a 64-bit count.
constexpr double kMaxErrorSeconds = static_cast<double>(kMaxHoldoverBudget.count());

// Seconds in decimal ("2e-6", "0.000010"), finite, from `least` (or above it
// when `leastExcluded`) to a week, nothing before or after; as whole
// nanoseconds rounded up, so that a bound is never taken tighter.
std::optional<std::chrono::nanoseconds> secondsOf(const std::string &text, double least, bool leastExcluded) {
    double seconds = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), seconds);
    // from_chars also reads "inf" and "nan". A NaN has to be refused here, because each comparison
    // of the range check below is false for it and would let it through.
    if (ec != std::errc() || end != text.data() + text.size() || !std::isfinite(seconds)) return std::nullopt;
    if (seconds < least || (leastExcluded && seconds <= least) || seconds > kMaxErrorSeconds) return std::nullopt;
    // "1.5e-9" becomes 1.5 and then 2 ns, and any accepted value above zero becomes at least 1 ns.
    // The largest, 604800 s, is 6.048e14 ns, which a double holds exactly and 64 bits hold easily.
    return std::chrono::nanoseconds(static_cast<std::int64_t>(std::ceil(seconds * 1e9)));
}

// A class of the table, or else a characteristic file; null with `why` set
// when it is neither.
std::shared_ptr<const oscillator::OscillatorClass> oscillatorOf(const std::string &value, std::string &why) {
    std::string classes;
    // The search also collects the names it passes, so when no class matches, `classes` already
    // holds the full list for the refusal.
    for (const oscillator::OscillatorClass &c : oscillator::oscillatorClasses()) {
        // The table's classes live as long as the program: owned by nobody.
        if (value == c.name) return std::shared_ptr<const oscillator::OscillatorClass>(std::shared_ptr<void>(), &c);
        classes += std::string(c.name) + ", ";
    }
    const std::string takes = "--oscillator takes " + classes + "or a characteristic file";
    // An empty value is refused before it could be tried as a file name.
    if (value.empty()) {
        why = takes + ", not ''";
        return nullptr;
    }
    try {
        // Keeps the characteristic and the class made from it in one allocation. The
        // characteristic is read into its final place before the class is derived from it, and
        // neither is moved afterwards.
        struct Measured {
            oscillator::Characteristic characteristic;
            oscillator::OscillatorClass asClass;
        };
        auto measured = std::make_shared<Measured>();
        measured->characteristic = oscillator::readCharacteristicFile(value);
        measured->asClass = oscillator::asOscillatorClass(measured->characteristic);
        // Points at the class but shares ownership of the whole Measured, so the characteristic
        // lives as long as anyone holds the class.
        return std::shared_ptr<const oscillator::OscillatorClass>(measured, &measured->asClass);
    } catch (const oscillator::CharacteristicError &e) {
        why = takes + ": " + e.what();
        return nullptr;
    }
}

// "step, chrony or shm": the names of the entries chosen by --feed, or of
// those of `kind`.
std::string feedNames(std::optional<FeedKind> kind, const char *last) {
    std::vector<std::string> names;
    for (const FeedEntry &entry : feedTable())
        if (kind ? entry.kind == *kind : entry.kind != FeedKind::Beside) names.emplace_back(entry.name);
    // The first name gets no separator, and that is tested before the last one, so a single name
    // stands alone. Two names give "chrony or shm", three "step, chrony or shm".
    std::string text;
    for (std::size_t i = 0; i < names.size(); ++i)
        text += (i == 0 ? "" : i + 1 == names.size() ? last : ", ") + names[i];
    return text;
}

// The chosen feed of `kind` that comes first; null when there is none.
const FeedEntry *firstOf(const FeedChoice &choice, bool (*fits)(FeedKind)) {
    // The order of choice.feeds decides which one is found. The default feed counts as well as
    // those named on the command line.
    for (const Feed feed : choice.feeds)
        if (fits(entryOf(feed).kind)) return &entryOf(feed);
    return nullptr;
}

bool choosesByFeed(FeedKind kind) { return kind != FeedKind::Beside; }
bool steps(FeedKind kind) { return kind == FeedKind::Steps; }

// Adds `entry` to the chosen feeds, those chosen by --feed before those
// beside them. The first --feed replaces the default; later ones join it.
// Why not, or empty.
std::string addFeed(FeedChoice &choice, bool &defaultReplaced, const FeedEntry &entry) {
    // Marks the border between the two groups, or the end when nothing is beside. It stays valid
    // down to the final insert because the checks between only read the list.
    auto beside = std::find_if(choice.feeds.begin(), choice.feeds.end(),
                               [](Feed f) { return entryOf(f).kind == FeedKind::Beside; });
    if (entry.kind == FeedKind::Beside) {
        // Naming such a feed again is no error: it stays listed once, and the caller has already
        // stored the newer value.
        if (!hasFeed(choice, entry.feed)) choice.feeds.push_back(entry.feed);
        return {};
    }
    if (!defaultReplaced) {
        // Erasing up to the border returns the place where the new feed belongs. With `--ptp4l
        // --feed shm` the list goes from the default and ptp4l, to ptp4l, to shm and ptp4l.
        choice.feeds.insert(choice.feeds.erase(choice.feeds.begin(), beside), entry.feed);
        defaultReplaced = true;
        return {};
    }
    if (hasFeed(choice, entry.feed)) return std::string("--feed ") + entry.name + " is given twice";
    // The conflict is found in either order. For `--feed step --feed chrony` the stepping feed is
    // already in the list; for the reverse it is `entry`, and the other name is the first one
    // chosen. That one exists, since an earlier --feed was accepted to get here. Both orders give
    // the same sentence.
    if (const FeedEntry *stepping = entry.kind == FeedKind::Steps ? &entry : firstOf(choice, steps))
        return std::string("--feed ") + stepping->name + " cannot go with --feed " +
               (stepping == &entry ? firstOf(choice, choosesByFeed)->name : entry.name) +
               ": stepping the clock while a time server steers it too would fight; choose one";
    choice.feeds.insert(beside, entry.feed);
    return {};
}

}  // namespace

const char *headlessUsage() {
    // Built on the first call and kept for the rest of the program, so the returned pointer stays
    // valid.
    static const std::string usage = usageText();
    return usage.c_str();
}

ParsedHeadlessOptions parseHeadlessOptions(const std::vector<std::string> &args) {
    HeadlessOptions o;
    FeedChoice &choice = o.choice;
    // The values alone cannot tell an option that was given from its default: `--holdover 0`
    // beside --oscillator must stay 0, while an absent --holdover is widened at the end.
    bool defaultReplaced = false, samplesNamed = false, holdoverNamed = false;
    // The feeds whose value option was given.
    std::vector<const FeedEntry *> valueGiven;
    // A refusal quotes the words given: their control bytes escaped.
    auto fail = [](const std::string &why) { return ParsedHeadlessOptions{std::nullopt, printable(why)}; };

    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string &word = args[i];
        // Help does not end the parsing, so a wrong word after it is still refused. The caller
        // must look at `help` before using the other options.
        if (word == "-h" || word == "--help") {
            o.help = true;
            continue;
        }
        if (word == "-v" || word == "--verbose") {
            o.verbose = true;
            o.given.emplace_back("--verbose");
            continue;
        }
        // Fresh for each word, so a value from the previous option cannot leak into this one.
        std::string value;
        bool hasInline = false;
        const FeedEntry *besideFeed = nullptr;
        for (const FeedEntry &entry : feedTable())
            if (entry.kind == FeedKind::Beside &&
                isOption(word, ("--" + std::string(entry.name)).c_str(), value, hasInline))
                besideFeed = &entry;
        // `--ptp4l --verbose` takes the default and leaves the next word alone, `--ptp4l PATH`
        // consumes it, and a value that begins with "-" can only be given after "=". An empty
        // inline value goes to takeValue as it is, not replaced by the default.
        if (besideFeed != nullptr) {
            // The value is optional: the next word is it unless an option.
            if (!hasInline)
                value = i + 1 < args.size() && !args[i + 1].starts_with("-") ? args[++i] : besideFeed->defaultValue;
            if (const std::string why = besideFeed->takeValue(choice, value); !why.empty()) return fail(why);
            // The result can be dropped: for a feed of this kind addFeed has no refusal.
            addFeed(choice, defaultReplaced, *besideFeed);
            o.given.push_back("--" + std::string(besideFeed->name));
            continue;
        }
        // Points to the plain option name even when the word was NAME=VALUE, so `given` and the
        // messages carry the long name without the value.
        const char *name = nullptr;
        const FeedEntry *valueOf = nullptr;
        for (const char *candidate : {"--config", "--feed", "--samples", "--metrics-file", "--holdover", "--oscillator",
                                      "--max-error", "--reference-accuracy"})
            if (isOption(word, candidate, value, hasInline)) name = candidate;
        for (const FeedEntry &entry : feedTable())
            if (entry.valueOption != nullptr && isOption(word, entry.valueOption, value, hasInline)) {
                name = entry.valueOption;
                valueOf = &entry;
            }
        if (name == nullptr) {
            if (word.rfind("-", 0) == 0) return fail("unknown option '" + word + "'");
            return fail("unexpected argument '" + word + "'");
        }
        // Here the value is required, so the next word is taken even when it begins with "-":
        // `--holdover -5` is refused for its range, not as an unknown option.
        if (!hasInline) {
            if (i + 1 >= args.size()) return fail(std::string(name) + " needs a value");
            value = args[++i];
        }
        // A std::string, so that the comparisons below compare text and not pointers.
        const std::string option = name;
        o.given.push_back(option);
        if (valueOf != nullptr) {
            if (const std::string why = valueOf->takeValue(choice, value); !why.empty()) return fail(why);
            valueGiven.push_back(valueOf);
        } else if (option == "--config") {
            if (value.empty()) return fail("--config needs a file name");
            o.configPath = value;
            o.configNamed = true;
        } else if (option == "--feed") {
            const FeedEntry *entry = feedNamed(value);
            // A feed that has its own option is refused here like an unknown name, since --feed
            // does not choose it.
            if (entry == nullptr || entry->kind == FeedKind::Beside)
                return fail("--feed takes " + feedNames(std::nullopt, " or ") + ", not '" + value + "'");
            if (const std::string why = addFeed(choice, defaultReplaced, *entry); !why.empty()) return fail(why);
        } else if (option == "--metrics-file") {
            if (value.empty()) return fail("--metrics-file needs a file name");
            choice.metricsFile = value;
        } else if (option == "--holdover") {
            const std::optional<std::chrono::seconds> budget = holdoverBudgetOf(value);
            if (!budget)
                return fail("--holdover takes a whole number of seconds from 0 to " +
                            std::to_string(kMaxHoldoverBudget.count()) + " (a week), not '" + value + "'");
            // A repeated option overwrites the earlier value, so the last one counts.
            choice.holdover = *budget;
            holdoverNamed = true;
        } else if (option == "--oscillator") {
            std::string why;
            choice.oscillator = oscillatorOf(value, why);
            if (choice.oscillator == nullptr) return fail(why);
        } else if (option == "--max-error") {
            // Zero is excluded here but allowed for --reference-accuracy. A refused value leaves
            // the member empty, which is what the next line tests.
            choice.maxError = secondsOf(value, 0, true);
            if (!choice.maxError)
                return fail("--max-error takes seconds, more than 0 and up to 604800 (a week), not '" + value + "'");
        } else if (option == "--reference-accuracy") {
            choice.referenceAccuracy = secondsOf(value, 0, false);
            if (!choice.referenceAccuracy)
                return fail("--reference-accuracy takes seconds, 0 to 604800 (a week), not '" + value + "'");
        } else {
            // Only --samples is left for this branch; a name added to the candidates above needs
            // its own branch before it.
            const std::optional<int> n = wholeNumber<int>(value);
            if (!n || *n < 1 || *n > kMaxSamples)
                return fail("--samples takes a whole number from 1 to " + std::to_string(kMaxSamples) + ", not '" +
                            value + "'");
            choice.samples = *n;
            samplesNamed = true;
        }
    }
    // Checked after the loop because the feed may follow its value option, as in `--shm-unit 1
    // --feed shm`. With several mismatches, the first in table order is reported.
    for (const FeedEntry &entry : feedTable())
        if (std::find(valueGiven.begin(), valueGiven.end(), &entry) != valueGiven.end() && !hasFeed(choice, entry.feed))
            return fail(std::string(entry.valueOption) + " goes with --feed " + entry.name);
    if (samplesNamed && firstOf(choice, steps) != nullptr)
        return fail("--samples goes with --feed " + feedNames(FeedKind::TimeServer, " or ") +
                    " (the stepping feed reads the board once)");
    // With a known oscillator the bound ends a holdover (at --max-error, or
    // else it grows as long as a holdover may last); --holdover stays a hard
    // limit when given.
    if (choice.oscillator != nullptr && !holdoverNamed) choice.holdover = kMaxHoldoverBudget;
    return ParsedHeadlessOptions{o, {}};
}

// Looks at the socket path only when the PTP feed was chosen. The path is quoted from the command
// line, so its control bytes are escaped as in the parser's refusals.
std::string ptp4lSocketRefusal(const HeadlessOptions &options) {
    if (!hasFeed(options.choice, Feed::Ptp4l)) return "";
    const std::string problem = ptp4lSocketProblem(options.choice.ptp4lSocket);
    return problem.empty() ? "" : printable("--ptp4l " + options.choice.ptp4lSocket + ": " + problem);
}

}  // namespace syncwright
