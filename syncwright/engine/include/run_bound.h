// The bound of a run's readings: the worker's TimeErrorTracker with the
// run's BoundPlan, and the board fact it needs, the kind of the board's
// reference, taken from the receiver the worker reads with each reading
// (ReceiverReader, asked until the board says): one home for that request.
#pragma once

#include <optional>

#include "board_reading.h"
#include "time_error_bound.h"
#include "time_error_tracker.h"
#include "board_sampler.h"

namespace syncwright {

class RunBound {
public:
    explicit RunBound(const BoundPlan &plan);

    // How much of the board's receiver the bound needs read: until the board
    // says whether it has one, unless the plan sets the accuracy.
    ReceiverReads receiverReads() const;

    // After the board's health and receiver filled `reading`: takes the
    // reference's accuracy from the receiver while the plan sets none (until
    // the board says, the wider time-code accuracy stands in, so that no
    // bound is tighter than the board can keep), writes the reading's bound,
    // and unlocks it once the bound passed the plan's maxError.
    void apply(Reading &reading);

private:
    TimeErrorTracker tracker_;
    bool referenceKnown_;
};

}  // namespace syncwright
