// One sample in the NTP shared-memory segment that ntpd's SHM driver and
// chronyd's `refclock SHM` read: their struct, in the host's byte order and
// alignment. The segment of unit N has the System V key 0x4e545030 + N
// ("NTP0", "NTP1", ...): shm_unit.h.
//
// The readers trust the nanosecond fields only when each microsecond field
// equals its nanoseconds / 1000 truncated; a rounded one makes them fall back
// to microseconds.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <ctime>
#include <optional>

#include "board_reading.h"
#include "shm_unit.h"

namespace syncwright {

struct ShmTime {
    int mode;   // 1: the reader compares count before and after its copy
    int count;  // bumped before and after every write
    time_t clockTimeStampSec;
    int clockTimeStampUSec;
    time_t receiveTimeStampSec;
    int receiveTimeStampUSec;
    int leap;       // 0 no warning, 1 insert, 2 delete, 3 not synchronized
    int precision;  // log2 of seconds
    int nsamples;
    int valid;  // set last by the writer, cleared by the reader
    unsigned clockTimeStampNSec;
    unsigned receiveTimeStampNSec;
    int dummy[8];
};
static_assert(sizeof(time_t) != 8 || sizeof(ShmTime) == 96, "the segment ntpd and chronyd map");

// The fields of one sample, before they go into the segment.
struct ShmSample {
    timespec clock{};    // the board's time
    timespec receive{};  // the host's time when the board had it
    int leap = 0;
    int precision = 0;
};

// The precision ntpd is told: log2 of the delay in seconds, rounded up, so
// that 2^precision covers it; within -30 (1 ns) and 0. Not the bound on the
// board's time error: ntpd (ntpsec 1.2.2) leaves the field out of its
// dispersion, a segment of precision -1 and one of -20 read alike.
int shmPrecisionOf(std::chrono::nanoseconds delay);

// The sample of a reading a time server may take (servesTime) that names an
// instant: the board's instant against the host bracket's midpoint, at
// which the offset was measured; none for any other reading.
std::optional<ShmSample> shmSampleOf(const Reading &reading);

// The segment's fields as a sample sets them (mode 1, the microseconds the
// truncated nanoseconds); count and valid are left to the write protocol.
void fillShmFields(ShmTime &segment, const ShmSample &sample);

}  // namespace syncwright
