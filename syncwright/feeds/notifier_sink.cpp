/*
 * Turns each reading into a one-line status text, the health and bound first and then the reading,
 * and hands it to the notifier. The first reading that was not stopped goes out through ready(),
 * even if it was not made, and later ones through status(); ready_ remembers which is due.
 */
#include "notifier_sink.h"

#include <chrono>
#include <cstdio>

#include "bound_status.h"

namespace syncwright {

namespace {

std::string readingText(const Reading &reading) {
    if (!reading.made()) return std::string("no reading: ") + describe(reading.result);
    if (!reading.boardUtc) return "no reading: the board's time names no instant";
    char text[96];
    // The delay is cut to whole microseconds, not rounded: 1999 ns shows as 1 us.
    std::snprintf(text, sizeof text, "offset %+.6f s, delay %lld us",
                  std::chrono::duration<double>(reading.offset).count(),
                  static_cast<long long>(std::chrono::duration_cast<std::chrono::microseconds>(reading.delay).count()));
    return text;
}

}  // namespace

std::string serviceStatusText(const Reading &reading) {
    return boundStatusText(reading.state, reading.sinceReferenceLost, reading.bound) + "; " + readingText(reading);
}

void NotifierSink::take(const Reading &reading) {
    if (reading.result == ReadingResult::Stopped) return;
    const std::string text = serviceStatusText(reading);
    if (ready_) {
        notifier_.status(text);
        return;
    }
    notifier_.ready(text);
    ready_ = true;
}

}  // namespace syncwright
