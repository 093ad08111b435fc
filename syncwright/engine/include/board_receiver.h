// The board facts a feed needs besides the reading itself, read by the
// worker rather than by the feeds: whether the model has a satellite
// receiver (asked until the board says, then known for the run) and the
// satellites it tracks (asked at every reading while it has one).
#pragma once

#include "board_reading.h"
#include "board_sampler.h"
#include "velk_api.h"

namespace syncwright {

class ReceiverReader {
public:
    explicit ReceiverReader(ReceiverReads reads) : reads_(reads) {}

    // Sets reading.receiver and reading.satellitesTracked, asking `board`
    // (null: none to ask) as the plan says.
    void fill(VelkBoard *board, Reading &reading);

private:
    ReceiverReads reads_;
    BoardReceiver known_ = BoardReceiver::Unknown;
};

}  // namespace syncwright
