// Versions, firmware reset and register access.
#include <cstdio>

#include "device.h"
#include "request.h"

using namespace velk;
using namespace velk::protocol;

namespace {

// Placed in the value field before a peek, so a request that fails without writing the buffer
// returns this instead of a plausible register value.
constexpr uint32_t kPeekUnwritten = 0x0000BADF;
constexpr uint32_t kResetPauseMs = 10000;

}  // namespace

// The reply is written directly into the caller's memory, which must hold the output size the
// request table gives for this code.
extern "C" VelkStatus VELK_getDriver(VelkBoard *board, char *version) {
    if (unusable(board) || version == nullptr) return VELK_REQUEST_FAILED;
    return send(board, kDriverVersion, reinterpret_cast<uint8_t *>(version));
}

extern "C" VelkStatus VELK_getFirmware(VelkBoard *board, uint8_t *version) {
    if (unusable(board) || version == nullptr) return VELK_REQUEST_FAILED;
    return send(board, kFirmwareVersion, version);
}

// The caller must provide 8 bytes. Only the last two reply bytes are used: 1 and 12 become
// "01-12".
extern "C" VelkStatus VELK_getFPGA(VelkBoard *board, char *text) {
    if (unusable(board) || text == nullptr) return VELK_REQUEST_FAILED;
    if (!traitsOf(board).fpga) return VELK_NOT_SUPPORTED;
    uint8_t b[4] = {};
    if (const VelkStatus s = send(board, kFpgaVersion, b)) return s;
    // Two bytes of at most three digits: "255-255" and the NUL fill 8 bytes.
    std::snprintf(text, 8, "%02d-%02d", b[2], b[3]);
    return VELK_SUCCESS;
}

extern "C" VelkStatus VELK_resetFirmware(VelkBoard *board) {
    if (unusable(board)) return VELK_REQUEST_FAILED;
    // A refused reset returns at once, without the ten-second wait. Success also proves that
    // board->device is not null, since a request without a device fails, so the pause below can
    // use it.
    if (const VelkStatus s = send(board, kFirmwareReset, nullptr)) return s;
    // The board needs this long to come back after accepting the reset.
    board->device->pause(kResetPauseMs);
    return VELK_SUCCESS;
}

extern "C" VelkStatus VELK_peek(VelkBoard *board, VelkRegister *reg) {
    if (unusable(board) || reg == nullptr) return VELK_REQUEST_FAILED;
    uint8_t b[8] = {};
    putU16(b, reg->offset);
    putU32(b + 4, kPeekUnwritten);
    const VelkStatus s = send(board, kPeek, b);
    // Stored even when the request failed, because the buffer then holds either the marker or what
    // an error reply carried. The status tells the caller which values to believe.
    reg->value = getU32(b + 4);
    return s;
}

// Uses the same layout as peek: offset at byte 0, value at byte 4, and zeros between them.
extern "C" VelkStatus VELK_poke(VelkBoard *board, const VelkRegister *reg) {
    if (unusable(board) || reg == nullptr) return VELK_REQUEST_FAILED;
    uint8_t b[8] = {};
    putU16(b, reg->offset);
    putU32(b + 4, reg->value);
    return send(board, kPoke, b);
}
