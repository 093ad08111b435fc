// One sample for chrony's SOCK reference clock: the datagram chronyd reads
// from the Unix socket of a `refclock SOCK PATH` line. Its layout is
// chronyd's own struct, in the host's byte order and alignment:
//
//   struct timeval tv   the host's time of the sample
//   double offset       true time minus that host time, in seconds
//   int pulse           0: the sample carries the whole time
//   int leap            0 normal, 1 insert, 2 delete a leap second
//   int _pad            ignored
//   int magic           0x534f434b ("SOCK")
#pragma once

#include <sys/time.h>

#include <array>
#include <cstddef>
#include <cstdint>

#include "board_reading.h"

namespace syncwright {

inline constexpr int kChronySockMagic = 0x534f434b;

struct ChronySockSample {
    timeval tv;
    double offset;
    int pulse;
    int leap;
    int pad;
    int magic;
};
static_assert(sizeof(timeval) != 16 || sizeof(ChronySockSample) == 40, "the datagram chronyd expects");

using ChronyDatagram = std::array<std::byte, sizeof(ChronySockSample)>;

// The datagram of a sample taken at host time `at`, `offsetSeconds` behind
// the true time, with no pulse and a normal leap status.
ChronyDatagram encodeChronySample(const timeval &at, double offsetSeconds);

// The sample of a made reading with its instant: at the bracket's midpoint,
// to the microsecond, and the board's instant minus that microsecond (so
// rounding the midpoint costs nothing). False for any other reading.
bool chronySampleOf(const Reading &reading, timeval &at, double &offsetSeconds);

}  // namespace syncwright
