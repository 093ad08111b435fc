/*
 * Tells ptp4l to announce clockClass 248 and logs how that went. leavePtp4l() sends the released
 * settings through a client that is already open; releaseGrandmaster() opens one of its own, takes
 * the UTC offset from the leap-second table and hands both on. The LeavingBy value decides whether
 * a missing ptp4l is a success and whether a failure is a warning or an error.
 */
#include "ptp4l_leaving.h"

#include "grandmaster_settings.h"
#include "ptp4l_feed.h"

namespace syncwright {

bool leavePtp4l(Ptp4lClient &client, const UtcOffset &utc, std::chrono::milliseconds answer, Log &log, LeavingBy by) {
    using Kind = Ptp4lClient::Outcome::Kind;
    const std::string at = "ptp4l at " + client.ptp4lPath();
    const char *when = by == LeavingBy::RunEnd ? " on leaving" : "";
    const Ptp4lClient::Outcome outcome = client.set(releasedSettings(utc), answer);
    if (outcome.kind == Kind::Confirmed) {
        log.notice(at + ": clockClass 248" + when);
        return true;
    }
    if (by == LeavingBy::Release && outcome.kind == Kind::Absent) {
        log.notice("no " + at + ": nothing announces the board's time");
        return true;
    }
    const std::string failed = at + ": clockClass 248 could not be set" + when + " (" + outcome.detail + ")";
    // A run that ends goes on ending; a release that fails is the command's failure.
    if (by == LeavingBy::RunEnd)
        log.warning(failed);
    else
        log.error(failed);
    return false;
}

// The client lives only for this call: its destructor removes the socket and directory that open()
// made, on failure too.
bool releaseGrandmaster(const std::string &socket, Log &log, std::chrono::milliseconds answer) {
    Ptp4lClient client(socket);
    if (const std::string problem = client.open(); !problem.empty()) {
        log.error("ptp4l at " + socket + ": clockClass 248 cannot be set: " + problem);
        return false;
    }
    LeapSecondFile leapSeconds;
    const UtcOffset utc = leapSeconds.at(std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now()));
    return leavePtp4l(client, utc, answer, log, LeavingBy::Release);
}

}  // namespace syncwright
