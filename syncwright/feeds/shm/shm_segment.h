// The NTP shared-memory segment of one unit, as a writer holds it: attached
// when it is there and fit (big enough, owned by root or this user, and for
// units 0 and 1 writable by its owner alone), made with the readers' own
// mode when it is not. Never removed: ntpd or chronyd may hold it.
#pragma once

#include <sys/types.h>

#include <memory>
#include <string>

#include "shm_sample.h"

namespace syncwright {

class ShmSegment {
public:
    ~ShmSegment();
    ShmSegment(const ShmSegment &) = delete;
    ShmSegment &operator=(const ShmSegment &) = delete;

    // The segment of `unit` (isShmUnit), or null with `problem` saying why:
    // "shared memory unit 2 (key 0x4e545032): refused: ...".
    static std::unique_ptr<ShmSegment> attach(int unit, std::string &problem);

    // One sample by the readers' mode 1: valid cleared, count bumped, the
    // fields, count bumped again, valid set last, with a full fence between
    // the steps so a reader that copies the fields between two equal counts
    // has a whole sample.
    void write(const ShmSample &sample);

    // Whether the unit's key still names this segment: false once it was
    // removed (ipcrm), and a reader that starts now makes or finds another.
    bool current() const;

    int unit() const { return unit_; }
    // Whether this run made the segment (none was there).
    bool made() const { return made_; }
    uid_t owner() const { return owner_; }
    mode_t mode() const { return mode_; }
    const ShmTime &fields() const { return *segment_; }

private:
    ShmSegment(int unit, int id, ShmTime *segment, bool made, uid_t owner, mode_t mode)
        : unit_(unit), id_(id), segment_(segment), made_(made), owner_(owner), mode_(mode) {}

    int unit_;
    int id_;
    ShmTime *segment_;
    bool made_;
    uid_t owner_;
    mode_t mode_;
};

// "shared memory unit 2 (key 0x4e545032)": how messages name a unit.
std::string shmUnitName(int unit);
// "0600": a mode's permission bits as chmod takes them.
std::string octalMode(mode_t mode);

}  // namespace syncwright
