// Heartbeat, match and time-tag events.
#include <cmath>

#include "heartbeat_rules.h"
#include "request.h"

using namespace velk;
using namespace velk::protocol;

namespace {

// Both timed waits come through here. The timeout is copied into a local buffer because send takes
// a writable one, and the caller's value is const.
VelkStatus sendTimeout(VelkBoard *board, uint32_t code, const uint32_t *timeoutMs) {
    if (unusable(board) || timeoutMs == nullptr) return VELK_REQUEST_FAILED;
    uint8_t b[4];
    putU32(b, *timeoutMs);
    return send(board, code, b);
}

// Rounds seconds to the nearest microsecond, halves upward. The caller has
// range-checked `seconds`; NaN, which passes those checks, becomes 0.
uint32_t microsecondsOf(double seconds) {
    // Converting NaN to an integer is undefined in C++, so it must be answered before the cast
    // below.
    if (std::isnan(seconds)) return 0;
    // Adding 0.5 and truncating does the rounding: 12.25 s becomes 12250000.5 and then 12250000.
    // Below 60 s the result is at most 60000000, well inside 32 bits.
    return static_cast<uint32_t>(static_cast<int64_t>(seconds * 1000000.0 + 0.5));
}

}  // namespace

// The board's model picks the divider rule. The divider is worked out before anything is sent, so
// a frequency the rule refuses returns VELK_BAD_VALUE and the board sees no request.
extern "C" VelkStatus VELK_setHeartbeat(VelkBoard *board, const VelkHeartbeat *heartbeat) {
    if (unusable(board) || heartbeat == nullptr) return VELK_REQUEST_FAILED;
    const auto divider = heartbeatDivider(heartbeatRuleOf(board->model), heartbeat->clockSelect, heartbeat->frequency);
    if (!divider) return VELK_BAD_VALUE;
    uint8_t b[6] = {};
    b[0] = heartbeat->startOption;
    b[1] = heartbeat->heartbeatType;
    putU16(b + 2, *divider);
    b[4] = heartbeat->clockSelect;
    return send(board, kHeartbeat, b);
}

// Fields are checked from days down to seconds, and the first one out of range decides the status.
// Bytes 1 to 3 of the request stay zero.
extern "C" VelkStatus VELK_setMatchTime(VelkBoard *board, const VelkMatch *match) {
    if (unusable(board) || match == nullptr) return VELK_REQUEST_FAILED;
    // Day 366 must pass for leap years; no year is known here to check it against.
    if (match->days > 366) return VELK_BAD_DAY;
    if (match->hours > 23) return VELK_BAD_HOUR;
    if (match->minutes > 59) return VELK_BAD_MINUTE;
    if (match->secsDouble < 0.0) return VELK_BAD_SECOND;
    if (match->secsDouble >= 60.0) return VELK_BAD_SECOND;
    uint8_t b[12] = {};
    b[0] = match->matchType;
    putU32(b + 4, microsecondsOf(match->secsDouble));
    b[8] = match->minutes;
    b[9] = match->hours;
    putU16(b + 10, match->days);
    return send(board, kMatchTime, b);
}

extern "C" VelkStatus VELK_waitHeartbeat(VelkBoard *board, const uint32_t *timeoutMs) {
    return sendTimeout(board, kWaitHeartbeat, timeoutMs);
}

extern "C" VelkStatus VELK_waitMatch(VelkBoard *board, const uint32_t *timeoutMs) {
    return sendTimeout(board, kWaitMatch, timeoutMs);
}

// One buffer serves both ways: the timeout goes out in its first four bytes and the reply comes
// back over it. When the request fails, the caller's event is left as it was.
extern "C" VelkStatus VELK_waitEvent(VelkBoard *board, VelkEvent *event) {
    if (unusable(board) || event == nullptr) return VELK_REQUEST_FAILED;
    uint8_t b[16] = {};
    putU32(b, event->timeout);
    if (const VelkStatus s = send(board, kWaitEvent, b)) return s;
    // The reply counts microseconds: 1500000 becomes 1.5 s.
    event->secsDouble = getU32(b + 4) / 1000000.0;
    event->minutes = b[8];
    event->hours = b[9];
    event->days = getU16(b + 10);
    // For models without a year, bytes 12 to 15 are not used, and the fields are set to 0 so that
    // nothing from an earlier event stays in them.
    const bool carriesYear = traitsOf(board).carriesYear;
    event->year = carriesYear ? getU16(b + 12) : 0;
    event->extra[0] = carriesYear ? b[14] : 0;
    event->extra[1] = carriesYear ? b[15] : 0;
    return VELK_SUCCESS;
}

extern "C" VelkStatus VELK_simEvent(VelkBoard *board) {
    if (unusable(board)) return VELK_REQUEST_FAILED;
    // A null buffer only suits a request whose table sizes are both zero, since the socket path
    // copies by those sizes.
    return send(board, kSimEvent, nullptr);
}

extern "C" VelkStatus VELK_flushFIFO(VelkBoard *board) {
    if (unusable(board)) return VELK_REQUEST_FAILED;
    // This must follow the null check, because traitsOf reads the model from the board.
    if (!traitsOf(board).flush) return VELK_NOT_SUPPORTED;
    return send(board, kFlushFifo, nullptr);
}
