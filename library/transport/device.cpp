#include "device.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <new>

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include "deadline.h"

namespace velk {
namespace {

constexpr const char *kDefaultDir = "/dev";

void sleepMilliseconds(uint32_t ms) {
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
    if (n < 0 || static_cast<std::size_t>(n) >= size) return ENAMETOOLONG;
    return 0;
}

void setSendTimeout(int fd, uint32_t ms) {
    const timeval t{static_cast<time_t>(ms / 1000), static_cast<suseconds_t>(ms % 1000) * 1000};
    setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &t, sizeof t);
}

int connectSocket(const char *path, int *fd) {
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    if (std::strlen(path) >= sizeof addr.sun_path) return ENAMETOOLONG;
    std::strcpy(addr.sun_path, path);
    const int s = socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
    if (s < 0) return errno;
    // A server that stopped accepting lets its queue fill, and a connect
    // then waits for room: no longer than an answer may take (the send
    // time-out bounds that wait on a local socket).
    setSendTimeout(s, kAnswerMarginMs);
    int r;
    do {
        r = connect(s, reinterpret_cast<const sockaddr *>(&addr), sizeof addr);
    } while (r != 0 && errno == EINTR);
    if (r != 0) {
        const int err = errno;
        close(s);
        return err == EAGAIN ? ETIMEDOUT : err;
    }
    setSendTimeout(s, 0);
    *fd = s;
    return 0;
}

int openCharacterDevice(const char *path, int *fd) {
    const int d = open(path, O_RDWR | O_CLOEXEC | O_NOCTTY);
    if (d < 0) return errno;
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

// The time-out a request carries for the board's own wait, in ms; 0 for
// requests that do not wait.
uint32_t ownWaitMs(const protocol::Request &request, const uint8_t *buffer) {
    using namespace protocol;
    const bool waits = request.code == kWaitHeartbeat || request.code == kWaitMatch || request.code == kWaitEvent;
    return waits && buffer != nullptr ? getU32(buffer) : 0;
}

// A send that would block waits for the descriptor up to the deadline; the
// descriptor itself stays blocking. A local socket with room takes the
// message at once, so this is one call in all but a flooded connection.
int sendMessage(int fd, const uint8_t *msg, std::size_t len, const Deadline &deadline) {
    for (;;) {
        const ssize_t n = send(fd, msg, len, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n >= 0) return static_cast<std::size_t>(n) == len ? 0 : EPROTO;
        if (errno == EINTR) continue;
        if (errno != EAGAIN) return errno;
        if (const int err = deadline.waitFor(fd, POLLOUT)) return err;
    }
}

// How much longer than wanted a receive time-out already set may be and
// still be kept: a request delayed a little between its start and its
// receive (a busy machine) then costs no extra call, and ends that little
// after its deadline at most.
constexpr uint64_t kTimeoutSlackMs = 10;

// Bounds the blocking receives on the device's socket to about `ms` (not 0),
// setting the socket's receive time-out only when it changes.
int setReceiveTimeout(VelkDevice &device, uint64_t ms) {
    const uint64_t set = device.receiveTimeoutMs.load(std::memory_order_relaxed);
    if (set >= ms && set - ms <= kTimeoutSlackMs) return 0;
    const timeval t{static_cast<time_t>(ms / 1000), static_cast<suseconds_t>(ms % 1000) * 1000};
    if (setsockopt(device.fd, SOL_SOCKET, SO_RCVTIMEO, &t, sizeof t) != 0) return errno;
    device.receiveTimeoutMs.store(ms, std::memory_order_relaxed);
    return 0;
}

// Receives the reply with blocking receives bounded by the socket's receive
// time-out, so that a reply costs a single call however long it takes. The
// time-out is the answer margin, or the time left when less: every request
// then finds it already set, and a wait that lasts longer than the margin
// receives again for the rest. It runs from the receive, which follows the
// send at once, so the last one ends with the deadline or a moment after.
ssize_t receiveMessage(VelkDevice &device, uint8_t *reply, std::size_t size, const Deadline &deadline, int *error) {
    for (;;) {
        // A deadline already passed still takes a reply that is there.
        const uint64_t left = deadline.remainingMs();
        if (left > 0) {
            const uint64_t margin = device.answerMarginMs;
            if ((*error = setReceiveTimeout(device, margin > 0 && margin < left ? margin : left)) != 0) return -1;
        }
        // MSG_TRUNC makes recv report the whole packet's length, so a reply
        // longer than any valid one is seen as such and never read past.
        const ssize_t n = recv(device.fd, reply, size, MSG_TRUNC | (left == 0 ? MSG_DONTWAIT : 0));
        if (n >= 0) return n;
        const int err = errno;
        // A signal handler ends a receive bounded by a time-out (whatever its
        // SA_RESTART) with EINTR; EAGAIN ends one whose time-out passed, which
        // is the deadline only when no time is left. Either way the receive
        // goes on for the time left.
        if (err == EAGAIN && (left == 0 || deadline.remainingMs() == 0)) {
            *error = ETIMEDOUT;
            return -1;
        }
        if (err != EINTR && err != EAGAIN) {
            *error = err;
            return -1;
        }
    }
}

bool peerHungUp(int fd) {
    pollfd p{fd, POLLRDHUP, 0};
    return poll(&p, 1, 0) != 0 && (p.revents & (POLLRDHUP | POLLHUP | POLLERR)) != 0;
}

// One request and its reply. Returns 0 when a well-formed reply came, with
// the board's answer (0 or its errno) in *answer; otherwise the errno of the
// exchange itself: ETIMEDOUT when the deadline passed, ECONNRESET when the
// peer ended the connection, EPROTO for a reply outside the wire format.
int socketExchange(VelkDevice &device, const protocol::Request &request, uint8_t *buffer, int *answer) {
    using namespace protocol;
    const Deadline deadline = Deadline::after(uint64_t{ownWaitMs(request, buffer)} + uint64_t{device.answerMarginMs});
    uint8_t msg[kRequestHeader + kMaxBuffer];
    putU32(msg, request.code);
    putU32(msg + 4, request.inSize);
    putU32(msg + 8, request.outSize);
    if (request.inSize > 0) std::memcpy(msg + kRequestHeader, buffer, request.inSize);
    if (const int err = sendMessage(device.fd, msg, kRequestHeader + request.inSize, deadline)) return err;

    uint8_t reply[kReplyHeader + kMaxBuffer];
    int err = 0;
    const ssize_t n = receiveMessage(device, reply, sizeof reply, deadline, &err);
    if (n < 0) return err;
    if (n == 0) return peerHungUp(device.fd) ? ECONNRESET : EPROTO;  // else an empty message
    if (static_cast<std::size_t>(n) < kReplyHeader || static_cast<std::size_t>(n) > sizeof reply) return EPROTO;

    const uint32_t error = getU32(reply);
    const uint32_t outLen = getU32(reply + 4);
    if (outLen != static_cast<std::size_t>(n) - kReplyHeader) return EPROTO;
    if (error == 0 && outLen != request.outSize) return EPROTO;
    if (error != 0 && outLen != 0 && outLen != request.outSize) return EPROTO;
    // A refused reply touches nothing of the caller's: judge it whole first.
    if (error > static_cast<uint32_t>(INT_MAX)) return EPROTO;
    if (outLen > 0) std::memcpy(buffer, reply + kReplyHeader, outLen);
    *answer = static_cast<int>(error);
    return 0;
}

// The socket transport's outcome of one request. A connection that ended,
// or that gave no answer by the deadline, means the device is gone; it is
// shut down, so a late answer is never read as the answer to a later request.
int socketRequest(VelkDevice &device, const protocol::Request &request, uint8_t *buffer) {
    int answer = 0;
    int err = socketExchange(device, request, buffer, &answer);
    if (err == 0) return answer;
    if (err == ETIMEDOUT) err = ECONNABORTED;  // ETIMEDOUT is the board's "not ready"
    if (err == ECONNABORTED || err == ECONNRESET || err == EPIPE || err == ENOTCONN) {
        device.gone = true;
        shutdown(device.fd, SHUT_RDWR);
    }
    return err;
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
        return connectSocket(path, &device->fd);
    }
    if (S_ISCHR(st.st_mode)) {
        device->transport = Transport::Ioctl;
        return openCharacterDevice(path, &device->fd);
    }
    return ENODEV;
}

VelkDevice *newDevice() {
    void *memory = std::malloc(sizeof(VelkDevice));
    return memory != nullptr ? new (memory) VelkDevice{-1, Transport::Ioctl, sleepMilliseconds} : nullptr;
}

int deviceRequest(VelkDevice *device, const protocol::Request &request, uint8_t *buffer) {
    if (device == nullptr) return EBADF;
    if (device->gone.load(std::memory_order_relaxed)) return ECONNRESET;
    if (device->fd < 0) return EBADF;
    if (device->transport == Transport::Socket) return socketRequest(*device, request, buffer);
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
    return fd >= 0 && close(fd) != 0 ? errno : 0;
}

int closeDevice(VelkDevice *device) {
    if (device == nullptr) return 0;
    if (const int err = closeDescriptor(device)) return err;
    std::free(device);
    return 0;
}

}  // namespace velk
