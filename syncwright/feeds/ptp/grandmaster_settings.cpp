#include "grandmaster_settings.h"

#include <cmath>

namespace syncwright {
namespace {

using std::chrono::nanoseconds;

struct AccuracyClass {
    uint8_t code;
    nanoseconds bound;
};

constexpr AccuracyClass kAccuracies[] = {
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
constexpr uint8_t kAccuracyBeyond = 0x31;

}  // namespace

uint8_t clockAccuracyFor(nanoseconds error) {
    for (const AccuracyClass &a : kAccuracies)
        if (error <= a.bound) return a.code;
    return kAccuracyBeyond;
}

nanoseconds accuracyBoundOf(uint8_t clockAccuracy) {
    for (const AccuracyClass &a : kAccuracies)
        if (a.code == clockAccuracy) return a.bound;
    return nanoseconds::zero();
}

uint16_t offsetScaledLogVarianceFor(nanoseconds sigma) {
    if (sigma <= nanoseconds::zero()) return 0;
    const double s = static_cast<double>(sigma.count()) * 1e-9;
    const double scaled = std::ceil(std::log2(s * s) * 256.0 - 1e-9) + 0x8000;
    if (scaled <= 0) return 0;
    if (scaled >= 0xFFFE) return 0xFFFE;
    return static_cast<uint16_t>(scaled);
}

nanoseconds readingError(nanoseconds delay) { return delay <= nanoseconds::zero() ? nanoseconds::zero() : delay / 2; }

GrandmasterSettings grandmasterSettingsFor(BoardState state, nanoseconds delay, uint8_t boardTimeSource,
                                           const UtcOffset &utc) {
    GrandmasterSettings s;
    s.currentUtcOffset = utc.seconds;
    s.currentUtcOffsetValid = utc.valid;
    s.leap61 = utc.valid && utc.leap61;
    s.leap59 = utc.valid && utc.leap59;
    s.ptpTimescale = false;
    s.timeSource = kTimeSourceInternalOscillator;
    switch (state) {
    case BoardState::Locked:
        s.clockClass = 6;
        s.timeTraceable = true;
        s.frequencyTraceable = true;
        s.timeSource = boardTimeSource;
        break;
    case BoardState::Holdover: s.clockClass = 7; break;
    case BoardState::Unlocked:
    case BoardState::Failed:
        s.clockClass = 248;
        s.clockAccuracy = kClockAccuracyUnknown;
        s.offsetScaledLogVariance = kOffsetScaledLogVarianceUnknown;
        return s;
    }
    s.clockAccuracy = clockAccuracyFor(readingError(delay));
    const nanoseconds bound = accuracyBoundOf(s.clockAccuracy);
    s.offsetScaledLogVariance =
        bound > nanoseconds::zero() ? offsetScaledLogVarianceFor(bound) : kOffsetScaledLogVarianceUnknown;
    return s;
}

GrandmasterSettings releasedSettings(const UtcOffset &utc) {
    return grandmasterSettingsFor(BoardState::Unlocked, {}, kTimeSourceInternalOscillator, utc);
}

}  // namespace syncwright
