// The NTP shared-memory segment of one unit, as a writer holds it: attached
// when it is there and fit, made with the readers' own mode when it is not.
// Fit is big enough and, from unit 2 on, owned by root or this user. Units 0
// and 1 are trusted for being root's alone, so there only a run as root
// attaches, and only a segment made and owned by root, with a mode that
// admits no one else, and attached by no other user's process (but the one
// that made it: ntpd and chronyd give root up after making theirs). Never
// removed: ntpd or chronyd may hold it. The sample's valid flag is cleared
// when the segment is let go, so no reader takes a sample of a run gone.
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

    // One sample by the readers' mode 1: valid cleared, count bumped (odd:
    // a write under way), the fields, count bumped again (even), valid set
    // last, with a full fence between the steps. What that promises: a
    // reader's copy made between two reads of the same even count is one
    // whole sample. Equal counts alone promise nothing: a copy made inside
    // one write sees the same odd count before and after, and is torn (ntpd
    // and chronyd take that risk; a reader of ours checks, as readWhole does).
    // Nor does it keep two writers of one unit apart.
    void write(const ShmSample &sample);

    // A reader's copy by the same protocol: false when there is no valid
    // sample or the copy may be torn (try again).
    bool readWhole(ShmTime &copy) const;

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
    bool wrote_ = false;
};

// "0600": a mode's permission bits as chmod takes them.
std::string octalMode(mode_t mode);

}  // namespace syncwright
