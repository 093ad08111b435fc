#include "socket_transport.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <new>

#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include "deadline.h"
#include "device.h"

namespace velk {
namespace {

using namespace protocol;

static_assert(sizeof SocketBoard::path == sizeof sockaddr_un::sun_path);

void setSendTimeout(int fd, uint32_t ms) {
    const timeval t{static_cast<time_t>(ms / 1000), static_cast<suseconds_t>(ms % 1000) * 1000};
    setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &t, sizeof t);
}

// The time-out a request carries for the board's own wait, in ms; 0 for
// requests that do not wait.
uint32_t ownWaitMs(const Request &request, const uint8_t *buffer) {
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

// Bounds the blocking receives on the connection to about `ms` (not 0),
// setting the socket's receive time-out only when it changes.
int setReceiveTimeout(Connection &c, int fd, uint64_t ms) {
    const uint64_t set = c.receiveTimeoutMs;
    if (set >= ms && set - ms <= kTimeoutSlackMs) return 0;
    const timeval t{static_cast<time_t>(ms / 1000), static_cast<suseconds_t>(ms % 1000) * 1000};
    if (setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &t, sizeof t) != 0) return errno;
    c.receiveTimeoutMs = ms;
    return 0;
}

// Receives the reply with blocking receives bounded by the socket's receive
// time-out, so that a reply costs a single call however long it takes. The
// time-out is the answer margin, or the time left when less: every request
// then finds it already set, and a wait that lasts longer than the margin
// receives again for the rest. It runs from the receive, which follows the
// send at once, so the last one ends with the deadline or a moment after.
ssize_t receiveMessage(Connection &c, int fd, uint64_t margin, uint8_t *reply, std::size_t size,
                       const Deadline &deadline, int *error) {
    for (;;) {
        // A deadline already passed still takes a reply that is there.
        const uint64_t left = deadline.remainingMs();
        if (left > 0) {
            if ((*error = setReceiveTimeout(c, fd, margin > 0 && margin < left ? margin : left)) != 0) return -1;
        }
        // MSG_TRUNC makes recv report the whole packet's length, so a reply
        // longer than any valid one is seen as such and never read past.
        const ssize_t n = recv(fd, reply, size, MSG_TRUNC | (left == 0 ? MSG_DONTWAIT : 0));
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

// One request and its reply on the connection `c`, held by the caller.
// Returns 0 when a well-formed reply came, with the board's answer (0 or its
// errno) in *answer; otherwise the errno of the exchange itself: ETIMEDOUT
// when the deadline passed, ECONNRESET when the peer ended the connection,
// EPROTO for a reply outside the wire format.
int exchange(Connection &c, uint32_t marginMs, const Request &request, uint8_t *buffer, int *answer) {
    const int fd = c.fd.load(std::memory_order_relaxed);
    const Deadline deadline = Deadline::after(uint64_t{ownWaitMs(request, buffer)} + uint64_t{marginMs});
    uint8_t msg[kRequestHeader + kMaxBuffer];
    putU32(msg, request.code);
    putU32(msg + 4, request.inSize);
    putU32(msg + 8, request.outSize);
    if (request.inSize > 0) std::memcpy(msg + kRequestHeader, buffer, request.inSize);
    if (const int err = sendMessage(fd, msg, kRequestHeader + request.inSize, deadline)) return err;

    uint8_t reply[kReplyHeader + kMaxBuffer];
    int err = 0;
    const ssize_t n = receiveMessage(c, fd, marginMs, reply, sizeof reply, deadline, &err);
    if (n < 0) return err;
    if (n == 0) return peerHungUp(fd) ? ECONNRESET : EPROTO;  // else an empty message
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

// The errors of an exchange that mean the device is gone: its connection
// ended, or gave no answer by the deadline (ETIMEDOUT is the board's "not
// ready", so that one is told as ECONNABORTED).
int goneError(int err) { return err == ETIMEDOUT ? ECONNABORTED : err; }
bool meansGone(int err) { return err == ECONNABORTED || err == ECONNRESET || err == EPIPE || err == ENOTCONN; }

// Every connection is shut down, so that the calls in progress end and a
// late answer is never read as the answer to a later request.
void markGone(VelkDevice &device) {
    device.gone = true;
    device.socket->connections.shutdownAll();
}

// Connects again to the board that was opened. A path that no longer names
// the socket file of the open, or where nothing listens, means the board is
// gone (ECONNRESET), and so does a server that takes no connection in time
// (ECONNABORTED); other errors (out of descriptors) are this call's own.
int reconnect(const SocketBoard &board, int *fd) {
    struct stat st {};
    if (stat(board.path, &st) != 0 || !S_ISSOCK(st.st_mode) || st.st_dev != board.fileDevice ||
        st.st_ino != board.fileInode)
        return ECONNRESET;
    const int err = connectSocket(board.path, fd);
    if (err == ECONNREFUSED || err == ENOENT) return ECONNRESET;
    return err == ETIMEDOUT ? ECONNABORTED : err;
}

// A connection of its own for a call that found every other one busy: a new
// one, made an open device with the open request of the first. Its reply
// must name the model of the first, or the board at the path is another.
int openFurther(VelkDevice &device, Connection **taken) {
    SocketBoard &board = *device.socket;
    Connection *c = board.connections.addSlot();
    if (c == nullptr) return ENOMEM;
    int fd = -1;
    int err = reconnect(board, &fd);
    int answer = 0;
    if (err == 0) {
        c->fd.store(fd);
        if (board.opened) {
            uint8_t buffer[sizeof board.openInput];
            std::memcpy(buffer, board.openInput, sizeof buffer);
            err = goneError(exchange(*c, device.answerMarginMs, *findRequest(kOpen), buffer, &answer));
            if (err == 0 && answer == 0 && getU16(buffer + 4) != getU16(board.openReply + 4)) err = ECONNRESET;
        }
    }
    if (err == 0 && answer == 0) {
        *taken = c;
        return 0;
    }
    if (meansGone(err)) markGone(device);
    board.connections.discard(c);
    return err != 0 ? err : answer;
}

}  // namespace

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

SocketBoard *newSocketBoard(const char *path, int fd) {
    // Not operator new: libvelk takes nothing from the C++ runtime.
    void *memory = std::aligned_alloc(alignof(SocketBoard), sizeof(SocketBoard));
    if (memory == nullptr) return nullptr;
    auto *board = new (memory) SocketBoard(fd);
    // A relative path (a relative $VELK_DEVICE_DIR) is made absolute, so
    // that further connections reach the board after a change of directory.
    char absolute[PATH_MAX];
    if (path[0] != '/' && realpath(path, absolute) != nullptr && std::strlen(absolute) < sizeof board->path)
        path = absolute;
    // The connection was made: the path fits.
    std::memcpy(board->path, path, std::min(std::strlen(path), sizeof board->path - 1));
    struct stat st {};
    if (stat(path, &st) == 0) {
        board->fileDevice = st.st_dev;
        board->fileInode = st.st_ino;
    }
    return board;
}

int deleteSocketBoard(SocketBoard *board) {
    const int err = board->connections.closeAll();
    board->~SocketBoard();
    std::free(board);
    return err;
}

int socketRequest(VelkDevice &device, const Request &request, uint8_t *buffer) {
    SocketBoard &board = *device.socket;
    Connection *c = board.connections.take();
    if (c == nullptr) {
        if (const int err = openFurther(device, &c)) return err;
    }
    // Gone while the connection was taken: it may have been missed when the
    // connections were shut down.
    if (device.gone.load()) {
        board.connections.put(c);
        return ECONNRESET;
    }
    // VELK_open's request, made before the handle is anyone else's: the one
    // that further connections repeat.
    const bool opening = request.code == kOpen && !board.opened;
    if (opening) std::memcpy(board.openInput, buffer, sizeof board.openInput);
    int answer = 0;
    const int err = goneError(exchange(*c, device.answerMarginMs, request, buffer, &answer));
    if (opening && err == 0 && answer == 0) {
        std::memcpy(board.openReply, buffer, sizeof board.openReply);
        board.opened = true;
    }
    if (meansGone(err)) markGone(device);
    board.connections.put(c);
    return err != 0 ? err : answer;
}

}  // namespace velk
