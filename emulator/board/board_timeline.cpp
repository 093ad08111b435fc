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
    if (frequencyPpm_ == 0) return clock + offset_;
    const auto gained = static_cast<int64_t>(
        std::llround(static_cast<long double>((clock - driftFrom_).count()) * frequencyPpm_ / 1e6L));
    return clock + offset_ + Nanos(gained);
}

TimePoint BoardTimeline::clockAt(TimePoint board) const {
    if (frequencyPpm_ == 0) return board - offset_;
    const long double sinceDrift = static_cast<long double>((board - offset_ - driftFrom_).count());
    TimePoint clock =
        driftFrom_ + Nanos(static_cast<int64_t>(std::llround(sinceDrift / (1.0L + frequencyPpm_ / 1e6L))));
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
        driftFrom_ = clock;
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
    driftFrom_ = clock;
    offset_ = offset;
    if (stalledAt_) stalledAt_ = clock + offset;
}

void BoardTimeline::setFrequencyPpm(double ppm, TimePoint clock) {
    // What the old rate gained so far becomes part of the offset.
    offset_ = runningAt(clock) - clock;
    driftFrom_ = clock;
    frequencyPpm_ = std::isfinite(ppm) ? std::clamp(ppm, -kMaxFrequencyPpm, kMaxFrequencyPpm) : 0;
}

void BoardTimeline::stall(TimePoint clock) {
    if (!stalledAt_) stalledAt_ = at(clock);
}

void BoardTimeline::resume(TimePoint clock) {
    if (!stalledAt_) return;
    driftFrom_ = clock;
    offset_ = *stalledAt_ - clock;
    stalledAt_.reset();
}

}  // namespace velk::emu
