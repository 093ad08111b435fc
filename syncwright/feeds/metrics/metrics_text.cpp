/*
 * Builds the whole exposition text in one string, family by family in a fixed order. renderMetrics
 * decides which families appear; header opens a family and sample adds one line per series, so a
 * family with several series calls header once and then sample in a loop. Label values must be
 * escaped before they reach sample, which writes them as given.
 */
#include "metrics_text.h"

#include <array>
#include <charconv>
#include <cmath>

namespace syncwright {
namespace {

// The fixed text of one metric family. header writes these strings unescaped, so a help text must
// not contain a backslash or a line feed, which the format wants escaped there.
struct Family {
    const char *name;
    const char *type;
    const char *help;
};

constexpr Family kSynchronized{"velk_board_synchronized", "gauge",
                               "1 when the board reported itself synchronized at the last reading, else 0."};
constexpr Family kOffset{"velk_board_offset_seconds", "gauge",
                         "Board time minus host time at the last successful reading."};
constexpr Family kReadDelay{"velk_board_read_delay_seconds", "gauge",
                            "Host time spent around the board read kept for the last successful reading."};
constexpr Family kSatellites{"velk_board_satellites_tracked", "gauge",
                             "Satellites the board's receiver tracked at the last reading."};
constexpr Family kReadings{"velk_sync_readings_total", "counter", "Readings of the board, successful or not."};
constexpr Family kFailures{"velk_sync_failures_total", "counter", "Readings that gave no offset, by reason."};
constexpr Family kState{"velk_board_state", "gauge",
                        "The board's health at the last reading: 1 for its state (locked, holdover, unlocked, "
                        "failed), 0 for the others."};
constexpr Family kReferenceLost{"velk_board_reference_lost_seconds", "gauge",
                                "Seconds since the board last reported itself synchronized, at the last reading; "
                                "0 while locked and before it ever was."};
constexpr Family kBound{"velk_time_error_bound_seconds", "gauge",
                        "How far the board's time can be from UTC at the last reading: the reference's accuracy "
                        "and half the read's bracket while locked, the oscillator's holdover envelope on top in "
                        "holdover; absent while unknown."};
constexpr Family kLastSuccess{"velk_sync_last_success_timestamp_seconds", "gauge",
                              "Unix time of the last successful reading, 0 before the first."};
constexpr Family kFeedSent{"velk_feed_samples_sent_total", "counter",
                           "Samples a feed handed to its time server, by feed."};
constexpr Family kFeedFailed{"velk_feed_samples_failed_total", "counter",
                             "Samples a feed could not hand to its time server (stopped, restarting, not reading), "
                             "by feed."};

// The format allows one HELP and one TYPE line per family, ahead of its samples, so this is called
// once before the first sample.
void header(std::string &out, const Family &family) {
    out += "# HELP ";
    out += family.name;
    out += ' ';
    out += family.help;
    out += "\n# TYPE ";
    out += family.name;
    out += ' ';
    out += family.type;
    out += '\n';
}

// name{device="...",extra} value
void sample(std::string &out, const Family &family, const std::string &deviceLabel, std::string_view value,
            std::string_view extraLabels = {}) {
    out += family.name;
    out += "{device=\"";
    out += deviceLabel;
    out += '"';
    // Extra labels bring their own leading comma and quotes: passing ,reason="board_error" gives
    // {device="x",reason="board_error"}.
    out += extraLabels;
    out += "} ";
    out += value;
    out += '\n';
}

// For families with one series per board. The TYPE line comes from the family, not from this
// function, so a counter passed here would still be announced as a counter.
void gauge(std::string &out, const Family &family, const std::string &deviceLabel, std::string_view value) {
    header(out, family);
    sample(out, family, deviceLabel, value);
}

// One series per feed, labelled with its name; nothing without feeds.
void feedCounters(std::string &out, const Family &family, const std::string &deviceLabel,
                  const std::vector<FeedSamples> &feeds, uint64_t FeedSamples::*count) {
    // The member pointer picks which count is printed, so one loop serves both sent and failed.
    // The counts go through std::to_string as integers and stay exact beyond 2^53, where a double
    // would round.
    if (feeds.empty()) return;
    header(out, family);
    for (const FeedSamples &feed : feeds)
        sample(out, family, deviceLabel, std::to_string(feed.*count), ",feed=\"" + escapeLabelValue(feed.feed) + "\"");
}

}  // namespace

// Works in one pass over the input, so the backslashes it adds are not escaped again: a"b\c
// becomes a\"b\\c. Calling it twice on the same text would double them, so each value is escaped
// once. Other bytes pass through unchanged.
std::string escapeLabelValue(std::string_view value) {
    std::string out;
    out.reserve(value.size());
    for (char c : value) {
        switch (c) {
        case '\\': out += "\\\\"; break;
        case '"': out += "\\\""; break;
        case '\n': out += "\\n"; break;
        default: out += c;
        }
    }
    return out;
}

std::string formatSampleValue(double value) {
    // to_chars would spell these nan and inf, so they are handled before it.
    if (std::isnan(value)) return "NaN";
    if (std::isinf(value)) return value > 0 ? "+Inf" : "-Inf";
    // 32 bytes are enough for the longest shortest form of a double, such as
    // -2.2250738585072014e-308 with its 24 characters, so to_chars cannot run out of room. It also
    // ignores the locale, which keeps the decimal point a point.
    std::array<char, 32> buffer{};
    auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value);
    return std::string(buffer.data(), result.ptr);
}

