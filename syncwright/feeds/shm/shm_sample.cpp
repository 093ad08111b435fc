/*
 * Turns a reading into a sample for time servers and writes it into the fields of the shared
 * segment. shmSampleOf() decides whether there is anything to serve, and fillShmFields() only
 * copies.
 */
#include "shm_sample.h"

#include <cmath>

namespace syncwright {

int shmPrecisionOf(std::chrono::nanoseconds delay) {
    // Zero and negative delays have no usable logarithm, and 1 ns is already the lower limit.
    if (delay.count() <= 1) return -30;
    // For 100 µs the logarithm is about -13.3, rounded up to -13, and 2^-13 s is 122 µs.
    const int exponent = static_cast<int>(std::ceil(std::log2(std::chrono::duration<double>(delay).count())));
    return exponent < -30 ? -30 : exponent > 0 ? 0 : exponent;
}

std::optional<ShmSample> shmSampleOf(const Reading &reading) {
    if (!reading.servesTime() || !reading.boardUtc) return std::nullopt;
    ShmSample sample;
    sample.clock = timespecOf(*reading.boardUtc);
    sample.receive = timespecOf(reading.hostMidpoint());
    // The board tells of no leap second to come.
    sample.leap = 0;
    sample.precision = shmPrecisionOf(reading.delay);
    return sample;
}

void fillShmFields(ShmTime &segment, const ShmSample &sample) {
    segment.mode = 1;
    segment.clockTimeStampSec = sample.clock.tv_sec;
    segment.clockTimeStampNSec = static_cast<unsigned>(sample.clock.tv_nsec);
    // Integer division truncates, as the readers' comparison needs: 1999 ns gives 1, not 2.
    segment.clockTimeStampUSec = static_cast<int>(sample.clock.tv_nsec / 1000);
    segment.receiveTimeStampSec = sample.receive.tv_sec;
    segment.receiveTimeStampNSec = static_cast<unsigned>(sample.receive.tv_nsec);
    segment.receiveTimeStampUSec = static_cast<int>(sample.receive.tv_nsec / 1000);
    segment.leap = sample.leap;
    segment.precision = sample.precision;
    segment.nsamples = 0;
}

}  // namespace syncwright
