/*
 * Takes an emulated board through a locked spell and a long holdover in virtual time, and sets the
 * bound of each holdover reading beside the board's true error. The endpoint, the host clock and
 * the pause clock share one virtual clock, so pauses pass without waiting. A reading goes from
 * takeReading through the board's health to the bound tracker, in that order. The summary then
 * lays the runs side by side minute by minute and gathers the minutes into hours.
 */
#include "holdover_proof.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>

#include "board_endpoint.h"
#include "board_health.h"
#include "board_sampler.h"
#include "clock.h"
#include "seeded_draws.h"
#include "time_error_tracker.h"

namespace syncwright::proof {
namespace {

using namespace std::chrono;
using velk::emu::VirtualClock;

// 2024-03-01 12:34:56 UTC, as the tests' boards start.
constexpr velk::emu::TimePoint kStart{seconds(1709296496)};
constexpr uint64_t kLossStream = 0x6c6f7373;  // the draw of the loss within its minute

// The host clock is the virtual clock: each read of it moves the clock on by
// `step`, the time a host clock read and a board request take.
class VirtualHostClock final : public hostclock::HostClock {
public:
    VirtualHostClock(VirtualClock &clock, nanoseconds step) : clock_(clock), step_(step) {}

    hostclock::HostTime nowUtc() override { return calendar(false); }
    hostclock::HostTime nowLocal() override { return calendar(true); }
    // Returns the time before the step. With a 200 ns step the opening read gives t, the board is
    // read at t + 200 ns and the closing read gives t + 200 ns, so the bracket is 200 ns wide.
    timespec realtimeNow() override {
        const timespec t = timespecOf(Instant(clock_.now().time_since_epoch()));
        clock_.advance(step_);
        return t;
    }
    int setUtc(const hostclock::HostTime &) override { return EPERM; }
    int setLocal(const hostclock::HostTime &) override { return EPERM; }

private:
    // Unlike realtimeNow, this leaves the clock where it is. tm counts years from 1900 and months
    // from 0, so March 2024 arrives as 124 and 2; the part below a second is dropped.
    hostclock::HostTime calendar(bool local) const {
        const time_t s = floor<seconds>(clock_.now()).time_since_epoch().count();
        tm fields{};
        if (local)
            localtime_r(&s, &fields);
        else
            gmtime_r(&s, &fields);
        return hostclock::HostTime{
            static_cast<uint16_t>(fields.tm_year + 1900), static_cast<uint16_t>(fields.tm_mon + 1),
            static_cast<uint16_t>(fields.tm_wday),        static_cast<uint16_t>(fields.tm_mday),
            static_cast<uint16_t>(fields.tm_hour),        static_cast<uint16_t>(fields.tm_min),
            static_cast<uint16_t>(fields.tm_sec),         0};
    }

    VirtualClock &clock_;
    nanoseconds step_;
};

// The run's monotonic clock: the virtual clock since the board's start.
class VirtualPauseClock final : public PauseClock {
public:
    explicit VirtualPauseClock(VirtualClock &clock) : clock_(clock) {}
    nanoseconds now() override { return clock_.now() - kStart; }
    bool pause(milliseconds length, std::stop_token stop) override {
        // A stopped pause must not move the shared clock. The default token passed by holdover()
        // can never be stopped.
        if (stop.stop_requested()) return false;
        clock_.advance(length);
        return true;
    }

private:
    VirtualClock &clock_;
};

double secondsOf(nanoseconds d) { return duration<double>(d).count(); }

// The nearest-rank percentile of `values`, which it reorders.
double percentileOf(std::vector<double> &values, double p) {
    if (values.empty()) return 0;
    // The rank is counted from 1, the index from 0. For p 99 and 4 values, ceil(3.96) - 1 = 3, the
    // largest; with fewer than 100 runs the 99th percentile is the maximum.
    const auto i = static_cast<std::size_t>(std::ceil(p / 100 * static_cast<double>(values.size()))) - 1;
    const auto at = values.begin() + static_cast<std::ptrdiff_t>(std::min(i, values.size() - 1));
    std::nth_element(values.begin(), at, values.end());
    return *at;
}

}  // namespace

// Members are built in the order declared: the clock must stay ahead of the endpoint and the two
// clocks that refer to it, and so outlives them too.
struct ProofBoard::Parts {
    Parts(const std::string &dir, const std::string &name, ProofPlan p)
        : plan(p), endpoint(clock, p.model, dir, name), host(clock, p.hostReadStep), pause(clock) {
        endpoint.start();
        if (VELK_open(&board, name.c_str()) != VELK_SUCCESS) throw std::runtime_error("cannot open board " + name);
        shared.running = 1;
    }
    ~Parts() {
        // The reverse of the constructor's order: the board is closed while its endpoint still
        // serves it.
        VELK_close(board);
        endpoint.stop();
    }

