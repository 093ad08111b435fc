/*
 * Asks a running ptp4l to give up its grandmaster role and turns the result into an exit status.
 * ptp4lReleaseMain answers help and bad command lines itself and hands anything else to
 * releasePtp4l. The exchange with the socket is left to releaseGrandmaster.
 */
#include "ptp4l_release.h"

#include <cstdio>

#include "headless.h"
#include "journal_log.h"
#include "ptp4l_feed.h"

namespace syncwright {
namespace {

const char kReleaseUsage[] =
    "Usage: syncwright --ptp4l-release [SOCKET]\n"
    "\n"
    "Tells the ptp4l whose management socket is SOCKET (default: /var/run/ptp4l) clockClass\n"
    "248 with the internal oscillator as the time source, as a run with --ptp4l does when it\n"
    "ends: for ExecStopPost, after a run that was killed or crashed. Exit status: 0 when ptp4l\n"
    "confirmed it or no ptp4l is there, 1 when it did not confirm, 2 for a bad command line.\n";

}  // namespace

ParsedPtp4lRelease parsePtp4lRelease(const std::vector<std::string> &args) {
    auto fail = [](std::string why) { return ParsedPtp4lRelease{std::nullopt, std::move(why)}; };
    Ptp4lRelease request{kDefaultPtp4lSocket};
    // A flag rather than a comparison with the default, so a second socket is refused even when
    // the first one named was the default.
    bool socketNamed = false;
    for (const std::string &word : args) {
        if (word == "-h" || word == "--help") {
            request.help = true;
            // Parsing goes on after a help option, so a bad word later on still fails.
            continue;
        }
        if (word.starts_with("-")) return fail("unknown option '" + word + "'");
        if (socketNamed) return fail("--ptp4l-release takes one socket, not also '" + word + "'");
        request.socket = word;
        socketNamed = true;
    }
    // Checked after the loop, so the default path passes the same test as a given one.
    if (const std::string problem = ptp4lSocketProblem(request.socket); !problem.empty())
        return fail("--ptp4l-release " + request.socket + ": " + problem);
    return {request, {}};
}

int releasePtp4l(const Ptp4lRelease &request, Log &log, std::chrono::milliseconds answer) {
    return releaseGrandmaster(request.socket, log, answer) ? 0 : kHeadlessFailed;
}

int ptp4lReleaseMain(int argc, char **argv) {
    // Without a socket the list is empty, which is valid here: the default stands.
    const std::vector<std::string> args(argv + (argc > 2 ? 2 : argc), argv + argc);
    const ParsedPtp4lRelease parsed = parsePtp4lRelease(args);
    if (!parsed.request) {
        std::fprintf(stderr, "syncwright: %s\n%s", parsed.error.c_str(), kReleaseUsage);
        return kHeadlessUsage;
    }
    if (parsed.request->help) {
        std::fputs(kReleaseUsage, stdout);
        return 0;
    }
    StreamLog log;
    return releasePtp4l(*parsed.request, log);
}

}  // namespace syncwright
