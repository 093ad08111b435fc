// Leaving ptp4l: once nothing keeps the host clock to the board, ptp4l is
// told clockClass 248 with the internal oscillator as the time source
// (releasedSettings), at a run's end and by --ptp4l-release after a run that
// could not.
#pragma once

#include <chrono>

#include "leap_second_table.h"
#include "log.h"
#include "ptp4l_client.h"

namespace syncwright {

enum class LeavingBy {
    RunEnd,   // the feed's end: "ptp4l at PATH: clockClass 248 on leaving"
    Release,  // --ptp4l-release: "ptp4l at PATH: clockClass 248"; no ptp4l is no failure
};

// Sends the released settings through `client` (open), waits up to `answer`
// and tells the outcome in `log`. true when ptp4l confirmed them, or (by
// Release) when no ptp4l is there.
bool leavePtp4l(Ptp4lClient &client, const UtcOffset &utc, std::chrono::milliseconds answer, Log &log, LeavingBy by);

}  // namespace syncwright
