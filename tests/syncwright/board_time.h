// Board instants for the daemon tests, written as UTC calendar times or
// Unix seconds, and the made readings of them.
#pragma once

#include <chrono>
#include <cstdint>

#include "board_reading.h"
#include "clock.h"

namespace syncwright::testing {

// y-mo-d h:mi and `micros` microseconds into the minute, UTC.
inline velk::emu::TimePoint utcInstant(int y, unsigned mo, unsigned d, int h, int mi, int64_t micros) {
    using namespace std::chrono;
    const sys_days day{year{y} / month{mo} / std::chrono::day{d}};
    return velk::emu::TimePoint(day.time_since_epoch() + hours{h} + minutes{mi} + microseconds{micros});
}

// `s` seconds and `ns` nanoseconds after the Unix epoch.
inline Instant unixInstant(int64_t s, int64_t ns) {
    return Instant(std::chrono::seconds(s) + std::chrono::nanoseconds(ns));
}

// A made reading of the board at `board`, read between the host times
// `before` and `after`.
inline Reading madeReading(Instant before, Instant after, Instant board) {
    Reading r;
    r.hostBefore = before;
    r.hostAfter = after;
    r.boardUtc = board;
    r.offset = board - r.hostMidpoint();
    r.delay = after - before;
    return r;
}

}  // namespace syncwright::testing
