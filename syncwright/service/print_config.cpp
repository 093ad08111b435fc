/*
 * Turns a command line into reference clock configuration for chrony or ntpd and prints it.
 * printConfigMain has the words parsed into a request, then printConfig derives the poll from the
 * settings' interval, measures the board's read delay and appends the text to a string. Only when
 * all of that has succeeded is the string written to standard output. Until then standard output
 * is pointed at standard error, so it has to be put back before the text is written.
 */
#include "print_config.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <stop_token>

#include "board_sampler.h"
#include "daemon_shared.h"
#include "dry_run.h"
#include "feed_table.h"
#include "headless.h"
#include "journal_log.h"
#include "pause_clock.h"
#include "printable_text.h"
#include "shm_unit.h"

namespace syncwright {
namespace {

const char *nameOf(TimeServer server) { return server == TimeServer::Chrony ? "chrony" : "ntpd"; }

// The median read delay of a few readings of the board, or the default
// with the reason told.
double measuredPrecision(const Settings &settings, int samples, Log &log, hostclock::HostClock &hostClock) {
    DaemonShared shared;
    setDeviceName(shared, settings.deviceName);
    shared.useLocalTime = settings.useLocalTime ? 1 : 0;
    const VelkStatus opened = VELK_open(&shared.board, shared.deviceName);
    if (opened != VELK_SUCCESS) {
        log.warning("no board '" + settings.deviceName + "' to measure (status " + std::to_string(opened) +
                    "): precision " + precisionText(kDefaultPrecisionSeconds) + " s assumed");
        return kDefaultPrecisionSeconds;
    }
    shared.running.store(1);
    SteadyPauseClock pause;
    // A default stop_token never reports a stop, so the readings cannot be ended through it.
    const SamplingContext context{shared, hostClock, pause, std::stop_token{}};
    std::vector<std::chrono::nanoseconds> delays;
    // Keeps the latest failure only, and is told only when not one reading succeeded.
    std::string why;
    for (int i = 0; i < kPrecisionReadings; ++i) {
        const Reading r = takeReading(shared.board, SamplingPlan::precise(samples), context);
        if (r.made())
            delays.push_back(r.delay);
        else
            why = describe(r.result);
    }
    // Closed before the results are judged, so both returns below leave no board open.
    VELK_close(shared.board);
    if (delays.empty()) {
        log.warning("the board '" + settings.deviceName + "' gave no reading (" + why + "): precision " +
                    precisionText(kDefaultPrecisionSeconds) + " s assumed");
        return kDefaultPrecisionSeconds;
    }
    std::sort(delays.begin(), delays.end());
    // The list is not empty here. With an even count this takes the upper of the two middle
    // values: of 4 sorted delays, index 2, the third smallest. A few slow readings hardly move a
    // median, as they would a mean.
    const double precision = precisionOf(delays[delays.size() / 2]);
    log.info("precision " + precisionText(precision) + " s: the median read delay of " + std::to_string(delays.size()) +
             " readings of the board '" + settings.deviceName + "'");
    return precision;
}

// Options of a headless run that the lines do not depend on: these, and those
// that choose a feed beside the time servers' (--ptp4l).
constexpr const char *kChangingNothing[] = {"--holdover",           "--oscillator",   "--max-error",
                                            "--reference-accuracy", "--metrics-file", "--verbose"};

bool changesNothing(const std::string &option) {
    if (std::find(std::begin(kChangingNothing), std::end(kChangingNothing), option) != std::end(kChangingNothing))
        return true;
    // The feed table is searched by name without the dashes, so "--ptp4l" is looked up as "ptp4l".
    // An option that names no feed gives null and counts as one the lines may depend on.
    const FeedEntry *entry = option.starts_with("--") ? feedNamed(option.substr(2)) : nullptr;
    return entry != nullptr && entry->kind == FeedKind::Beside;
}

// Why `path` cannot go into chrony's configuration line; empty when it can.
std::string socketPathProblem(const std::string &path) {
    if (hasControlBytes(path) || path.find(' ') != std::string::npos)
        return "--chrony-socket '" + printable(path) +
               "': a path with spaces or control characters cannot go into chrony's configuration line";
    if (!path.starts_with("/"))
        return "--chrony-socket '" + printable(path) +
               "': not an absolute path (chronyd and syncwright resolve a relative one in their own directories)";
    return {};
}

std::string joined(const std::vector<std::string> &words) {
    std::string text;
    for (const std::string &w : words) text += (text.empty() ? "" : ", ") + w;
    return text;
}

}  // namespace

ParsedPrintConfig parsePrintConfig(const std::vector<std::string> &args) {
    // The messages quote words from the command line, so control bytes are escaped here for all of
    // them.
    auto fail = [](const std::string &why) { return ParsedPrintConfig{std::nullopt, printable(why)}; };
    if (args.empty()) return fail("--print-config needs a time server: chrony or ntpd");
    PrintConfigRequest request;
    if (args[0] == "chrony")
        request.server = TimeServer::Chrony;
    else if (args[0] == "ntpd")
        request.server = TimeServer::Ntpd;
    else
        return fail("--print-config takes chrony or ntpd, not '" + args[0] + "'");
    // The server's name is taken off, as the headless parser is to see only its own options.
    std::vector<std::string> rest(args.begin() + 1, args.end());
    // Without --feed, the server's own feed, as if it had been named.
    bool feedNamed = false;
    for (const std::string &word : rest) feedNamed = feedNamed || word == "--feed" || word.starts_with("--feed=");
    // The default is put in as two words, ahead of the rest: "ntpd --verbose" is parsed as "--feed
    // shm --verbose".
    if (!feedNamed) rest.insert(rest.begin(), {"--feed", request.server == TimeServer::Chrony ? "chrony" : "shm"});
    ParsedHeadlessOptions parsed = parseHeadlessOptions(rest);
    if (!parsed.options) return fail(parsed.error);
    // A reference into parsed.options, so it must not be used once the options are moved out at
    // the end.
    const FeedChoice &choice = parsed.options->choice;
    // Asked before the general check below, so ntpd with "--feed step" gets this message and not
    // the other.
    if (request.server == TimeServer::Ntpd && !hasFeed(choice, Feed::Shm))
        return fail("ntpd has no SOCK reference clock: --print-config ntpd takes --feed shm");
    if (!feedsTimeServer(choice))
        return fail(std::string("--print-config ") + nameOf(request.server) +
                    " takes the feeds of a time server (--feed chrony or --feed shm), not --feed step");
    // This holds for an ntpd request too when it feeds chrony beside the shared memory.
    if (hasFeed(choice, Feed::Chrony))
        if (std::string why = socketPathProblem(choice.chronySocket); !why.empty()) return fail(why);
    // An option given twice is listed once, at the place where it first came.
    for (const std::string &given : parsed.options->given)
        if (changesNothing(given) && std::find(request.changingNothing.begin(), request.changingNothing.end(), given) ==
                                         request.changingNothing.end())
            request.changingNothing.push_back(given);
    request.options = std::move(*parsed.options);
    return ParsedPrintConfig{std::move(request), {}};
}

// Returns 0 with the text appended to out, or kHeadlessFailed with out untouched, since each
// failing return comes before the first append. A board that cannot be measured is no failure: the
// default precision is used and the lines are still made.
int printConfig(const PrintConfigRequest &request, std::string &out, Log &log, hostclock::HostClock &hostClock) {
    if (!request.changingNothing.empty())
        log.notice(joined(request.changingNothing) + ": nothing in the configuration lines depends on " +
                   (request.changingNothing.size() == 1 ? "it" : "them") + "; taken as a headless run takes " +
                   (request.changingNothing.size() == 1 ? "it" : "them") + ", and left at that");
    const std::optional<Settings> settings = usableSettings(request.options, log);
    if (!settings) return kHeadlessFailed;
    // The poll is kept as a power of two, as the shift below shows: a poll of 4 is told as 1u << 4
    // = 16 s. The filter is the number of readings that go to one poll.
    const std::optional<RefclockPoll> poll = refclockPollFor(settings->interval);
    if (!poll) {
        log.error(printable(request.options.configPath) + ": an interval of " + std::to_string(settings->interval) +
                  " s is too long for a reference clock's poll (at most " + std::to_string(maxRefclockInterval()) +
                  " s: " + std::to_string(kReadingsPerPoll) + " readings in ntpd's longest poll)");
        return kHeadlessFailed;
    }
    const FeedChoice &choice = request.options.choice;
    // chrony reads its own socket when it is fed both ways; ntpd only shared memory.
    const Feed feed = request.server == TimeServer::Chrony && hasFeed(choice, Feed::Chrony) ? Feed::Chrony : Feed::Shm;
    // Measured only after the settings and the poll are accepted, so a refused request never opens
    // the board.
    const double precision = measuredPrecision(*settings, choice.samples, log, hostClock);

    // Every name in a comment escaped: a line break in one would make a line of configuration.
    out += "# The timing board '" + printable(settings->deviceName) + "' through syncwright --headless " +
           entryOf(feed).commandWords(choice) + ":\n# a reading every " + std::to_string(settings->interval) + " s, " +
           std::to_string(poll->filter) + " to a poll of " + std::to_string(1u << poll->poll) + " s; precision " +
           precisionText(precision) + " s.\n";
    if (request.server == TimeServer::Ntpd)
        out += "# Each sample carries its own precision; flag4 writes the segment's counts to clockstats.\n";
    if (feed == Feed::Shm && choice.shmUnit >= kFirstPublicShmUnit)
        out += "# Unit " + std::to_string(choice.shmUnit) +
               " is writable by every local user, who could forge samples: units 0 and 1, with\n"
               "# syncwright run as root, are not.\n";
    // The configuration names one feed only, the socket; this comment tells that the shared memory
    // segment is written as well.
    if (request.server == TimeServer::Chrony && feed == Feed::Chrony && hasFeed(choice, Feed::Shm))
        out += "# " + shmUnitName(choice.shmUnit) + " is fed too, for other readers.\n";
    out += refclockLine(request.server, feed, choice, *poll, precision) + "\n";
    return 0;
}

int printConfigMain(int argc, char **argv) {
    // Skips the program's name and the option itself. With nothing after them both ends are argv +
    // argc, so the list is empty and parsePrintConfig reports the missing server.
    const std::vector<std::string> args(argv + (argc > 2 ? 2 : argc), argv + argc);
    const ParsedPrintConfig parsed = parsePrintConfig(args);
    if (!parsed.request) {
        std::fprintf(stderr, "syncwright: %s\n%s", parsed.error.c_str(), headlessUsage());
        return kHeadlessUsage;
    }
    if (parsed.request->options.help) {
        std::fputs(headlessUsage(), stdout);
        return 0;
    }
    StreamLog log(STDERR_FILENO, true);
    // Closed, its descriptor would go to the first file opened (the board's
    // connection), and the lines there.
    if (fcntl(STDOUT_FILENO, F_GETFD) < 0) {
        log.error("standard output is closed: the configuration lines have nowhere to go");
        return kHeadlessFailed;
    }
    // The clock is only read here: a dry run's setter, should anything try.
    hostclock::SystemHostClock hostClock(clockSetter(true, log));
    std::string out;
    // The library tells a failed open on standard output: while the board is
    // measured, that goes to standard error, so the output holds the lines alone.
    std::fflush(stdout);
    // When dup fails the redirection is left out, because there would be no copy to restore
    // standard output from.
    const int savedOut = dup(STDOUT_FILENO);
    if (savedOut >= 0) dup2(STDERR_FILENO, STDOUT_FILENO);
    const int result = printConfig(*parsed.request, out, log, hostClock);
    // Flushed while the descriptor still leads to standard error. Text the library left in the
    // buffer would otherwise come out after the switch back, ahead of the configuration lines.
    std::fflush(stdout);
    if (savedOut >= 0) {
        dup2(savedOut, STDOUT_FILENO);
        close(savedOut);
    }
    if (result != 0) return result;
    // fputs may do no more than fill the buffer, so a full disk can show only at the flush; both
    // results decide the exit status.
    if (std::fputs(out.c_str(), stdout) == EOF || std::fflush(stdout) != 0) {
        log.error(std::string("the configuration lines could not be written: ") + std::strerror(errno));
        return kHeadlessFailed;
    }
    return 0;
}

}  // namespace syncwright
