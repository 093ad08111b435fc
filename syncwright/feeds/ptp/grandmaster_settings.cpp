/*
 * Fills the settings in three steps: values common to all states, then what the state changes,
 * then accuracy and variance from the bound. releasedSettings reuses the unlocked case.
 */
#include "grandmaster_settings.h"

#include "ptp_clock_quality.h"

namespace syncwright {

GrandmasterSettings grandmasterSettingsFor(BoardState state, const TimeErrorBound &bound, uint8_t boardTimeSource,
                                           const UtcOffset &utc) {
    GrandmasterSettings s;
    s.currentUtcOffset = utc.seconds;
    s.currentUtcOffsetValid = utc.valid;
    // A leap second is passed on only with a valid offset, so an expired table cannot announce
    // one.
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
        s.clockAccuracy = kPtpAccuracyUnknown;
        s.offsetScaledLogVariance = kPtpVarianceUnknown;
        // Returning here keeps the bound's values below from replacing the unknown ones.
        return s;
    }
    s.clockAccuracy = ptpClockAccuracyOf(bound);
    s.offsetScaledLogVariance = ptpOffsetScaledLogVarianceOf(bound);
    return s;
}

GrandmasterSettings releasedSettings(const UtcOffset &utc) {
    return grandmasterSettingsFor(BoardState::Unlocked, TimeErrorBound::unknown(), kTimeSourceInternalOscillator, utc);
}

}  // namespace syncwright
