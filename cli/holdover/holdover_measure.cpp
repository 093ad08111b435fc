// holdover measure: the board freewheels while a reference's 1PPS on its
// event input shows, pulse by pulse, how far its time runs; then the board
// is synchronized again, whatever ended the run.
#include <chrono>
#include <cmath>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <exception>
#include <fstream>
#include <functional>
#include <ostream>

#include <unistd.h>

#include "commands/commands.h"
#include "gnuplot_plot.h"
#include "holdover_analysis.h"
#include "measure_values.h"
#include "pulse_tracker.h"
#include "utc_instant.h"
#include "values.h"

namespace velk::cli {
namespace {

using std::chrono::nanoseconds;
using Seconds = std::chrono::duration<double>;

// The checks take this many pulses, each waited for this long.
constexpr int kCheckedPulses = 3;
// checkBoard's message spells this out as 2 s, so the two change together.
constexpr uint32_t kPulseWaitMs = 2000;
// How long one wait lasts at most: how soon a stop request is seen.
constexpr uint32_t kSliceMs = 100;
// How often the end of a run asks the board to synchronize again.
constexpr int kRestoreAttempts = 3;
// A run with no pulse for this long has lost its reference's 1PPS.
constexpr auto kSilence = std::chrono::seconds(5);

// Only the first byte of the block carries the switch. The loop that restores synchronization
// after a run relies on check throwing Failure when the board refuses.
void setSynchronization(BoardSession &b, bool on) {
    uint8_t block[4] = {static_cast<uint8_t>(on ? 1 : 0), 0, 0, 0};
    check(VELK_synchControl(b.handle(), block), "sync");
}

// Empties the event FIFO: flushed where the board can, else read out
// (models 0x7000 and 0x7100 have no flush).
void emptyFifo(BoardSession &b) {
    const VelkStatus s = VELK_flushFIFO(b.handle());
    if (s != VELK_NOT_SUPPORTED) return check(s, "flush");
    // A FIFO holds a few thousand tags at most.
    for (int i = 0; i < 100000; ++i) {
        VelkEvent e{};
        const VelkStatus read = VELK_waitEvent(b.handle(), &e);
        if (read == VELK_NOT_READY) return;
        check(read, "wait event");
    }
    // The cap on the loop keeps a fast event source from holding the command here for good.
    throw Failure("the event FIFO does not empty: events come faster than they are read");
}

// Refuses a board that is not synchronized or whose event input does not
// carry a pulse a second, each on a whole second.
void checkBoard(BoardSession &b) {
    if (!readSynchronized(b))
        throw Failure(
            "the board is not synchronized: a holdover is measured from a synchronized board "
            "(with its reference, after 'velkctl sync synchronize')");
    // Tags left from earlier would otherwise be judged as if they had just come, and their
    // distance to the next pulse would look like a wrong rate.
    emptyFifo(b);
    const bool withYear = selectableClockModel(b.model());
    std::optional<TimeOfYear> previous;
    for (int i = 0; i < kCheckedPulses; ++i) {
        VelkEvent e{};
        e.timeout = kPulseWaitMs;
        const VelkStatus s = VELK_waitEvent(b.handle(), &e);
        if (s == VELK_NOT_READY) throw Failure("no pulse on the event input within 2 s: wire a reference's 1PPS to it");
        check(s, "wait event");
        const TimeOfYear tag = TimeOfYear::of(e, withYear);
        const int64_t off = microsOffTheSecond(tag);
        if (std::llabs(off) > kPulseToleranceUs) {
            char text[64];
            std::snprintf(text, sizeof text, "%.3f ms", static_cast<double>(off) / 1000);
            throw Failure("an event " + std::string(text) + " off the whole second (" + timeText(tag) +
                          "): the event input must carry a 1PPS, each pulse within 1 ms of a whole second");
        }
        if (previous) {
            const int64_t between = microsBetween(*previous, tag);
            // Twice the tolerance, because each of the two pulses may be off by it in opposite
            // directions: 0.9 ms early and then 0.9 ms late are 1.0018 s apart and still pass.
            if (std::llabs(between - 1'000'000) > 2 * kPulseToleranceUs) {
                char text[64];
                std::snprintf(text, sizeof text, "%.6f s", static_cast<double>(between) / 1e6);
                throw Failure("events " + std::string(text) +
                              " apart on the event input: it must carry a 1PPS, one pulse a second");
            }
        }
        previous = tag;
    }
}

// One limit and the time it was passed, in seconds since the start; no time when the error stayed
// within it.
struct Crossing {
    double limit;
    std::optional<double> seconds;
};

// What a run leaves behind. The loop fills points and seconds pulse by pulse; crossings and fit
// are worked out once the board has been asked to synchronize again, also after a failed run.
struct Run {
    std::vector<DriftPoint> points;  // errors taken half a tag step up
    std::vector<Crossing> crossings;
    std::optional<DriftFit> fit;
    double seconds = 0;  // of the last pulse
    // Stands when the time runs out; a stop request or an exception replaces it.
    const char *end = "duration";
};

// The format must take exactly one double, and its result is cut at 63 characters.
std::string fixed(const char *format, double v) {
    char text[64];
    std::snprintf(text, sizeof text, format, v);
    return text;
}

std::string plusMinus(double v, double u, const char *unit) {
    char text[96];
    std::snprintf(text, sizeof text, "%+.3e +- %.2e%s", v, u, unit);
    return text;
}

// The elapsed time, the error now and the limits it passed, over itself.
void showProgress(std::ostream &err, double elapsed, double total, const Pulse &p, const std::vector<double> &limits,
                  const std::vector<DriftPoint> &points) {
    std::string crossed;
    // The latest point must already be in the list, which may not be empty. It lies half a tag
    // step above the error printed below, so a limit can show as crossed at a printed error just
    // under it.
    const double now = std::fabs(points.back().error);
    for (double limit : limits)
        if (now > limit) crossed += " " + limitText(limit);
    // The carriage return goes back over the previous line and the escape sequence at the end
    // clears what a longer one left behind.
    err << "\r" << fixed("%.0f", elapsed) << " s of " << fixed("%.0f", total) << " s  error "
        << fixed("%+.3f us", static_cast<double>(p.errorNs) / 1000) << "  crossed"
        << (crossed.empty() ? " none" : crossed) << "\x1b[K" << std::flush;
}

// Builds the one report that serves both JSON and text. The keys carry plain numbers in the units
// they name, such as _ns or _per_day, while the text beside them is rounded for reading.
Report summaryOf(const Run &run, const PulseTracker &pulses) {
    Report r;
    r.add("end", run.end, "ended by", run.end);
    r.add("seconds", run.seconds, "measured", fixed("%.0f s", run.seconds));
    r.add("pulses", pulses.pulses(), "pulses", std::to_string(pulses.pulses()));
    r.add("missed", pulses.missed(), "missed", std::to_string(pulses.missed()));
    r.add("duplicated", pulses.duplicated(), "duplicated", std::to_string(pulses.duplicated()));
    r.add("strays", pulses.strays(), "strays", std::to_string(pulses.strays()));
    // The limits go in twice: as a text row each, under an empty key, and as one array under
    // "limits". A limit that was not passed has a null time there.
    Json limits = Json::array();
    for (const Crossing &c : run.crossings) {
        limits.push_back({{"limit", limitText(c.limit)},
                          {"limit_ns", std::llround(c.limit * 1e9)},
                          {"crossed_s", c.seconds ? Json(*c.seconds) : Json(nullptr)}});
        r.add("", nullptr, limitText(c.limit) + " crossed",
              c.seconds ? fixed("after %.1f s", *c.seconds) : std::string("not crossed"));
    }
    r.add("limits", limits);
    r.add("resolution_ns", kTagResolution * 1e9, "resolution", fixed("%.0f ns (the tags' step)", kTagResolution * 1e9));
    // fitDrift gives nothing for fewer than four pulses; the summary then ends with a null fit,
    // and the fit's figures below are left out.
    if (!run.fit) {
        r.add("fit", nullptr, "fit", "none: too few pulses");
        return r;
    }
    const DriftFit &f = *run.fit;
    r.add("frequency_offset", f.y0, "frequency offset", plusMinus(f.y0, f.y0Uncertainty, ""));
    r.add("frequency_offset_uncertainty", f.y0Uncertainty);
    const double day = oscillator::kSecondsPerDay;
    // The fit's aging is per second; value and uncertainty are both scaled to a day.
    r.add("aging_per_day", f.aging * day, "aging", plusMinus(f.aging * day, f.agingUncertainty * day, " per day"));
    r.add("aging_per_day_uncertainty", f.agingUncertainty * day);
    r.add("x0_ns", f.x0 * 1e9, "error at start", plusMinus(f.x0 * 1e9, f.x0Uncertainty * 1e9, " ns"));
    r.add("x0_uncertainty_ns", f.x0Uncertainty * 1e9);
    r.add("residual_rms_ns", f.residualRms * 1e9, "residual",
          fixed("rms %.0f ns", f.residualRms * 1e9) + fixed(", largest %.0f ns", f.residualMax * 1e9));
    r.add("residual_max_ns", f.residualMax * 1e9);
    return r;
}

void printSummary(Output &out, const Report &r) {
    if (out.json()) {
        out.jsonLine(Json{{"summary", r.json()}});
    } else {
        std::string text = r.text();
        // Needs a text that is not empty, which holds because each summary starts with its "end"
        // row.
        text.pop_back();
        out.textLine(text);
    }
}

// Writes the characteristic next to its place, then moves it there, so a
// reader never sees half of one.
void writeCharacteristicFile(const std::string &path, const oscillator::Characteristic &c) {
    // In the same directory, so that the rename stays within one file system and replaces an older
    // file in one step.
    const std::string partial = path + ".partial";
    {
        std::ofstream out(partial, std::ios::trunc);
        if (out) oscillator::writeCharacteristic(out, c);
        // One test for a failed open, a failed write and a full disk, as the stream keeps its
        // failed state until here.
        if (!out.flush()) throw Failure("cannot write the characteristic " + path);
    }
    if (std::rename(partial.c_str(), path.c_str()) != 0) {
        std::remove(partial.c_str());
        throw Failure("cannot write the characteristic " + path + ": " + std::strerror(errno));
    }
}

// A file the run will write must have a directory it may write in: found
// out before the board freewheels, not after the measurement.
void checkWritable(const std::optional<std::string> &path, const char *option) {
    if (!path) return;
    if (path->empty()) throw UsageError(std::string(option) + " must name a file");
    const std::size_t slash = path->rfind('/');
    // "run.png" gives ".", "/run.png" gives "/" and "out/run.png" gives "out". The root needs its
    // own case, as the text before its slash is empty.
    const std::string dir = slash == std::string::npos ? "." : slash == 0 ? "/" : path->substr(0, slash);
    if (::access(dir.c_str(), W_OK) != 0)
        throw UsageError(std::string(option) + " " + echoed(*path) + ": cannot write in " + dir + ": " +
                         std::strerror(errno));
}

// "2027-01-04T22:00:00Z"
std::string utcText(std::chrono::system_clock::time_point t) {
    const std::time_t seconds = std::chrono::system_clock::to_time_t(t);
    std::tm parts{};
    char text[32] = "";
    // The text stays empty when the time cannot be split into its parts.
    if (gmtime_r(&seconds, &parts) != nullptr) std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &parts);
    return text;
}

}  // namespace