    ProofPlan plan;
    VirtualClock clock{kStart};
    velk::emu::BoardEndpoint endpoint;
    VirtualHostClock host;
    VirtualPauseClock pause;
    DaemonShared shared;
    VelkBoard *board = nullptr;
};

ProofBoard::ProofBoard(const std::string &dir, const std::string &name, ProofPlan plan)
    : parts_(std::make_unique<Parts>(dir, name, plan)) {}

// Defined here because unique_ptr needs the complete Parts to delete it.
ProofBoard::~ProofBoard() = default;

HoldoverRun ProofBoard::holdover(const oscillator::OscillatorClass &c, uint64_t seed) {
    Parts &p = *parts_;
    velk::emu::EmulatedBoard &board = p.endpoint.board();
    // A board may serve several runs. Its clock runs on from the last one, while the reference and
    // oscillator are reset here and the health and tracker are made anew.
    board.setReference(true);
    board.setOscillator(&c, seed);

    // The spare hour keeps the budget from ending within the run: 25 h for a 24 h holdover.
    const auto budget = duration_cast<seconds>(p.plan.holdover) + hours(1);
    BoardHealth health(budget);
    BoundSettings settings;
    settings.referenceAccuracy =
        defaultReferenceAccuracy(referenceKindOfBoard(p.board).value_or(ReferenceKind::TimeCode));
    settings.oscillator = &c;
    TimeErrorTracker tracker(settings);
    SamplingContext context{p.shared, p.host, p.pause, {}};

    // What the worker does with each reading, and the bound it gives.
    auto read = [&]() {
        // Taken before the reading, whose host clock reads move the clock, so that holdsOver and
        // fill judge the same instant.
        const nanoseconds at = p.pause.now();
        context.holdover = health.holdsOver(at);
        Reading r = takeReading(p.board, SamplingPlan::precise(1), context);
        health.fill(r, at);
        return tracker.update(r);
    };

    // Pauses follow all locked readings but the last: 19 here and one below make 20, and the loss
    // falls in the minute after it.
    for (int i = 1; i < p.plan.lockedReadings; ++i) {
        read();
        p.pause.pause(minutes(1), {});
    }
    read();
    // The reference goes somewhere within the minute after the last locked
    // reading; the readings keep the minute's beat.
    const double within = velk::emu::SeededDraws(velk::emu::seedFor(seed, kLossStream)).uniform();
    const auto lossAfter = duration_cast<nanoseconds>(duration<double>(60 * within));
    // A draw of 0.25 puts the loss 15 s in and leaves 45 s to the next reading.
    p.clock.advance(lossAfter);
    board.setReference(false);
    p.clock.advance(minutes(1) - lossAfter);

    HoldoverRun run;
    run.reserve(static_cast<std::size_t>(p.plan.holdover.count()));
    for (minutes m{1}; m <= p.plan.holdover; ++m) {
        const BoundVerdict v = read();
        const double truth = std::fabs(secondsOf(board.truth().error));
        // An unknown bound is stored as NaN, which summarize counts as a sample outside the bound.
        run.push_back({v.bound.known() ? secondsOf(*v.bound.error) : std::numeric_limits<double>::quiet_NaN(), truth});
        p.pause.pause(minutes(1), {});
    }
    board.setReference(true);
    return run;
}

double ClassFigures::worstTightness() const {
    double worst = 0;
    for (const HourFigures &h : hours) worst = std::max(worst, h.tightness);
    return worst;
}

ClassFigures summarize(const std::vector<HoldoverRun> &runs) {
    ClassFigures f;
    std::size_t length = runs.empty() ? 0 : runs.front().size();
    for (const HoldoverRun &r : runs) length = std::min(length, r.size());
    std::vector<double> truths(runs.size());
    for (std::size_t i = 0; i < length; ++i) {
        const int minute = static_cast<int>(i) + 1;
        // Minutes 1 to 60 give hour 1: (60 + 59) / 60 = 1, while minute 61 gives 120 / 60 = 2.
        const int hour = (minute + 59) / 60;
        if (f.hours.empty() || f.hours.back().hour != hour) f.hours.push_back(HourFigures{hour});
        HourFigures &h = f.hours.back();
        double widest = 0, largest = 0;
        bool unknown = false;
        for (std::size_t k = 0; k < runs.size(); ++k) {
            const ProofSample &s = runs[k][i];
            // Refilled for each minute, since percentileOf reorders the values.
            truths[k] = s.trueError;
            largest = std::max(largest, s.trueError);
            if (std::isnan(s.bound))
                unknown = true;
            else
                widest = std::max(widest, s.bound);
            ++h.samples;
            if (!std::isnan(s.bound) && s.trueError <= s.bound) ++h.inside;
        }
        const double p99 = percentileOf(truths, 99);
        // One unknown bound makes the whole minute infinite, so a missing bound cannot pass for a
        // tight one.
        if (unknown) widest = std::numeric_limits<double>::infinity();
        f.widestBound.push_back(widest);
        f.p99.push_back(p99);
        f.largest.push_back(largest);
        h.bound = widest;
        h.p99 = p99;
        // Of the first hour only minute 60 counts. A p99 of zero would divide by zero, so the
        // bound itself stands in.
        if (minute >= 60) h.tightness = std::max(h.tightness, p99 > 0 ? widest / p99 : widest);
    }
    for (const HourFigures &h : f.hours) {
        f.samples += h.samples;
        f.inside += h.inside;
    }
    return f;
}

}  // namespace syncwright::proof
