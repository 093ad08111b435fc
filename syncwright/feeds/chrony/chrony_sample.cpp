#include "chrony_sample.h"

#include <chrono>
#include <cstring>

namespace syncwright {

ChronyDatagram encodeChronySample(const timeval &at, double offsetSeconds) {
    ChronySockSample sample{};  // padding bytes zero as well
    std::memset(&sample, 0, sizeof sample);
    sample.tv = at;
    sample.offset = offsetSeconds;
    sample.pulse = 0;
    sample.leap = 0;
    sample.pad = 0;
    sample.magic = kChronySockMagic;
    ChronyDatagram bytes{};
    std::memcpy(bytes.data(), &sample, sizeof sample);
    return bytes;
}

bool chronySampleOf(const Reading &reading, timeval &at, double &offsetSeconds) {
    using namespace std::chrono;
    if (!reading.servesTime() || !reading.boardUtc) return false;
    const auto when = round<microseconds>(reading.hostMidpoint());
    const auto s = floor<seconds>(when);
    at.tv_sec = static_cast<time_t>(s.time_since_epoch().count());
    at.tv_usec = static_cast<suseconds_t>((when - s).count());
    // In microseconds, as both instants are: their distance fits whatever
    // the board's year, where nanoseconds would wrap.
    offsetSeconds = duration<double>(time_point_cast<microseconds>(*reading.boardUtc) - when).count();
    return true;
}

}  // namespace syncwright
