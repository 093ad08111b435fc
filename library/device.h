// The open device behind a board handle, and the two ways of reaching it:
// ioctl on a kernel driver's character device, or the wire format on a
// SOCK_SEQPACKET socket served by an emulated board.
#pragma once

#include <cstdint>

#include "velk_protocol.h"

namespace velk {

enum class Transport : uint8_t { Ioctl, Socket };

}  // namespace velk

struct VelkDevice {
    int fd;
    velk::Transport transport;
    // Waits after a firmware reset. A real sleep; tests put a recorder here.
    void (*pause)(uint32_t milliseconds);
};

namespace velk {

// Opens <dir>/<name> (dir: $VELK_DEVICE_DIR or /dev) into `device`, whose
// other fields are left alone. Returns 0 or an errno value: EINVAL for a name
// that is not one plain path component, ENAMETOOLONG for a path that does
// not fit, ENODEV for a path that is neither a character device nor a socket.
int openDevice(const char *name, VelkDevice *device);

// A device object for an open descriptor, or null when out of memory.
VelkDevice *newDevice();

// Sends one request. `buffer` holds max(in, out) bytes of the request's
// table entry; the input is taken from it and the reply copied into it (only
// as many bytes as arrived). Returns 0 or an errno value; EPROTO for a reply
// that does not follow the wire format, ECONNRESET when the peer is gone.
int deviceRequest(VelkDevice *device, const protocol::Request &request, uint8_t *buffer);

// Closes the descriptor only; returns 0 or errno.
int closeDescriptor(VelkDevice *device);

// Closes the descriptor and frees the device on success; returns 0 or errno.
int closeDevice(VelkDevice *device);

}  // namespace velk
