/*
 * Carries a call's request to the device and reduces the errno that comes back to an API status.
 */
#include "request.h"

#include <cerrno>

#include "device.h"

namespace velk {

int sendRaw(VelkBoard *board, uint32_t code, uint8_t *buffer) {
    const protocol::Request *request = protocol::findRequest(code);
    // An unknown code fails just as a null board does, before the device is touched.
    if (board == nullptr || request == nullptr) return EBADF;
    return deviceRequest(board->device, *request, buffer);
}

VelkStatus statusOf(int error) {
    switch (error) {
    case 0: return VELK_SUCCESS;
    case ETIMEDOUT: return VELK_NOT_READY;
    case EBUSY: return VELK_BUSY;
    default: return VELK_REQUEST_FAILED;
    }
}

VelkStatus send(VelkBoard *board, uint32_t code, uint8_t *buffer) { return statusOf(sendRaw(board, code, buffer)); }

}  // namespace velk
