// Position, satellites, synchronization, propagation delay and oscillator.
#include <cstring>

#include "request.h"

using namespace velk;
using namespace velk::protocol;

namespace {

// Latitude and longitude differ only in the request code. The null test comes first because the
// traits are read through the board; a model without position data is refused before anything is
// sent.
VelkStatus getPosition(VelkBoard *board, uint32_t code, VelkPosition *position) {
    if (unusable(board) || position == nullptr) return VELK_REQUEST_FAILED;
    if (!traitsOf(board).position) return VELK_NOT_SUPPORTED;
    uint8_t b[8] = {};
    if (const VelkStatus s = send(board, code, b)) return s;
    position->degrees = getU16(b);
    // Minutes arrive in ten-thousandths: 305000 becomes 30.5. The division is done in double and
    // narrowed to float only at the end.
    position->minutes = static_cast<float>(getU32(b + 4) / 10000.0);
    return VELK_SUCCESS;
}

// The caller's 4-byte block is the request buffer, as the board defines it.
VelkStatus sendBlock(VelkBoard *board, uint32_t code, uint8_t *block) {
    if (unusable(board) || block == nullptr) return VELK_REQUEST_FAILED;
    // Any reply is written straight into the caller's block, so it has to be writable, and its old
    // content may be replaced.
    return send(board, code, block);
}

}  // namespace

// The reply counts tenths: 1234 becomes 123.4. On failure the caller's value is not touched.
extern "C" VelkStatus VELK_getAltitude(VelkBoard *board, float *altitude) {
    if (unusable(board) || altitude == nullptr) return VELK_REQUEST_FAILED;
    if (!traitsOf(board).position) return VELK_NOT_SUPPORTED;
    uint8_t b[4] = {};
    if (const VelkStatus s = send(board, kAltitude, b)) return s;
    *altitude = static_cast<float>(getU32(b) / 10.0);
    return VELK_SUCCESS;
}

extern "C" VelkStatus VELK_getLatitude(VelkBoard *board, VelkPosition *position) {
    return getPosition(board, kLatitude, position);
}

extern "C" VelkStatus VELK_getLongitude(VelkBoard *board, VelkPosition *position) {
    return getPosition(board, kLongitude, position);
}

// Uses the same gate as the position calls: models whose row lacks position data get
// VELK_NOT_SUPPORTED with nothing sent.
extern "C" VelkStatus VELK_getSatInfo(VelkBoard *board, VelkSatInfo *info) {
    if (unusable(board) || info == nullptr) return VELK_REQUEST_FAILED;
    if (!traitsOf(board).position) return VELK_NOT_SUPPORTED;
    uint8_t b[2] = {};
    if (const VelkStatus s = send(board, kSatInfo, b)) return s;
    info->tracked = b[0];
    info->extra = b[1];
    return VELK_SUCCESS;
}

extern "C" VelkStatus VELK_synchControl(VelkBoard *board, uint8_t *block) {
    return sendBlock(board, kSyncControl, block);
}

extern "C" VelkStatus VELK_synchStatus(VelkBoard *board, uint8_t *block) {
    return sendBlock(board, kSyncStatus, block);
}

extern "C" VelkStatus VELK_setPropDelayCorr(VelkBoard *board, const int32_t *correction) {
    if (unusable(board) || correction == nullptr) return VELK_REQUEST_FAILED;
    const ModelTraits &model = traitsOf(board);
    // Both limits are themselves accepted and depend on the model: -999 to 999 for 0x7000 and
    // 0x7100, -1000 to 8999 for the rest.
    if (*correction < model.delayMin || *correction > model.delayMax) return VELK_BAD_CORRECTION;
    uint8_t b[4];
    // The cast keeps the two's complement bits, so -5 travels as 0xFFFFFFFB.
    putU32(b, static_cast<uint32_t>(*correction));
    return send(board, kPropDelay, b);
}

// In the model table only 0x7000 and 0x7100 have this setting.
extern "C" VelkStatus VELK_setOscillator(VelkBoard *board, const uint8_t *block) {
    if (unusable(board) || block == nullptr) return VELK_REQUEST_FAILED;
    if (!traitsOf(board).oscillator) return VELK_NOT_SUPPORTED;
    // Only the first byte is checked, 0 to 4; the other three go to the board as the caller gave
    // them.
    if (block[0] > 4) return VELK_BAD_VALUE;
    uint8_t b[4];
    // The request buffer must be writable and the caller's block is const, hence the copy.
    std::memcpy(b, block, sizeof b);
    return send(board, kOscillator, b);
}
