// Board instants for the daemon tests, written as UTC calendar times.
#pragma once

#include <chrono>
#include <cstdint>

#include "clock.h"

namespace syncwright::testing {

// y-mo-d h:mi and `micros` microseconds into the minute, UTC.
inline velk::emu::TimePoint utcInstant(int y, unsigned mo, unsigned d, int h, int mi, int64_t micros) {
    using namespace std::chrono;
    const sys_days day{year{y} / month{mo} / std::chrono::day{d}};
    return velk::emu::TimePoint(day.time_since_epoch() + hours{h} + minutes{mi} + microseconds{micros});
}

}  // namespace syncwright::testing
