/*
 * Logs readings so that a change stands out and a steady run stays quiet. Each reading falls into
 * one of four outcomes; take() compares it with the one remembered from the previous call and logs
 * a change at notice, warning or error, a repeat at debug. The text helpers only format what the
 * reading holds.
 */
#include "reading_log_sink.h"

#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>

namespace syncwright {
namespace {

using namespace std::chrono;

// Rounds down at both steps, so an instant before 1970 gets the right day: one microsecond before
// the epoch is 1969-12-31T23:59:59.999999Z. Digits below a microsecond are cut, not rounded.
std::string utcText(Instant t) {
    const auto day = floor<days>(t);
    const year_month_day date{day};
    const hh_mm_ss time{floor<microseconds>(t - day)};
    char text[64];
    std::snprintf(text, sizeof text, "%04d-%02u-%02uT%02d:%02d:%02d.%06" PRId64 "Z", static_cast<int>(date.year()),
                  static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
                  static_cast<int>(time.hours().count()), static_cast<int>(time.minutes().count()),
                  static_cast<int>(time.seconds().count()), static_cast<int64_t>(time.subseconds().count()));
    return text;
}

// Seconds with nine decimals and a sign, from whole nanoseconds.
std::string secondsText(nanoseconds d, bool sign) {
    const int64_t n = d.count();
    // Negated as unsigned, since the most negative int64_t has no positive counterpart. The sign
    // is written apart from the digits because the whole part may be 0: -500000000 ns gives
    // "-0.500000000".
    const uint64_t magnitude = n < 0 ? 0 - static_cast<uint64_t>(n) : static_cast<uint64_t>(n);
    char text[48];
    std::snprintf(text, sizeof text, "%s%" PRIu64 ".%09" PRIu64, n < 0 ? "-" : (sign ? "+" : ""),
                  magnitude / 1000000000u, magnitude % 1000000000u);
    return text;
}

}  // namespace

std::string ReadingLogSink::describeMade(const Reading &r) {
    std::string text = "offset " + secondsText(r.offset, true) + " s, delay " + secondsText(r.delay, false) +
                       " s, board " + (r.boardUtc ? utcText(*r.boardUtc) : std::string("(no instant)")) + ", " +
                       std::to_string(r.samples) + (r.samples == 1 ? " read" : " reads");
    if (r.failedSamples > 0) text += ", " + std::to_string(r.failedSamples) + " failed";
    return text;
}

std::string ReadingLogSink::describeNotServed(const Reading &r) {
    return "board time " + (r.farBoardUtc ? utcText(*r.farBoardUtc) : std::string("(no instant)")) +
           ": not served (more than " + std::to_string(kServedBoardSpan.count()) + " years from the host clock's " +
           utcText(r.hostMidpoint()) + ")";
}

void ReadingLogSink::take(const Reading &r) {
    // The order matters: a reading must be made before its board time means anything, and the far
    // time is looked at only when there is no served one.
    const Outcome outcome = !r.made()       ? Outcome::NotMade
                            : r.boardUtc    ? Outcome::Made
                            : r.farBoardUtc ? Outcome::NotServed
                                            : Outcome::MadeWithoutInstant;
    // While no reading is made, a new reason counts as a change too. Made, made, then failures for
    // reasons A, A and B log notice, debug, notice, debug, notice.
    const bool changed = !last_ || *last_ != outcome || (outcome == Outcome::NotMade && lastResult_ != r.result);
    // Taken before last_ is overwritten below, or it would be false even for the first reading.
    const bool first = !last_;
    last_ = outcome;
    lastResult_ = r.result;

    switch (outcome) {
    case Outcome::Made:
        if (changed)
            log_.notice((first ? "first reading: " : "readings again: ") + describeMade(r));
        else
            log_.debug("reading: " + describeMade(r));
        return;
    case Outcome::MadeWithoutInstant:
        if (changed)
            log_.warning("the board's time names no instant; " + describeMade(r));
        else
            log_.debug("reading without an instant: " + describeMade(r));
        return;
    case Outcome::NotServed:
        if (changed)
            log_.error(describeNotServed(r));
        else
            log_.debug(describeNotServed(r));
        return;
    case Outcome::NotMade:
        if (changed)
            log_.notice(std::string("no reading: ") + describe(r.result));
        else
            log_.debug(std::string("no reading: ") + describe(r.result));
        return;
    }
}

}  // namespace syncwright
