// Opening and closing a board.
#include <cstdio>
#include <cstdlib>

#include "device.h"
#include "request.h"

using namespace velk;

extern "C" VelkStatus VELK_open(VelkBoard **board, const char *deviceName) {
    if (board == nullptr) return VELK_OPEN_FAILED;
    *board = nullptr;

    VelkDevice opened{-1, Transport::Ioctl, nullptr};
    if (const int err = openDevice(deviceName, &opened)) {
        std::printf("Last error %08x\n", static_cast<unsigned>(err));
        std::fflush(stdout);
        return VELK_OPEN_FAILED;
    }

    auto *record = static_cast<VelkBoard *>(std::malloc(sizeof(VelkBoard)));
    VelkDevice *device = record != nullptr ? newDevice() : nullptr;
    if (device == nullptr) {
        std::free(record);
        closeDescriptor(&opened);
        return VELK_NO_MEMORY;
    }
    device->fd = opened.fd;
    device->transport = opened.transport;
    device->socket = opened.socket;
    record->device = device;
    record->model = 0;

    uint8_t buffer[8] = {};
    if (sendRaw(record, protocol::kOpen, buffer) != 0) {
        closeDevice(device);
        std::free(record);
        return VELK_REQUEST_FAILED;
    }
    record->model = protocol::getU16(buffer + 4);
    *board = record;
    return VELK_SUCCESS;
}

extern "C" VelkStatus VELK_close(VelkBoard *board) {
    if (board == nullptr) return VELK_NO_HANDLE;
    // A board that refuses the close keeps its handle; a device that is gone
    // cannot refuse anything, and its handle is released as a closed one is.
    if (sendRaw(board, protocol::kClose, nullptr) != 0 && !deviceGone(board->device)) return VELK_REQUEST_FAILED;
    if (board->device != nullptr && closeDevice(board->device) != 0) return VELK_CLOSE_FAILED;
    std::free(board);
    return VELK_SUCCESS;
}
