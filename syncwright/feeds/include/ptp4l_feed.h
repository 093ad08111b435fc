// The PTP feed as the rest of the program sees it: ptp4l's management
// socket, and what is left with ptp4l once nothing keeps the host clock to
// the board. The keeping itself is the feed's own (ptp/).
#pragma once

#include <chrono>
#include <string>

#include "log.h"

namespace syncwright {

inline constexpr const char *kDefaultPtp4lSocket = "/var/run/ptp4l";

// Why `path` cannot be ptp4l's socket: too long for a socket address,
// empty, or there and not a socket. "" when it can (a missing path can:
// ptp4l may come later).
std::string ptp4lSocketProblem(const std::string &path);

// What `syncwright --ptp4l-release` does for a run that could not leave by
// itself (killed, crashed): tells the ptp4l at `socket` clockClass 248, as a
// run's end does, with the UTC offset of the leap-second table, and waits up
// to `answer` for its confirmation. true when ptp4l confirmed it, or when no
// ptp4l is there (nothing is announced then); false, with the reason
// logged, when it did not confirm.
bool releaseGrandmaster(const std::string &socket, Log &log, std::chrono::milliseconds answer);

}  // namespace syncwright
