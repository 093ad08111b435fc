// A unit of the NTP shared memory that the shared-memory feed writes: which
// units there are, their System V keys ("NTP0", "NTP1", ...), who may write
// them, and how messages name one. What the command line and --print-config
// need of the feed; the segment itself is the feed's own.
#pragma once

#include <sys/types.h>

#include <string>

namespace syncwright {

inline constexpr key_t kShmKeyBase = 0x4e545030;
// ntpd keeps the unit in the last byte of a reference clock's address.
inline constexpr int kMaxShmUnit = 255;
// Units 0 and 1 are root's alone; from 2 on, any local user may write them.
inline constexpr int kFirstPublicShmUnit = 2;

constexpr key_t shmKeyOf(int unit) { return kShmKeyBase + unit; }
constexpr bool isShmUnit(int unit) { return unit >= 0 && unit <= kMaxShmUnit; }
// The mode the readers give a segment they make: 0600 for units 0 and 1,
// 0666 from unit 2 on.
constexpr int shmModeOf(int unit) { return unit < kFirstPublicShmUnit ? 0600 : 0666; }

// "shared memory unit 2 (key 0x4e545032)": how messages name a unit.
std::string shmUnitName(int unit);

}  // namespace syncwright
