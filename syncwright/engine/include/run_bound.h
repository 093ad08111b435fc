// The bound of a run's readings: the worker's TimeErrorTracker with the
// run's BoundPlan, and the board fact it needs, the kind of the board's
// reference, asked of the board by the engine (never by a feed) once per run,
// or again while the board has not said.
#pragma once

#include <optional>

#include "board_reading.h"
#include "time_error_bound.h"
#include "time_error_tracker.h"
#include "velk_api.h"

namespace syncwright {

class RunBound {
public:
    explicit RunBound(const BoundPlan &plan);

    // Before a reading: asks `board` (null: none) its reference kind while
    // the plan sets no accuracy and the board has not said. Until it says,
    // the wider time-code accuracy stands in, so that no bound is tighter
    // than the board can keep.
    void learnBoard(VelkBoard *board);

    // After the board's health filled `reading`: writes its bound, and
    // unlocks it once the bound passed the plan's maxError.
    void apply(Reading &reading);

private:
    TimeErrorTracker tracker_;
    bool referenceKnown_;
};

}  // namespace syncwright
