// The commands of the board's timed events: heartbeat, match and time-tag
// events, with `events drain` taking every event as it comes.
#include <chrono>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <limits>
#include <optional>
#include <ostream>

#include "commands.h"
#include "heartbeat_counter.h"
#include "interval_stats.h"
#include "time_of_year.h"
#include "utc_instant.h"
#include "values.h"

namespace velk::cli {
namespace {

// How long one wait of `events drain` lasts at most: how soon it notices a
// stop request or the end of its duration when no event comes.
constexpr uint32_t kDrainSliceMs = 100;

// --realtime: asks the host for it before `action`, saying on standard
// error what was refused; the command then goes on as it would without.
Action withRealtime(bool realtime, const char *command, Action action) {
    // Without the flag the action is handed back untouched, so the host is not asked for anything.
    if (!realtime) return action;
    // `command` is kept as a bare pointer, so it must outlive the returned action; the callers
    // here pass string literals.
    return [command, action](Context &c) {
        // Refusals are warnings only: they go to the error stream, and the exit code stays
        // whatever the action returns.
        for (const std::string &refusal : realtimeRefusals(c.host.enterRealtime()))
            c.err << "velkctl: " << command << ": " << refusal << '\n';
        return action(c);
    };
}

// %g drops trailing zeros and keeps six significant digits: 1500 ms reads "1.5 s", 1234567 ms
// reads "1234.57 s".
std::string secondsText(uint32_t ms) {
    char text[32];
    std::snprintf(text, sizeof text, "%g s", ms / 1000.0);
    return text;
}

using WaitCall = VelkStatus (*)(VelkBoard *, const uint32_t *);

// A wait for the heartbeat or the match; its expired time-out is a failure.
Action waitFor(const std::string &what, const std::string &timeout, WaitCall wait) {
    // Parsed while the action is being built, not when it runs, so a bad time-out is refused with
    // the board still closed.
    const uint32_t ms = parseTimeoutMs(timeout, "--timeout");
    return onBoard([what, ms, wait](Context &c, BoardSession &b) {
        // The library takes the time-out by pointer; it points at the lambda's own copy, which
        // lives as long as the call.
        const VelkStatus s = wait(b.handle(), &ms);
        // Tested ahead of the general check so that an expired wait names what was awaited and for
        // how long.
        if (s == VELK_NOT_READY) throw Failure(s, "", "no " + what + " within " + secondsText(ms));
        check(s);
        c.out.print(Report().add("arrived", true, what, "arrived"));
        return kDone;
    });
}

// The position in the table is the value sent as the clock select, so the order matters: 10MHz
// gives 0 and 1kHz gives 3. The match is exact, including case.
uint8_t clockSelectOf(const std::string &clock) {
    static const char *const kClocks[] = {"10MHz", "3MHz", "1MHz", "1kHz"};
    for (uint8_t i = 0; i < 4; ++i)
        if (clock == kClocks[i]) return i;
    throw UsageError("--clock must be 10MHz, 3MHz, 1MHz or 1kHz, not " + echoed(clock));
}

}  // namespace

namespace {

// The refusal of a frequency the counter does not make, naming the range it
// makes and, inside it, the nearest it makes either side.
UsageError frequencyRefusal(const HeartbeatCounter &counter, double hz, const std::string &typed, uint16_t model,
                            const std::string &clock) {
    // This tries all 65536 dividers, a cost paid only once a frequency has been refused.
    const HeartbeatCounter::Choices c = counter.around(hz);
    std::string where = "on model " + modelText(model);
    // The clock is named only for models where it can be chosen; elsewhere the option has no
    // bearing on the range.
    if (selectableClockModel(model)) where += " with counter clock " + clock;
    std::string message =
        "--freq must be from " + c.lowest + " to " + c.highest + " Hz " + where + ", not " + echoed(typed);
    // Both neighbours exist only when the frequency lies inside the range but in a gap between
    // dividers. Below the lowest or above the highest one of them is missing, and the range alone
    // explains the refusal.
    if (c.below && c.above)
        message += ": the counter makes " + *c.below + " and " + *c.above + " Hz but nothing between";
    return UsageError(message);
}

}  // namespace

Action heartbeatSetCommand(const HeartbeatOptions &o) {
    const double hz = parsePositive(o.frequency, "--freq");
    if (o.type != "pulse" && o.type != "square")
        throw UsageError("--type must be pulse or square, not " + echoed(o.type));
    if (o.start != "now" && o.start != "next") throw UsageError("--start must be now or next, not " + echoed(o.start));
    // Checked whatever the model, since the model is known only once the board is open.
    const uint8_t clockSelect = clockSelectOf(o.clock);
    // The options are captured by value because the action runs after this function has returned,
    // when the caller's object may be gone.
    return onBoard([o, hz, clockSelect](Context &c, BoardSession &b) {
        const bool selectable = selectableClockModel(b.model());
        const HeartbeatCounter counter(b.model(), clockSelect);
        // Must come before the set call: no divider means the library refuses the frequency, its
        // quotient would wrap past 16 bits, or the result would not be a positive frequency.
        const std::optional<uint16_t> divider = counter.divider(hz);
        if (!divider) throw frequencyRefusal(counter, hz, o.frequency, b.model(), o.clock);
        VelkHeartbeat hb{};
        hb.frequency = hz;
        hb.clockSelect = clockSelect;
        // Models with a selectable counter clock take type 4 and start 0;
        // the others the type and start asked for.
        hb.heartbeatType = selectable ? 4 : o.type == "square" ? 0xE7 : 0xE5;
        // Where the clock is not selectable, "now" is sent as 1 and "next" as 0.
        hb.startOption = selectable ? 0 : o.start == "now" ? 1 : 0;
        check(VELK_setHeartbeat(b.handle(), &hb));

        // The divider is whole: say what the counter makes when it is not
        // what was asked.
        const double programmed = counter.madeHz(*divider);
        char text[128];
        int n = std::snprintf(text, sizeof text, "%g Hz", hz);
        // The tolerance is relative, to ignore floating-point rounding: at 1000 Hz a difference of
        // up to 1e-9 Hz is not mentioned. `n` is the length written so far, and each later piece
        // is appended at that offset.
        if (std::fabs(programmed - hz) > hz * 1e-12 && n > 0)
            n += std::snprintf(text + n, sizeof text - static_cast<std::size_t>(n), " (%.10g Hz programmed)",
                               programmed);
        Report r;
        r.add("frequency_hz", hz).add("programmed_hz", programmed);
        // Only the options that took effect are reported: the clock on selectable-clock models,
        // the type and start on the others.
        if (selectable) {
            std::snprintf(text + n, sizeof text - static_cast<std::size_t>(n), ", counter clock %s", o.clock.c_str());
            r.add("clock", o.clock);
        } else {
            std::snprintf(text + n, sizeof text - static_cast<std::size_t>(n), " %s, starting %s", o.type.c_str(),
                          o.start == "now" ? "now" : "at the next cycle");
            r.add("type", o.type).add("start", o.start);
        }
        c.out.print(r.add("", nullptr, "heartbeat", text));
        return kDone;
    });
}

Action heartbeatWaitCommand(const std::string &timeout) { return waitFor("heartbeat", timeout, VELK_waitHeartbeat); }

Action matchSetCommand(bool stop, const std::string &day, const std::string &time) {
    const uint16_t days = parseDayOfYear(day);
    const ClockTime clock = parseClockTime(time, true);
    return onBoard([stop, days, clock](Context &c, BoardSession &b) {
        // The fields are filled by position, so their order must follow VelkMatch's declaration.
        // The first is 1 to stop at the match and 0 to start at it.
        const VelkMatch m{static_cast<uint8_t>(stop ? 1 : 0), clock.secondsWithFraction(), clock.minutes, clock.hours,
                          days};
        check(VELK_setMatchTime(b.handle(), &m));
        // Seconds and fraction are joined into microseconds for the report: 12 s and 500000 us
        // become 12500000.
        const TimeOfYear at{days, clock.hours, clock.minutes, clock.seconds * 1'000'000u + clock.micros, {}};
        const std::string action = stop ? "stop" : "start";
        c.out.print(Report()
                        .add("action", action)
                        .merge(timeJson(at))
                        .add("", nullptr, "match", action + " at " + timeText(at)));
        return kDone;
    });
}

Action matchWaitCommand(const std::string &timeout) { return waitFor("match", timeout, VELK_waitMatch); }

Action eventsWaitCommand(const std::string &timeout, bool realtime) {
    const uint32_t ms = parseTimeoutMs(timeout, "--timeout");
    // The real-time request wraps the board action, so it is made before the board is opened.
    return withRealtime(realtime, "events wait", onBoard([ms](Context &c, BoardSession &b) {
                            VelkEvent e{};
                            e.timeout = ms;
                            const VelkStatus s = VELK_waitEvent(b.handle(), &e);
                            if (s == VELK_NOT_READY) throw Failure(s, "", "no event within " + secondsText(ms));
                            check(s);
                            const TimeOfYear t = TimeOfYear::of(e, selectableClockModel(b.model()));
                            // The year reference is read only for JSON, and only after the event
                            // has arrived; the text output carries no date.
                            const Json json =
                                c.out.json() ? datedTimeJson(t, utcOf(t, readYearReference(b, c.host))) : timeJson(t);
                            c.out.print(Report().merge(json).add("", nullptr, "event", timeText(t)));
                            return kDone;
                        }));
}

Action eventsSimulateCommand(const std::string &count) {
    const uint64_t n = parseWhole(count, "N", 1, 1'000'000);
    return onBoard([n](Context &c, BoardSession &b) {
        for (uint64_t i = 0; i < n; ++i) check(VELK_simEvent(b.handle()));
        c.out.print(Report().add("simulated", n, "events simulated", std::to_string(n)));
        return kDone;
    });
}

Action eventsFlushCommand() { return singleCall(VELK_flushFIFO, Report().add("flushed", true, "events", "flushed")); }

namespace {

// Either limit may be unset. With both set, the first one reached ends the drain; with neither, it
// runs until a stop request or a failed wait.
struct DrainLimits {
    std::optional<uint64_t> count;
    std::optional<std::chrono::nanoseconds> duration;
};

// Writes one event as it came: its number, its time (dated in JSON) and the
// interval since the one before.
void printEvent(Output &out, uint64_t number, const TimeOfYear &t, const DatedTime &dated,
                std::optional<int64_t> interval) {
    if (out.json()) {
        Json line = {{"event", number}};
        line.update(datedTimeJson(t, dated));
        // The first event has no predecessor, so its line lacks this key rather than showing a
        // zero.
        if (interval) line["interval_us"] = *interval;
        out.jsonLine(line);
        return;
    }
    char text[96];
    int n = std::snprintf(text, sizeof text, "%6" PRIu64 "  %s", number, timeText(t, 3).c_str());
    // snprintf returns the length it wanted, which can exceed the buffer; the test keeps the
    // appended part inside `text`.
    if (interval && n > 0 && static_cast<std::size_t>(n) < sizeof text)
        std::snprintf(text + n, sizeof text - static_cast<std::size_t>(n), "  %+" PRId64 " us", *interval);
    out.textLine(text);
}

void printSummary(Output &out, const IntervalStats &stats, uint64_t events, const char *end) {
    // The first event adds no interval, so a drain of none or one has no statistics. The zeros
    // IntervalStats would return are then shown as null in JSON and "-" in text, not as
    // measurements.
    const bool some = stats.count() > 0;
    const auto micros = [&](double v) { return some ? Json(v) : Json(nullptr); };
    const auto text = [&](double v, const char *format) -> std::string {
        if (!some) return "-";
        char t[48];
        std::snprintf(t, sizeof t, format, v);
        return t;
    };
    Report r;
    r.add("events", events, "events", std::to_string(events));
    r.add("interval_mean_us", micros(stats.mean()), "mean interval", text(stats.mean(), "%.3f us"));
    r.add("interval_stddev_us", micros(stats.stddev()), "std deviation", text(stats.stddev(), "%.3f us"));
    r.add("interval_min_us", micros(stats.min()), "min interval", text(stats.min(), "%.0f us"));
    r.add("interval_max_us", micros(stats.max()), "max interval", text(stats.max(), "%.0f us"));
    r.add("end", end, "ended by", end);
    if (out.json()) {
        // Nested under "summary" so that a reader of the stream can tell this line from the event
        // lines, which carry "event".
        out.jsonLine(Json{{"summary", r.json()}});
    } else {
        std::string lines = "\n" + r.text();
        // The newline put in front guarantees there is a character to remove.
        lines.pop_back();
        out.textLine(lines);
    }
}

}  // namespace

Action eventsDrainCommand(const std::optional<std::string> &count, const std::optional<std::string> &duration,
                          bool realtime) {
    DrainLimits limits;
    if (count) limits.count = parseWhole(*count, "--count", 1, std::numeric_limits<uint64_t>::max());
    // Seconds are turned into whole nanoseconds: 0.25 becomes 250000000. The upper bound of 1e9 s
    // gives 1e18 ns, which still fits in 64 bits.
    if (duration)
        limits.duration = std::chrono::nanoseconds(std::llround(parseReal(*duration, "--duration", 0, 1e9) * 1e9));
    return withRealtime(
        realtime, "events drain", onBoard([limits](Context &c, BoardSession &b) {
            using namespace std::chrono;
            // Set up before the loop, which polls for the request between waits and so still gets
            // to print the summary.
            c.host.catchStopRequests();
            const bool withYear = selectableClockModel(b.model());
            // Each event is dated by the one before; the first by the date
            // when the drain begins.
            std::optional<YearReference> reference;
            if (c.out.json()) reference = readYearReference(b, c.host);
            // The clock starts after the year reference is read, so that reading does not eat into
            // the duration.
            const nanoseconds start = c.host.steadyNow();
            IntervalStats stats;
            std::optional<TimeOfYear> previous;
            uint64_t events = 0;
            // A failed wait is remembered here rather than thrown at once, so that the summary of
            // the events already taken is printed first.
            VelkStatus failed = VELK_SUCCESS;
            // Stands unless another exit from the loop replaces it; a stop request is the one that
            // leaves it as it is.
            const char *end = "interrupt";
            for (;;) {
                if (c.host.stopRequested()) break;
                // Tested before waiting, so no event beyond the count is taken from the board.
                if (limits.count && events >= *limits.count) {
                    end = "count";
                    break;
                }
                uint32_t slice = kDrainSliceMs;
                if (limits.duration) {
                    const nanoseconds left = *limits.duration - (c.host.steadyNow() - start);
                    if (left <= nanoseconds::zero()) {
                        end = "duration";
                        break;
                    }
                    // Rounded up, so 0.4 ms left waits 1 ms instead of spinning on zero time-outs;
                    // 250 ms left waits the full 100 ms slice. The minimum is taken in 64 bits
                    // because a long duration in milliseconds would not fit in 32.
                    slice = static_cast<uint32_t>(std::min<int64_t>(slice, ceil<milliseconds>(left).count()));
                }
                VelkEvent e{};
                e.timeout = slice;
                const VelkStatus s = VELK_waitEvent(b.handle(), &e);
                // Going round again rechecks the stop request and both limits.
                if (s == VELK_NOT_READY) continue;  // nothing within the slice
                if (s != VELK_SUCCESS) {
                    failed = s;
                    end = "failure";
                    break;
                }
                const TimeOfYear t = TimeOfYear::of(e, withYear);
                std::optional<int64_t> interval;
                if (previous) {
                    interval = microsBetween(*previous, t);
                    stats.add(static_cast<double>(*interval));
                }
                previous = t;
                DatedTime dated;
                if (reference) {
                    dated = utcOf(t, *reference);
                    // Moving the reference to this event's day lets a long drain run across a new
                    // year. An event that could not be dated leaves the former reference in place.
                    if (dated.instant) reference->near = floor<days>(*dated.instant);
                }
                // Incremented before use, so numbering starts at 1 and the last number printed
                // equals the total in the summary.
                printEvent(c.out, ++events, t, dated, interval);
            }
            printSummary(c.out, stats, events, end);
            // Still VELK_SUCCESS unless a wait failed, so the other endings go on to return kDone.
            check(failed);
            return kDone;
        }));
}

}  // namespace velk::cli
