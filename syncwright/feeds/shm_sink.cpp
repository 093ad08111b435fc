/*
 * Writes samples made from readings into the one segment that begin() attaches and take() reuses,
 * counting a sample as failed while there is none.
 */
#include "shm_sink.h"

namespace syncwright {

bool ShmSink::begin() {
    if (segment_) return true;
    std::string problem;
    segment_ = ShmSegment::attach(unit_, problem);
    if (!segment_) {
        log_.error(problem);
        return false;
    }
    log_.info(shmUnitName(unit_) + (segment_->made() ? ": made, mode " : ": attached, mode ") +
              octalMode(segment_->mode()) + ", owner uid " + std::to_string(segment_->owner()));
    return true;
}

void ShmSink::take(const Reading &reading) {
    const std::optional<ShmSample> sample = shmSampleOf(reading);
    // A reading that yields no sample is neither sent nor failed.
    if (!sample) return;
    if (!segment_) {
        ++failed_;
        return;
    }
    segment_->write(*sample);
    ++sent_;
}

}  // namespace syncwright
