// The open device behind a board handle, and the two ways of reaching it:
// ioctl on a kernel driver's character device, or the wire format on a
// SOCK_SEQPACKET socket served by an emulated board. Either may be used from
// any number of threads at once: each ioctl is answered on its own, and each
// call on a socket holds a connection of its own.
#pragma once

#include <atomic>
#include <cstdint>

#include "velk_protocol.h"

namespace velk {

struct SocketBoard;

enum class Transport : uint8_t { Ioctl, Socket };

// How long beyond its own wait a request on an emulated board may take
// before the board is taken for gone. A board that is alive answers within
// milliseconds; five seconds leave room for a loaded machine or a build under
// the sanitizers, and still free a program's window soon enough for its user.
inline constexpr uint32_t kAnswerMarginMs = 5000;

}  // namespace velk

struct VelkDevice {
    // The character device, or the first connection to the emulated board.
    int fd;
    velk::Transport transport;
    // Waits after a firmware reset. A real sleep; tests put a recorder here.
    void (*pause)(uint32_t milliseconds);
    // Added to a request's own wait (the time-out of the three waits, none
    // for the others) to give its deadline. Tests set a small one.
    uint32_t answerMarginMs = velk::kAnswerMarginMs;
    // The device itself is gone: the peer closed or reset a connection, a
    // request passed its deadline (every connection is then shut down, so a
    // late answer is never taken for a later one's), the socket's path names
    // another board, or the driver says the device no longer exists. Later
    // requests fail at once; closing releases.
    std::atomic<bool> gone{false};
    // An emulated board's connections (fd the first of them); null for a
    // character device.
    velk::SocketBoard *socket = nullptr;
};

namespace velk {

// Opens <dir>/<name> (dir: $VELK_DEVICE_DIR or /dev) into `device`, whose
// other fields are left alone. Returns 0 or an errno value: EINVAL for a name
// that is not one plain path component, ENAMETOOLONG for a path that does
// not fit, ENODEV for a path that is neither a character device nor a socket,
// ENOMEM when a socket's connections cannot be kept.
int openDevice(const char *name, VelkDevice *device);

// A device object for an open descriptor, or null when out of memory.
VelkDevice *newDevice();

// Sends one request. `buffer` holds max(in, out) bytes of the request's
// table entry; the input is taken from it and the reply copied into it (only
// as many bytes as arrived). Returns 0 or an errno value; EPROTO for a reply
// that does not follow the wire format, ECONNRESET when the peer is gone (or
// was found gone before), ECONNABORTED when no answer came by the deadline of
// the request's own wait plus answerMarginMs. Those two mark the device gone,
// and so does ENODEV or ENXIO from a driver. A driver's ioctl is not bounded
// here: it cannot be abandoned half-way, and the driver's waits end by their
// own time-outs.
int deviceRequest(VelkDevice *device, const protocol::Request &request, uint8_t *buffer);

// Whether the device is known to be gone (see VelkDevice::gone).
bool deviceGone(const VelkDevice *device);

// Closes the descriptors only; returns 0 or errno. Calls still in progress
// on other threads are ended first (they fail with ECONNRESET) and waited
// for; a call started meanwhile is the caller's fault.
int closeDescriptor(VelkDevice *device);

// Closes the descriptors and frees the device on success; returns 0 or errno.
int closeDevice(VelkDevice *device);

}  // namespace velk
