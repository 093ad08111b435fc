// An NTP shared-memory unit a test has to itself: its segment removed when
// taken and again at the end. Tests pick units of their own (170 and up) so
// that parallel tests and the host's time service (units 0 to 3) never meet.
#pragma once

#include <sys/ipc.h>
#include <sys/shm.h>

#include "shm_sample.h"

namespace syncwright::testing {

inline void removeShmSegment(int unit) {
    const int id = shmget(shmKeyOf(unit), 0, 0);
    if (id >= 0) shmctl(id, IPC_RMID, nullptr);
}

class ScratchShmUnit {
public:
    explicit ScratchShmUnit(int unit) : unit_(unit) { removeShmSegment(unit_); }
    ~ScratchShmUnit() { removeShmSegment(unit_); }
    ScratchShmUnit(const ScratchShmUnit &) = delete;
    ScratchShmUnit &operator=(const ScratchShmUnit &) = delete;

    int unit() const { return unit_; }

private:
    int unit_;
};

}  // namespace syncwright::testing
