// Time of year, date and year.
#include <cstring>

#include "request.h"

using namespace velk;
using namespace velk::protocol;

namespace {

// Both end years are accepted. The range applies to VELK_setYear on every model, but to
// VELK_setTime only where the model carries a year.
constexpr uint16_t kFirstYear = 1990;
constexpr uint16_t kLastYear = 2999;

bool yearInRange(uint16_t year) { return year >= kFirstYear && year <= kLastYear; }

}  // namespace

// The record is filled only after the request succeeds, so a failure leaves the caller's old
// values in place.
extern "C" VelkStatus VELK_getTime(VelkBoard *board, VelkTime *time) {
    if (unusable(board) || time == nullptr) return VELK_REQUEST_FAILED;
    uint8_t b[16] = {};
    if (const VelkStatus s = send(board, kTime, b)) return s;
    // The reply counts microseconds: 12500000 gives 12.5 here and 12 in the whole seconds below.
    time->secsDouble = getU32(b + 4) / 1000000.0;
    // At most 4294.97 s: whole seconds fit 32 bits; the record keeps the low 8.
    time->seconds = static_cast<uint8_t>(static_cast<uint32_t>(time->secsDouble));
    time->minutes = b[8];
    time->hours = b[9];
    time->days = getU16(b + 10);
    time->extra = getU16(b + 14);
    return VELK_SUCCESS;
}

// All checks come before the request, so a refused time never reaches the board. The first bad
// field, from days on, decides the status.
extern "C" VelkStatus VELK_setTime(VelkBoard *board, const VelkTime *time) {
    if (unusable(board) || time == nullptr) return VELK_REQUEST_FAILED;
    const ModelTraits &model = traitsOf(board);
    if (time->days > 366) return VELK_BAD_DAY;
    if (time->hours > 23) return VELK_BAD_HOUR;
    if (time->minutes > 59) return VELK_BAD_MINUTE;
    if (time->seconds > 59) return VELK_BAD_SECOND;
    // The year is checked only where it is sent; other models accept the call whatever the field
    // holds.
    if (model.carriesYear && !yearInRange(time->year)) return VELK_BAD_YEAR;

    uint8_t b[16] = {};
    b[0] = model.timeFlag;
    // Whole seconds go out here, whereas the time reply holds microseconds at the same offset. The
    // fraction in secsDouble is not sent.
    putU32(b + 4, time->seconds);
    b[8] = time->minutes;
    b[9] = time->hours;
    putU16(b + 10, time->days);
    if (model.carriesYear) putU16(b + 12, time->year);
    return send(board, kSetTime, b);
}

// The block must hold four bytes: the year in the first two, in the protocol's byte order, and two
// more that are passed on unchecked.
extern "C" VelkStatus VELK_setYear(VelkBoard *board, const uint8_t *yearBlock) {
    if (unusable(board) || yearBlock == nullptr) return VELK_REQUEST_FAILED;
    if (!yearInRange(getU16(yearBlock))) return VELK_BAD_YEAR;
    uint8_t b[4];
    std::memcpy(b, yearBlock, sizeof b);
    return send(board, kSetYear, b);
}

extern "C" VelkStatus VELK_getDate(VelkBoard *board, VelkDate *date) {
    if (unusable(board) || date == nullptr) return VELK_REQUEST_FAILED;
    uint8_t b[4] = {};
    if (const VelkStatus s = send(board, kDate, b)) return s;
    date->year = getU16(b);
    date->month = b[2];
    date->day = b[3];
    return VELK_SUCCESS;
}
