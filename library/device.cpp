/*
 * Opens a named entry of the device directory and exchanges requests with it, by ioctl on a
 * character device or by packets on a Unix socket. openDevice picks the transport from the file's
 * type, and deviceRequest follows that choice for each later request. Failures travel as errno
 * values, with 0 for success. A record from newDevice belongs to its caller until closeDevice
 * frees it.
 */
#include "device.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace velk {
namespace {

// Used when VELK_DEVICE_DIR is unset or empty.
constexpr const char *kDefaultDir = "/dev";

void sleepMilliseconds(uint32_t ms) {
    timespec left{static_cast<time_t>(ms / 1000), static_cast<long>(ms % 1000) * 1000000L};
    // nanosleep writes the unslept time back into its argument, so a signal resumes the wait
    // instead of starting it again. 1500 ms starts as 1 s and 500000000 ns.
    while (nanosleep(&left, &left) == -1 && errno == EINTR) {
    }
}

// A device name must name exactly one entry of the device directory.
bool isPlainComponent(const char *name) {
    // A slash or ".." would let the name lead out of the device directory.
    if (name == nullptr || name[0] == '\0') return false;
    if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) return false;
    return std::strchr(name, '/') == nullptr;
}

// dir + "/" + name into `path`, or ENAMETOOLONG when it does not fit.
int buildPath(const char *name, char *path, std::size_t size) {
    const char *dir = std::getenv("VELK_DEVICE_DIR");
    if (dir == nullptr || dir[0] == '\0') dir = kDefaultDir;
    if (std::strlen(name) > NAME_MAX) return ENAMETOOLONG;
    const int n = std::snprintf(path, size, "%s/%s", dir, name);
    // snprintf returns the length the whole path needs, so a result equal to the size already
    // means that the path was cut.
    if (n < 0 || static_cast<std::size_t>(n) >= size) return ENAMETOOLONG;
    return 0;
}

int connectSocket(const char *path, int *fd) {
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    // The test uses >= to leave room for the terminating NUL, which makes the strcpy below fit.
    if (std::strlen(path) >= sizeof addr.sun_path) return ENAMETOOLONG;
    std::strcpy(addr.sun_path, path);
    // SOCK_SEQPACKET keeps message boundaries, so one send is one request and one recv is one
    // whole reply.
    const int s = socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
    if (s < 0) return errno;
    if (connect(s, reinterpret_cast<const sockaddr *>(&addr), sizeof addr) != 0) {
        // Saved first, because close may change errno.
        const int err = errno;
        close(s);
        return err;
    }
    *fd = s;
    return 0;
}

int openCharacterDevice(const char *path, int *fd) {
    const int d = open(path, O_RDWR | O_CLOEXEC | O_NOCTTY);
    if (d < 0) return errno;
    struct stat st{};
    // Checked again on the open descriptor, since the path may have come to name something else
    // after openDevice looked at it.
    if (fstat(d, &st) != 0 || !S_ISCHR(st.st_mode)) {
        close(d);
        return ENODEV;
    }
    *fd = d;
    return 0;
}

// The driver works on the caller's buffer in place. Its size is not passed, so the buffer must
// already be as large as the request needs.
int ioctlRequest(int fd, const protocol::Request &request, uint8_t *buffer) {
    int r;
    do {
        r = ioctl(fd, static_cast<unsigned long>(request.code), buffer);
    } while (r == -1 && errno == EINTR);
    return r == -1 ? errno : 0;
}

int sendAll(int fd, const uint8_t *msg, std::size_t len) {
    ssize_t n;
    do {
        // MSG_NOSIGNAL turns a vanished peer into an EPIPE error; otherwise SIGPIPE could end the
        // calling program.
        n = send(fd, msg, len, MSG_NOSIGNAL);
    } while (n < 0 && errno == EINTR);
    if (n < 0) return errno;
    // The rest of a partly sent packet cannot follow in a second send, because that would be a
    // packet of its own.
    return static_cast<std::size_t>(n) == len ? 0 : EPROTO;
}