// Checks all that can be checked without the board, then returns the action that measures. That
// action checks the board, lets it freewheel, collects pulses, synchronizes it again and only then
// evaluates and writes. A failure during the run is held back until the summary is out.
Action holdoverMeasureCommand(const MeasureOptions &o) {
    const double duration = parseMeasureDuration(o.duration);
    const std::vector<double> limits = parseLimits(o.limits);
    checkWritable(o.output, "--output");
    checkWritable(o.characteristic, "--characteristic");
    checkWritable(o.plot, "--plot");
    std::optional<std::string> gnuplot;
    if (o.plot) {
        gnuplot = findGnuplot();
        if (!gnuplot) throw Failure("--plot needs gnuplot, which is not installed (Debian: apt install gnuplot-nox)");
    }
    // The options are captured by value because the action runs after this function has returned.
    return onBoard([o, duration, limits, gnuplot](Context &c, BoardSession &b) {
        checkBoard(b);
        // Opened only after checkBoard, so that a refused board does not empty the file of an
        // earlier run.
        std::ofstream file;
        if (o.output) {
            file.open(*o.output, std::ios::trunc);
            if (!file) throw Failure("cannot write " + *o.output + ": " + std::strerror(errno));
        }
        // Pulses go to the file as JSON lines, or without one to the same stream as the summary.
        // The file must outlive this object, which writes through a reference to it.
        Output pulseOut(o.output ? static_cast<std::ostream &>(file) : c.out.stream(), true);
        const bool progress = c.host.errIsTerminal();

        // Before the board freewheels: from here on a stop request ends the loop below instead of
        // the process, and the board is synchronized again.
        c.host.catchStopRequests();
        c.err << "velkctl: holdover measure: the board freewheels until the measurement ends: a time server fed "
                 "from this board gets freewheeling time meanwhile\n";
        Run run;
        // Can be made only once the start time is read, so it stays empty when the run fails
        // before that.
        std::optional<PulseTracker> tracker;
        // Whatever goes wrong in the run is kept here and thrown again at the very end, after the
        // board is restored and the summary printed.
        std::exception_ptr failure;
        try {
            // The order matters: the start is read once the board freewheels, and the FIFO is
            // emptied after that, so that the pulses taken below were tagged after the start.
            setSynchronization(b, false);
            VelkTime now{};
            check(VELK_getTime(b.handle(), &now), "time");
            emptyFifo(b);
            tracker.emplace(TimeOfYear::of(now));
            const bool withYear = selectableClockModel(b.model());
            const nanoseconds begin = c.host.steadyNow();
            nanoseconds lastPulse = begin;
            const nanoseconds length = std::chrono::duration_cast<nanoseconds>(Seconds(duration));
            for (;;) {
                if (c.host.stopRequested()) {
                    run.end = "interrupt";
                    break;
                }
                const nanoseconds at = c.host.steadyNow();
                if (at - begin >= length) break;
                // Rounded up, so that a remainder of 0.4 ms becomes a wait of 1 ms and not of 0.
                // With 5 s left the slice of 100 ms applies, with 40.2 ms left the wait is 41 ms.
                const auto left = std::chrono::ceil<std::chrono::milliseconds>(length - (at - begin)).count();
                VelkEvent e{};
                e.timeout = static_cast<uint32_t>(std::min<int64_t>(kSliceMs, left));
                const VelkStatus s = VELK_waitEvent(b.handle(), &e);
                // Silence counts once the FIFO is empty: pulses that waited
                // there while velkctl was held up are no gap.
                if (s == VELK_NOT_READY) {
                    if (c.host.steadyNow() - lastPulse > kSilence)
                        throw Failure("no pulse for 5 s: the 1PPS on the event input stopped");
                    continue;
                }
                check(s, "wait event");
                const std::optional<Pulse> pulse = tracker->take(TimeOfYear::of(e, withYear));
                // Strays and duplicates are counted by the tracker but do not move lastPulse, so
                // an input with nothing else on it still counts as silent.
                if (!pulse) continue;
                lastPulse = c.host.steadyNow();
                run.seconds = pulse->seconds;
                // The counter cuts tags down, so half a step is added: a tag 3000 ns off becomes
                // 3.5 us here, while the JSON line keeps 3000.
                run.points.push_back({pulse->seconds, static_cast<double>(pulse->errorNs) * 1e-9 + kTagResolution / 2});
                pulseOut.jsonLine(
                    Json{{"pulse", pulse->number}, {"seconds", pulse->seconds}, {"error_ns", pulse->errorNs}});
                if (progress)
                    showProgress(c.err, Seconds(lastPulse - begin).count(), duration, *pulse, limits, run.points);
            }
        } catch (...) {
            failure = std::current_exception();
            run.end = "failure";
        }
        if (progress) c.err << '\n';
        // Synchronized again before anything else can fail; a board busy
        // for a moment is asked again.
        bool restored = false;
        // Attempts one and two go round again after a Failure; the third tells the user how to
        // synchronize the board by hand and lets the summary follow.
        for (int attempt = 1; !restored; ++attempt) {
            try {
                setSynchronization(b, true);
                restored = true;
            } catch (const Failure &e) {
                if (attempt < kRestoreAttempts) continue;
                c.err << "velkctl: holdover measure: " << e.message("") << ": the board still freewheels; "
                      << "synchronize it with 'velkctl -d " << b.name() << " sync synchronize'\n";
                break;
            }
        }
        // Also after a failed or interrupted run: the pulses collected so far still give their
        // crossings and, from four on, a fit.
        for (double limit : limits) run.crossings.push_back({limit, crossingOf(run.points, limit)});
        run.fit = fitDrift(run.points, kTagResolution);
        // Without a tracker there are no counts to show, so the summary holds only how the run
        // ended.
        Report summary = tracker ? summaryOf(run, *tracker) : Report().add("end", run.end, "ended by", run.end);
        summary.add("synchronization", restored ? "restored" : "freewheeling", "synchronization",
                    restored ? "restored" : "still freewheeling");
        const std::string name =
            b.name() + " measured " + utcText(c.host.utcNow()) + " for " + fixed("%.0f s", run.seconds);
        // The files come after the measurement: one that cannot be written
        // is told after the summary, which is never lost to it.
        std::vector<std::string> unwritten;
        // A file is named in the summary only once it is written; otherwise its message is kept,
        // and the next file still gets its turn.
        const auto writeFile = [&](const char *key, const std::string &path, const std::function<void()> &write) {
            try {
                write();
                summary.add(key, path, key, path);
            } catch (const std::exception &e) {
                unwritten.push_back(e.what());
            }
        };
        if (o.characteristic && run.fit)
            writeFile("characteristic", *o.characteristic, [&] {
                writeCharacteristicFile(*o.characteristic, characteristicOf(*run.fit, run.seconds, name));
            });
        // Drawn even without a fit, then with the pulses and limits alone. gnuplot was found
        // before the run whenever a plot was asked for.
        if (o.plot && !run.points.empty())
            writeFile("plot", *o.plot, [&] {
                drawHoldoverPlot(*gnuplot, *o.plot, HoldoverPlot{"Holdover of " + name, run.points, run.fit, limits});
            });
        // An empty line parts the pulses from the text summary when both go to the same stream.
        if (!o.output && !c.out.json()) c.out.textLine("");
        printSummary(c.out, summary);
        for (const std::string &message : unwritten) c.err << "velkctl: holdover measure: " << message << '\n';
        if (failure) std::rethrow_exception(failure);
        // A board left freewheeling or a file not written makes the command fail, although the
        // measurement itself went well.
        return restored && unwritten.empty() ? kDone : kFailed;
    });
}

}  // namespace velk::cli
