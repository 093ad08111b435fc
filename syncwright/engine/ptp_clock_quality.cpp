/*
 * Turns a time error bound into the two quality figures a PTP clock announces: an accuracy code
 * and a log variance. The table must stay in ascending order, since the first limit that holds the
 * error wins. The variance is derived from the chosen code's limit and not the raw error, so both
 * figures change together.
 */
#include "ptp_clock_quality.h"

#include <cmath>

namespace syncwright {
namespace {

using std::chrono::nanoseconds;

struct AccuracyLimit {
    uint8_t code;
    nanoseconds limit;
};

constexpr AccuracyLimit kAccuracies[] = {
    {0x20, nanoseconds(25)},
    {0x21, nanoseconds(100)},
    {0x22, nanoseconds(250)},
    {0x23, nanoseconds(1'000)},
    {0x24, nanoseconds(2'500)},
    {0x25, nanoseconds(10'000)},
    {0x26, nanoseconds(25'000)},
    {0x27, nanoseconds(100'000)},
    {0x28, nanoseconds(250'000)},
    {0x29, nanoseconds(1'000'000)},
    {0x2A, nanoseconds(2'500'000)},
    {0x2B, nanoseconds(10'000'000)},
    {0x2C, nanoseconds(25'000'000)},
    {0x2D, nanoseconds(100'000'000)},
    {0x2E, nanoseconds(250'000'000)},
    {0x2F, nanoseconds(1'000'000'000)},
    {0x30, nanoseconds(10'000'000'000)},
};

constexpr double kSigmasInBound = 3;

}  // namespace

// Limits are inclusive: 100 ns gives 0x21, 101 ns gives 0x22.
uint8_t ptpClockAccuracyOf(const TimeErrorBound &bound) {
    if (!bound.known()) return kPtpAccuracyUnknown;
    for (const AccuracyLimit &a : kAccuracies)
        if (*bound.error <= a.limit) return a.code;
    return kPtpAccuracyBeyond10s;
}

nanoseconds ptpAccuracyLimit(uint8_t clockAccuracy) {
    for (const AccuracyLimit &a : kAccuracies)
        if (a.code == clockAccuracy) return a.limit;
    return nanoseconds::zero();
}

uint16_t ptpOffsetScaledLogVarianceOf(const TimeErrorBound &bound) {
    if (!bound.known()) return kPtpVarianceUnknown;
    const uint8_t accuracy = ptpClockAccuracyOf(bound);
    const nanoseconds limit = accuracy == kPtpAccuracyBeyond10s ? *bound.error : ptpAccuracyLimit(accuracy);
    if (limit <= nanoseconds::zero()) return 0;
    const double sigma = static_cast<double>(limit.count()) * 1e-9 / kSigmasInBound;
    // A 100 ns limit gives sigma 33.3 ns and log2 of its square about -49.677; times 256, rounded
    // up, that is -12717, and adding 0x8000 makes 20051. The 1e-9 stops floating-point noise from
    // lifting an exact value by one.
    const double scaled = std::ceil(std::log2(sigma * sigma) * 256.0 - 1e-9) + 0x8000;
    if (scaled <= 0) return 0;
    if (scaled >= 0xFFFE) return 0xFFFE;
    return static_cast<uint16_t>(scaled);
}

}  // namespace syncwright
