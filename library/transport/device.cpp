/*
 * Opens a board by name, passes requests to it and closes it again. The kind of file the name
 * leads to fixes the transport; from then on a request goes either to the driver's ioctl or to the
 * socket code with its own board object. Both ways share the gone flag, and a request that finds
 * it set fails without trying the device.
 */
#include "device.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <new>

#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "socket_transport.h"

namespace velk {
namespace {

constexpr const char *kDefaultDir = "/dev";

void sleepMilliseconds(uint32_t ms) {
    // 1500 ms becomes 1 s and 500000000 ns. nanosleep writes the unslept rest back into left, so a
    // signal splits the pause but does not shorten it.
    timespec left{static_cast<time_t>(ms / 1000), static_cast<long>(ms % 1000) * 1000000L};
    while (nanosleep(&left, &left) == -1 && errno == EINTR) {}
}

// A device name must name exactly one entry of the device directory.
bool isPlainComponent(const char *name) {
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
    // snprintf returns the length the whole path needs, without its final null: with a size of
    // 4096, 4095 still fits and 4096 is refused, not opened cut short.
    if (n < 0 || static_cast<std::size_t>(n) >= size) return ENAMETOOLONG;
    return 0;
}

int openCharacterDevice(const char *path, int *fd) {
    const int d = open(path, O_RDWR | O_CLOEXEC | O_NOCTTY);
    if (d < 0) return errno;
    // Asked of the descriptor, since the path may by now name another file than the one openDevice
    // looked at.
    struct stat st {};
    if (fstat(d, &st) != 0 || !S_ISCHR(st.st_mode)) {
        close(d);
        return ENODEV;
    }
    *fd = d;
    return 0;
}

int ioctlRequest(int fd, const protocol::Request &request, uint8_t *buffer) {
    int r;
    do {
        r = ioctl(fd, static_cast<unsigned long>(request.code), buffer);
    } while (r == -1 && errno == EINTR);
    return r == -1 ? errno : 0;
}

}  // namespace

int openDevice(const char *name, VelkDevice *device) {
    if (!isPlainComponent(name)) return EINVAL;
    char path[PATH_MAX];
    if (const int err = buildPath(name, path, sizeof path)) return err;

    struct stat st {};
    if (stat(path, &st) != 0) return errno;
    if (S_ISSOCK(st.st_mode)) {
        device->transport = Transport::Socket;
        if (const int err = connectSocket(path, &device->fd)) return err;
        device->socket = newSocketBoard(path, device->fd);
        if (device->socket != nullptr) return 0;
        // No board took over the connection, so closeDescriptor closes it directly and sets fd
        // back to -1.
        closeDescriptor(device);
        return ENOMEM;
    }
    if (S_ISCHR(st.st_mode)) {
        device->transport = Transport::Ioctl;
        return openCharacterDevice(path, &device->fd);
    }
    return ENODEV;
}

// The memory comes from malloc because closeDevice gives it back with free. The -1 lets a device
// that was never opened be closed without error.
VelkDevice *newDevice() {
    void *memory = std::malloc(sizeof(VelkDevice));
    return memory != nullptr ? new (memory) VelkDevice{-1, Transport::Ioctl, sleepMilliseconds} : nullptr;
}

int deviceRequest(VelkDevice *device, const protocol::Request &request, uint8_t *buffer) {
    if (device == nullptr) return EBADF;
    if (device->gone.load(std::memory_order_relaxed)) return ECONNRESET;
    if (device->fd < 0) return EBADF;
    if (device->transport == Transport::Socket)
        return device->socket != nullptr ? socketRequest(*device, request, buffer) : EBADF;
    const int err = ioctlRequest(device->fd, request, buffer);
    // The driver's word that its device no longer exists (unplugged).
    if (err == ENODEV || err == ENXIO) device->gone = true;
    return err;
}

bool deviceGone(const VelkDevice *device) { return device != nullptr && device->gone.load(std::memory_order_relaxed); }

int closeDescriptor(VelkDevice *device) {
    const int fd = device->fd;
    // Linux releases the descriptor even when close reports an error, so it
    // is never closed twice.
    device->fd = -1;
    if (SocketBoard *board = device->socket) {
        // Calls still in progress end, and are waited for: they use the
        // device until they hand their connections back.
        board->connections.shutdownAll();
        // The board holds fd as its first connection and closes it with the others, so it must not
        // be closed here as well.
        const int err = deleteSocketBoard(board);
        device->socket = nullptr;
        return err;
    }
    return fd >= 0 && close(fd) != 0 ? errno : 0;
}

int closeDevice(VelkDevice *device) {
    if (device == nullptr) return 0;
    // After an error the object stays allocated, with fd at -1 and no board; a second call finds
    // nothing to close and frees it.
    if (const int err = closeDescriptor(device)) return err;
    std::free(device);
    return 0;
}

}  // namespace velk
