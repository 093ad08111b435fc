// The board's own clock as a function of the clock it runs on: an offset,
// a frequency error, a holdover, a stall, and the calendar it shows. A plain
// value: the caller passes the clock's time in and keeps it consistent under
// its lock.
#pragma once

#include <cstdint>
#include <optional>

#include "calendar.h"
#include "clock.h"
#include "oscillator_path.h"

namespace velk::emu {

// What a holdover has done so far, as only the control socket tells it.
struct HoldoverTruth {
    Nanos since;             // clock time since the loss
    Nanos errorAtLoss;       // x0: the board's time less the clock's at the loss
    double frequencyOffset;  // y0
    double aging;            // D, per second
    double wander;           // w(since), seconds
};

class BoardTimeline {
public:
    static constexpr double kMaxFrequencyPpm = 100000;  // 10 %

    // The board's time at clock time `clock`: clock + offset + what the
    // frequency error and a holdover gained since they last counted, or the
    // stalled time.
    TimePoint at(TimePoint clock) const;
    // The first clock time at which the running board shows `board` (a
    // stalled board shows it never: the caller checks stalled()).
    TimePoint clockAt(TimePoint board) const;
    bool stalled() const { return stalledAt_.has_value(); }
    double frequencyPpm() const { return frequencyPpm_; }

    // The date and time of day the board shows at its time `board`.
    //
    // The wire carries any 16-bit year, more than a TimePoint spans: the
    // board's time is kept within 1800..2199 once a date is set, and the
    // whole 400-year cycles between it and the date shown are counted apart,
    // which changes nothing but the year.
    TimeOfYear calendarOf(TimePoint board) const;

    // From clock time `clock` on, the board shows `board` (the cycles
    // forgotten; a stalled board stays stalled there).
    void setTime(TimePoint board, TimePoint clock);
    // From clock time `clock` on, the board shows this date: `day` 1-based,
    // fields out of range spilling into the next unit.
    void setCalendar(int32_t year, int32_t day, int32_t hours, int32_t minutes, int64_t micros, TimePoint clock);
    // The board's time as the clock plus `offset` from `clock` on (a stalled
    // board stays stalled at that time), its frequency error unchanged.
    void setOffset(Nanos offset, TimePoint clock);
    // From `clock` on the board gains `ppm` millionths of a second per second
    // of the clock (loses when negative); its time at `clock` is unchanged.
    // Clamped to +-kMaxFrequencyPpm; a value that is not finite is 0.
    void setFrequencyPpm(double ppm, TimePoint clock);
    void stall(TimePoint clock);
    void resume(TimePoint clock);

    // From `clock` on the board runs free on `path`: its time drifts from
    // where it stands by the path's error since then. The settings above go
    // on applying; a board set during the holdover drifts on from the time
    // it was set to. A holdover in progress is replaced (see keepTime()).
    void startHoldover(OscillatorPath path, TimePoint clock);
    // From now on the board follows its reference again: the clock plus the
    // offset last set (a stall stays).
    void endHoldover() { holdover_.reset(); }
    std::optional<HoldoverTruth> holdoverAt(TimePoint clock) const;
    // The time shown at `clock` becomes the time set: the holdover ends and
    // the frequency error is 0, the board's time unchanged.
    void keepTime(TimePoint clock);

private:
    struct Holdover {
        OscillatorPath path;
        TimePoint lostAt;
        Nanos errorAtLoss;
        double errorAtSet;  // the path's error when the board's time was last set, seconds
    };

    // Keeps the cycles, unlike setTime().
    void setKept(TimePoint board, TimePoint clock);
    TimePoint runningAt(TimePoint clock) const;
    // What the frequency error and the holdover gained since they last counted.
    Nanos frequencyGain(TimePoint clock) const;
    Nanos holdoverGain(TimePoint clock) const;
    // The board's time was set at `clock`: both drifts count from then.
    void driftFromSet(TimePoint clock);

    Nanos offset_{0};
    double frequencyPpm_ = 0;
    TimePoint driftFrom_{};  // when the frequency error started to count
    std::optional<Holdover> holdover_;
    std::optional<TimePoint> stalledAt_;
    int64_t cycles_ = 0;  // whole 400-year cycles between the date shown and the time kept
};

}  // namespace velk::emu