// Sends the code, both sizes and the input as one packet, then waits for one reply holding an
// error, a length and the output. The table's sizes must not exceed kMaxBuffer, which both local
// arrays are built for.
int socketRequest(int fd, const protocol::Request &request, uint8_t *buffer) {
    using namespace protocol;
    uint8_t msg[kRequestHeader + kMaxBuffer];
    putU32(msg, request.code);
    putU32(msg + 4, request.inSize);
    putU32(msg + 8, request.outSize);
    if (request.inSize > 0) std::memcpy(msg + kRequestHeader, buffer, request.inSize);
    if (const int err = sendAll(fd, msg, kRequestHeader + request.inSize)) return err;

    // MSG_TRUNC makes recv report the whole packet's length, so a reply
    // longer than any valid one is seen as such and never read past.
    uint8_t reply[kReplyHeader + kMaxBuffer];
    ssize_t n;
    do {
        n = recv(fd, reply, sizeof reply, MSG_TRUNC);
    } while (n < 0 && errno == EINTR);
    if (n < 0) return errno;
    // Zero bytes mean that the peer has closed the connection; a valid reply has at least its
    // header.
    if (n == 0) return ECONNRESET;
    if (static_cast<std::size_t>(n) < kReplyHeader || static_cast<std::size_t>(n) > sizeof reply)
        return EPROTO;

    const uint32_t error = getU32(reply);
    const uint32_t outLen = getU32(reply + 4);
    // The length the reply claims must match what arrived, or the copy below could take bytes that
    // were never received.
    if (outLen != static_cast<std::size_t>(n) - kReplyHeader) return EPROTO;
    if (error == 0 && outLen != request.outSize) return EPROTO;
    // An error reply may carry no output or all of it. In the second case it is copied too, so the
    // caller's buffer can change although the request failed.
    if (error != 0 && outLen != 0 && outLen != request.outSize) return EPROTO;
    // A refused reply touches nothing of the caller's: judge it whole first.
    if (error > static_cast<uint32_t>(INT_MAX)) return EPROTO;
    if (outLen > 0) std::memcpy(buffer, reply + kReplyHeader, outLen);
    return static_cast<int>(error);
}

}  // namespace

// The descriptor is stored only on success, but the transport is set before the open is tried, so
// callers should go by the return value.
int openDevice(const char *name, VelkDevice *device) {
    if (!isPlainComponent(name)) return EINVAL;
    char path[PATH_MAX];
    if (const int err = buildPath(name, path, sizeof path)) return err;

    struct stat st{};
    if (stat(path, &st) != 0) return errno;
    if (S_ISSOCK(st.st_mode)) {
        device->transport = Transport::Socket;
        return connectSocket(path, &device->fd);
    }
    if (S_ISCHR(st.st_mode)) {
        device->transport = Transport::Ioctl;
        return openCharacterDevice(path, &device->fd);
    }
    return ENODEV;
}

VelkDevice *newDevice() {
    auto *d = static_cast<VelkDevice *>(std::malloc(sizeof(VelkDevice)));
    // Starting at -1 lets closeDevice take a record that never received a descriptor.
    if (d != nullptr) *d = VelkDevice{-1, Transport::Ioctl, sleepMilliseconds};
    return d;
}

int deviceRequest(VelkDevice *device, const protocol::Request &request, uint8_t *buffer) {
    if (device == nullptr || device->fd < 0) return EBADF;
    return device->transport == Transport::Ioctl ? ioctlRequest(device->fd, request, buffer)
                                                 : socketRequest(device->fd, request, buffer);
}

int closeDescriptor(VelkDevice *device) {
    const int fd = device->fd;
    // Linux releases the descriptor even when close reports an error, so it
    // is never closed twice.
    device->fd = -1;
    // A descriptor of -1 counts as already closed and gives 0.
    return fd >= 0 && close(fd) != 0 ? errno : 0;
}

int closeDevice(VelkDevice *device) {
    if (device == nullptr) return 0;
    // When close reports an error the record is not freed and stays with the caller. Its
    // descriptor is -1 by then, so a second call finds nothing to close and frees it.
    if (const int err = closeDescriptor(device)) return err;
    std::free(device);
    return 0;
}

}  // namespace velk