std::string renderMetrics(const MetricsSnapshot &snapshot) {
    // Escaped once here and reused for every series, as the helpers insert it unchanged.
    const std::string device = escapeLabelValue(snapshot.device);
    std::string out;
    gauge(out, kSynchronized, device, snapshot.synchronized ? "1" : "0");
    if (snapshot.offsetSeconds) gauge(out, kOffset, device, formatSampleValue(*snapshot.offsetSeconds));
    if (snapshot.readDelaySeconds) gauge(out, kReadDelay, device, formatSampleValue(*snapshot.readDelaySeconds));
    if (snapshot.satellitesTracked) gauge(out, kSatellites, device, std::to_string(*snapshot.satellitesTracked));
    header(out, kReadings);
    sample(out, kReadings, device, std::to_string(snapshot.readingsTotal));
    if (!snapshot.failuresTotal.empty()) {
        header(out, kFailures);
        // The map is sorted by reason, so the series keep the same order from one write to the
        // next.
        for (const auto &[reason, count] : snapshot.failuresTotal)
            sample(out, kFailures, device, std::to_string(count), ",reason=\"" + escapeLabelValue(reason) + "\"");
    }
    gauge(out, kLastSuccess, device, formatSampleValue(snapshot.lastSuccessTimestampSeconds.value_or(0.0)));
    // The time since the reference was lost is written only together with the state: where no
    // health is kept, its default of 0 would read as a locked board.
    if (snapshot.state) {
        header(out, kState);
        for (const BoardState state : kAllBoardStates)
            sample(out, kState, device, state == *snapshot.state ? "1" : "0",
                   std::string(",state=\"") + nameOf(state) + "\"");
        gauge(out, kReferenceLost, device, formatSampleValue(snapshot.referenceLostSeconds));
    }
    if (snapshot.timeErrorBoundSeconds) gauge(out, kBound, device, formatSampleValue(*snapshot.timeErrorBoundSeconds));
    // Two passes over the feeds instead of one, because the format wants all lines of a family in
    // one group.
    feedCounters(out, kFeedSent, device, snapshot.feedSamples, &FeedSamples::sent);
    feedCounters(out, kFeedFailed, device, snapshot.feedSamples, &FeedSamples::failed);
    return out;
}

}  // namespace syncwright
