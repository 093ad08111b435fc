// The shared-memory feed: each reading a time server may take is written
// to the NTP shared-memory segment of one unit, where ntpd's SHM driver or
// chronyd's `refclock SHM` picks it up. The segment is attached when the
// worker begins; one that is unfit (wrong size, another user's, forgeable
// units 0 or 1) or cannot be had refuses the begin with the reason logged.
// A segment removed under the run (ipcrm) is left for the one at the key,
// made anew if none is: the key is looked at again once kKeyLookEvery has
// passed on the readings' host clock (a system call, too dear for every
// reading at short intervals); trouble there is logged once and tried again
// at every reading.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>

#include "feed_tally.h"
#include "log.h"
#include "reading_sink.h"
#include "shm_segment.h"

namespace syncwright {

class ShmSink final : public ReadingSink, public CountedFeed {
public:
    static constexpr std::chrono::seconds kKeyLookEvery{10};

    ShmSink(int unit, Log &log) : unit_(unit), log_(log) {}

    // Attaches the segment (once; a later begin keeps it).
    bool begin() override;
    void take(const Reading &reading) override;

    int unit() const { return unit_; }
    // Samples written, and samples that found no segment to go to.
    uint64_t sent() const override { return sent_; }
    uint64_t failed() const override { return failed_; }

private:
    // The segment at the key, or why not.
    bool attach(std::string &problem);

    int unit_;
    bool begun_ = false;
    Instant lastLook_{};
    std::string lastProblem_;
    Log &log_;
    std::unique_ptr<ShmSegment> segment_;
    uint64_t sent_ = 0;
    uint64_t failed_ = 0;
};

}  // namespace syncwright
