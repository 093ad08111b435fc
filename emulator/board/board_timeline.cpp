#include "board_timeline.h"

#include <algorithm>
#include <cmath>

namespace velk::emu {
namespace {

// Board times are kept in 1800..2199, whatever year the board shows, so that
// they and the clock fit one TimePoint with room to tick for decades.
constexpr int64_t kKeptFrom = -5364662400LL * 1000000;  // 1800-01-01 00:00 UTC

}  // namespace

TimePoint BoardTimeline::at(TimePoint clock) const { return stalledAt_ ? *stalledAt_ : runningAt(clock); }

TimePoint BoardTimeline::runningAt(TimePoint clock) const {
    return clock + offset_ + frequencyGain(clock) + holdoverGain(clock);
}

Nanos BoardTimeline::frequencyGain(TimePoint clock) const {
    if (frequencyPpm_ == 0) return Nanos::zero();
    return Nanos(std::llround(static_cast<long double>((clock - driftFrom_).count()) * frequencyPpm_ / 1e6L));
}

Nanos BoardTimeline::holdoverGain(TimePoint clock) const {
    if (!holdover_) return Nanos::zero();
    return Nanos(std::llround((holdover_->path.errorAt(clock - holdover_->lostAt) - holdover_->errorAtSet) * 1e9));
}

TimePoint BoardTimeline::clockAt(TimePoint board) const {
    if (frequencyPpm_ == 0 && !holdover_) return board - offset_;
    const long double sinceDrift = static_cast<long double>((board - offset_ - driftFrom_).count());
    TimePoint clock =
        driftFrom_ + Nanos(static_cast<int64_t>(std::llround(sinceDrift / (1.0L + frequencyPpm_ / 1e6L))));
    // A holdover's drift has no inverse: a few steps of Newton's method,
    // each leaving a millionth of the miss or less.
    if (holdover_)
        for (int i = 0; i < 4; ++i) clock -= runningAt(clock) - board;
    // Both this quotient and runningAt() round, so the estimate can be a
    // nanosecond or two out either way; a wait woken a nanosecond early would
    // find its time not reached and nothing left to sleep for. runningAt()
    // never decreases (the rate is 0.9 to 1.1), so a short step finds the
    // first clock instant that shows `board`.
    while (runningAt(clock) < board) clock += Nanos(1);
    while (runningAt(clock - Nanos(1)) >= board) clock -= Nanos(1);
    return clock;
}

TimeOfYear BoardTimeline::calendarOf(TimePoint board) const {
    TimeOfYear r = toTimeOfYear(board);
    r.year += static_cast<int32_t>(cycles_ * 400);
    return r;
}

void BoardTimeline::setTime(TimePoint board, TimePoint clock) {
    cycles_ = 0;
    setKept(board, clock);
}

void BoardTimeline::setKept(TimePoint board, TimePoint clock) {
    if (stalledAt_) {
        stalledAt_ = board;
    } else {
        driftFromSet(clock);
        offset_ = board - clock;
    }
}

void BoardTimeline::setCalendar(int32_t year, int32_t day, int32_t hours, int32_t minutes, int64_t micros,
                                TimePoint clock) {
    const int64_t wanted = microsFromTimeOfYear(year, day, hours, minutes, micros);
    cycles_ = floorDiv(wanted - kKeptFrom, kMicrosPer400Years);
    setKept(TimePoint(std::chrono::microseconds(wanted - cycles_ * kMicrosPer400Years)), clock);
}

void BoardTimeline::setOffset(Nanos offset, TimePoint clock) {
    cycles_ = 0;
    driftFromSet(clock);
    offset_ = offset;
    if (stalledAt_) stalledAt_ = clock + offset;
}

void BoardTimeline::setFrequencyPpm(double ppm, TimePoint clock) {
    // What the old rate gained so far becomes part of the offset.
    offset_ += frequencyGain(clock);
    driftFrom_ = clock;
    frequencyPpm_ = std::isfinite(ppm) ? std::clamp(ppm, -kMaxFrequencyPpm, kMaxFrequencyPpm) : 0;
}

void BoardTimeline::stall(TimePoint clock) {
    if (!stalledAt_) stalledAt_ = at(clock);
}

void BoardTimeline::resume(TimePoint clock) {
    if (!stalledAt_) return;
    driftFromSet(clock);
    offset_ = *stalledAt_ - clock;
    stalledAt_.reset();
}

void BoardTimeline::driftFromSet(TimePoint clock) {
    driftFrom_ = clock;
    if (holdover_) holdover_->errorAtSet = holdover_->path.errorAt(clock - holdover_->lostAt);
}

void BoardTimeline::startHoldover(OscillatorPath path, TimePoint clock) {
    const Nanos errorAtLoss = at(clock) - clock;
    if (holdover_) keepTime(clock);
    holdover_.emplace(Holdover{std::move(path), clock, errorAtLoss, 0});
}

std::optional<HoldoverTruth> BoardTimeline::holdoverAt(TimePoint clock) const {
    if (!holdover_) return std::nullopt;
    const Nanos since = clock - holdover_->lostAt;
    return HoldoverTruth{since, holdover_->errorAtLoss, holdover_->path.frequencyOffset(), holdover_->path.aging(),
                         holdover_->path.wanderAt(since)};
}

void BoardTimeline::keepTime(TimePoint clock) {
    offset_ = runningAt(clock) - clock;
    frequencyPpm_ = 0;
    holdover_.reset();
    driftFrom_ = clock;
}

}  // namespace velk::emu
