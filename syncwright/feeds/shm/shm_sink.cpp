/*
 * Turns readings into samples and writes them through one ShmSegment, changing to another when the
 * key no longer names it. Until begin() has succeeded once, take() does not attach by itself and
 * samples only count as failed. A sample ends up either sent or failed; a reading that yields none
 * counts as neither.
 */
#include "shm_sink.h"

namespace syncwright {

bool ShmSink::begin() {
    if (segment_) return true;
    std::string problem;
    if (!attach(problem)) {
        log_.error(problem);
        return false;
    }
    begun_ = true;
    return true;
}

bool ShmSink::attach(std::string &problem) {
    segment_ = ShmSegment::attach(unit_, problem);
    if (!segment_) return false;
    log_.info(shmUnitName(unit_) + (segment_->made() ? ": made, mode " : ": attached, mode ") +
              octalMode(segment_->mode()) + ", owner uid " + std::to_string(segment_->owner()));
    return true;
}

void ShmSink::take(const Reading &reading) {
    const std::optional<ShmSample> sample = shmSampleOf(reading);
    if (!sample) return;
    const Instant now = reading.hostMidpoint();
    // A host clock set back also forces a look, or looks would stop until it caught up: after one
    // at 100 s, 105 s skips, 110 s or 99 s looks.
    const bool look = now - lastLook_ >= ShmSink::kKeyLookEvery || now < lastLook_;
    if (look) lastLook_ = now;
    if (segment_ && look && !segment_->current()) {
        log_.notice(shmUnitName(unit_) + ": the segment was removed; taking the one there now");
        segment_.reset();
    }
    if (!segment_ && begun_) {
        std::string problem;
        if (!attach(problem)) {
            if (problem != lastProblem_) log_.error(problem + "; trying again at each reading");
            lastProblem_ = problem;
        } else {
            lastProblem_.clear();
        }
    }
    if (!segment_) {
        ++failed_;
        return;
    }
    segment_->write(*sample);
    ++sent_;
}

}  // namespace syncwright
