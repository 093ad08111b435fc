// The library's reply handling: a fuzzing peer on the other end of an
// emulated board's socket answers each request with bytes from the input.
// Every call must return the status the reply's header asks for (14 for a
// reply outside the wire format), send exactly its one well-formed request,
// write nothing past the caller's records, leave an output record as it was
// unless it succeeds, and put into the blocks that go to the board as they
// are (and VELK_peek's value) the reply's data, or nothing from a reply it
// refuses. Closing releases the handle, also once the peer has hung up.
//
// Input: the reply to VELK_open, then steps until the input ends or the
// handle is released. A step is a byte choosing one of the other 26 calls,
// kArgBytes bytes the call's records are copied from, and the reply. A reply
// is a byte r and then, unless r is 0xFF (the peer hangs up instead of
// answering), r % 41 bytes sent as one message. Replies go out before the
// call, so no step waits for anything.
#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include "device.h"
#include "velk_api.h"
#include "velk_protocol.h"

namespace {

using namespace velk::protocol;
using Bytes = std::vector<uint8_t>;

constexpr std::size_t kArgBytes = 24;
constexpr const char *kDeviceName = "fuzz0";
constexpr int kPeerPatienceMs = 5000;

// The input as a stream; past its end every byte reads 0.
class Input {
public:
    Input(const uint8_t *data, std::size_t size) : data_(data), size_(size) {}
    bool empty() const { return at_ >= size_; }
    uint8_t byte() { return at_ < size_ ? data_[at_++] : 0; }
    void bytes(uint8_t *out, std::size_t n) {
        for (std::size_t i = 0; i < n; ++i) out[i] = byte();
    }

private:
    const uint8_t *data_;
    std::size_t size_;
    std::size_t at_ = 0;
};

struct Reply {
    bool hangUp = false;
    Bytes message;
};

Reply readReply(Input &in) {
    const uint8_t head = in.byte();
    Reply reply;
    reply.hangUp = head == 0xFF;
    if (!reply.hangUp) {
        reply.message.resize(head % 41);
        in.bytes(reply.message.data(), reply.message.size());
    }
    return reply;
}

// What a reply gives the library when it follows the wire format for the
// request: the board's error (at most INT_MAX) and the data, which is none or
// exactly the request's out_len bytes.
struct ReplyView {
    bool wellFormed = false;
    uint32_t error = 0;
    std::optional<Bytes> data;
};

ReplyView viewOf(const Bytes &reply, const Request &request) {
    ReplyView view;
    const std::size_t n = reply.size();
    if (n < kReplyHeader || n > kReplyHeader + kMaxBuffer) return view;
    const uint32_t error = getU32(reply.data());
    const uint32_t outLen = getU32(reply.data() + 4);
    if (outLen != n - kReplyHeader || error > static_cast<uint32_t>(INT_MAX)) return view;
    if (outLen != (error == 0 || outLen != 0 ? request.outSize : 0u)) return view;
    view.wellFormed = true;
    view.error = error;
    if (outLen > 0) view.data = Bytes(reply.begin() + kReplyHeader, reply.end());
    return view;
}

// The status a call whose request went out must return for its reply.
// Opening and closing know no busy or not ready: any failure of theirs is 14.
VelkStatus expectedStatus(const ReplyView &reply, uint32_t code) {
    if (!reply.wellFormed) return VELK_REQUEST_FAILED;
    if (reply.error == 0) return VELK_SUCCESS;
    if (code == kOpen || code == kClose) return VELK_REQUEST_FAILED;
    switch (reply.error) {
    case ETIMEDOUT: return VELK_NOT_READY;
    case EBUSY: return VELK_BUSY;
    default: return VELK_REQUEST_FAILED;
    }
}

// A request as the library must send it: the table's code and sizes.
void checkRequest(const Bytes &message, uint32_t code) {
    const Request *request = findRequest(code);
    if (request == nullptr || message.size() != kRequestHeader + request->inSize) __builtin_trap();
    if (getU32(message.data()) != code || getU32(message.data() + 4) != request->inSize ||
        getU32(message.data() + 8) != request->outSize)
        __builtin_trap();
}

// The device directory of this process: a listening socket standing in for
// an emulated board, which VELK_DEVICE_DIR points at.
struct DeviceDir {
    std::string path;
    int listenFd = -1;
};
DeviceDir g_dir;

void removeDeviceDir() {
    if (g_dir.listenFd >= 0) close(g_dir.listenFd);
    unlink((g_dir.path + "/" + kDeviceName).c_str());
    rmdir(g_dir.path.c_str());
}

bool readable(int fd) {
    pollfd p{fd, POLLIN, 0};
    return poll(&p, 1, kPeerPatienceMs) == 1;
}

bool hungUp(int fd) {
    pollfd p{fd, POLLRDHUP, 0};
    return poll(&p, 1, 0) == 1 && (p.revents & (POLLRDHUP | POLLHUP)) != 0;
}

// The next message from fd if one is there (or arrives in time when `wait`).
// The end of the connection also reads as 0 bytes, and is no message.
std::optional<Bytes> receive(int fd, bool wait) {
    if (wait && !readable(fd)) return std::nullopt;
    uint8_t buffer[256];
    const ssize_t n = recv(fd, buffer, sizeof buffer, MSG_DONTWAIT | MSG_TRUNC);
    if (n < 0 || (n == 0 && hungUp(fd))) return std::nullopt;
    return Bytes(buffer, buffer + std::min<std::size_t>(static_cast<std::size_t>(n), sizeof buffer));
}

void sendMessage(int fd, const Bytes &message) {
    if (send(fd, message.data(), message.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(message.size()))
        __builtin_trap();  // our own end of the pair: it always has room for one message
}

// The board's end of the connection.
class Peer {
public:
    explicit Peer(int fd) : fd_(fd) {}
    ~Peer() { hangUp(); }
    Peer(const Peer &) = delete;
    Peer &operator=(const Peer &) = delete;

    bool alive() const { return fd_ >= 0; }
    void hangUp() {
        if (fd_ >= 0) close(fd_);
        fd_ = -1;
    }
    // Queues the answer to the next request (or hangs up).
    void answer(const Reply &reply) {
        if (!alive()) return;
        if (reply.hangUp)
            hangUp();
        else
            sendMessage(fd_, reply.message);
    }
    // The one request a call sent, if it sent one.
    std::optional<Bytes> takeRequest() {
        if (!alive()) return std::nullopt;
        auto request = receive(fd_, false);
        if (request && receive(fd_, false)) __builtin_trap();  // more than one request
        return request;
    }

private:
    int fd_;
};

// An answer queued for a call that then sent nothing is still waiting on the
// library's end: it is taken away, so the next call gets its own.
void drainLibrarySide(VelkBoard *board) {
    if (board == nullptr || board->device == nullptr || board->device->fd < 0) return;
    uint8_t buffer[64];
    for (int i = 0; i < 2; ++i)
        if (recv(board->device->fd, buffer, sizeof buffer, MSG_DONTWAIT) <= 0) return;
}

// A record made from the argument bytes on a heap block of its own size, so
// that a write past it is caught, with a copy of how it started.
template <class T>
struct Record {
    static_assert(sizeof(T) <= kArgBytes);
    std::unique_ptr<T> value = std::make_unique<T>();
    T before;

    explicit Record(const uint8_t *args) {
        std::memcpy(static_cast<void *>(value.get()), args, sizeof(T));
        std::memcpy(static_cast<void *>(&before), args, sizeof(T));
    }
    T *get() { return value.get(); }
    bool unchanged() const { return std::memcmp(value.get(), &before, sizeof(T)) == 0; }
};

// A block of exactly n bytes that goes to the board as it is and takes the
// data of the reply, whatever its error, and nothing else.
template <class Call>
VelkStatus withBlock(const uint8_t *args, std::size_t n, const ReplyView &reply, Call call) {
    auto b = std::make_unique<uint8_t[]>(n);
    std::memcpy(b.get(), args, n);
    const VelkStatus s = call(b.get());
    const uint8_t *expected = reply.data ? reply.data->data() : args;
    if (std::memcmp(b.get(), expected, n) != 0) __builtin_trap();
    return s;
}

// An input record: never written.
template <class T, class Call>
VelkStatus withInput(const uint8_t *args, Call call) {
    Record<T> r(args);
    const VelkStatus s = call(r.get());
    if (!r.unchanged()) __builtin_trap();
    return s;
}

// An output record: written only on success.
template <class T, class Call>
VelkStatus withOutput(const uint8_t *args, Call call) {
    Record<T> r(args);
    const VelkStatus s = call(r.get());
    if (s != VELK_SUCCESS && !r.unchanged()) __builtin_trap();
    return s;
}

struct Call {
    uint32_t code;
    // `reply` is what reached the library: not well-formed when nothing did.
    VelkStatus (*run)(VelkBoard *, const uint8_t *args, const ReplyView &reply);
};

// The 26 calls after VELK_open; each checks its own records.
using View = const ReplyView &;
const Call kCalls[] = {
    {kClose, [](VelkBoard *b, const uint8_t *, View) { return VELK_close(b); }},
    {kTime,
     [](VelkBoard *b, const uint8_t *a, View) {
         Record<VelkTime> t(a);
         const VelkStatus s = VELK_getTime(b, t.get());
         if (s != VELK_SUCCESS && !t.unchanged()) __builtin_trap();
         if (t.get()->year != t.before.year) __builtin_trap();  // never written
         return s;
     }},
    {kSetTime, [](VelkBoard *b, const uint8_t *a,
                  View) { return withInput<VelkTime>(a, [b](VelkTime *t) { return VELK_setTime(b, t); }); }},
    {kSetYear,
     [](VelkBoard *b, const uint8_t *a, View) {
         return withInput<std::array<uint8_t, 4>>(a, [b](auto *y) { return VELK_setYear(b, y->data()); });
     }},
    {kDate, [](VelkBoard *b, const uint8_t *a,
               View) { return withOutput<VelkDate>(a, [b](VelkDate *d) { return VELK_getDate(b, d); }); }},
    {kHeartbeat,
     [](VelkBoard *b, const uint8_t *a, View) {
         return withInput<VelkHeartbeat>(a, [b](VelkHeartbeat *h) { return VELK_setHeartbeat(b, h); });
     }},
    {kMatchTime, [](VelkBoard *b, const uint8_t *a,
                    View) { return withInput<VelkMatch>(a, [b](VelkMatch *m) { return VELK_setMatchTime(b, m); }); }},
    {kWaitHeartbeat,
     [](VelkBoard *b, const uint8_t *a, View) {
         return withInput<uint32_t>(a, [b](uint32_t *t) { return VELK_waitHeartbeat(b, t); });
     }},
    {kWaitMatch, [](VelkBoard *b, const uint8_t *a,
                    View) { return withInput<uint32_t>(a, [b](uint32_t *t) { return VELK_waitMatch(b, t); }); }},
    {kWaitEvent,
     [](VelkBoard *b, const uint8_t *a, View) {
         Record<VelkEvent> e(a);
         const VelkStatus s = VELK_waitEvent(b, e.get());
         if (s != VELK_SUCCESS && !e.unchanged()) __builtin_trap();
         if (e.get()->timeout != e.before.timeout) __builtin_trap();  // an input
         return s;
     }},
    {kSimEvent, [](VelkBoard *b, const uint8_t *, View) { return VELK_simEvent(b); }},
    {kFlushFifo, [](VelkBoard *b, const uint8_t *, View) { return VELK_flushFIFO(b); }},
    {kAltitude, [](VelkBoard *b, const uint8_t *a,
                   View) { return withOutput<float>(a, [b](float *f) { return VELK_getAltitude(b, f); }); }},
    {kLatitude,
     [](VelkBoard *b, const uint8_t *a, View) {
         return withOutput<VelkPosition>(a, [b](VelkPosition *p) { return VELK_getLatitude(b, p); });
     }},
    {kLongitude,
     [](VelkBoard *b, const uint8_t *a, View) {
         return withOutput<VelkPosition>(a, [b](VelkPosition *p) { return VELK_getLongitude(b, p); });
     }},
    {kSatInfo, [](VelkBoard *b, const uint8_t *a,
                  View) { return withOutput<VelkSatInfo>(a, [b](VelkSatInfo *i) { return VELK_getSatInfo(b, i); }); }},
    {kSyncControl,
     [](VelkBoard *b, const uint8_t *a, View r) {
         return withBlock(a, 4, r, [b](uint8_t *block) { return VELK_synchControl(b, block); });
     }},
    {kSyncStatus,
     [](VelkBoard *b, const uint8_t *a, View r) {
         return withBlock(a, 4, r, [b](uint8_t *block) { return VELK_synchStatus(b, block); });
     }},
    {kPropDelay, [](VelkBoard *b, const uint8_t *a,
                    View) { return withInput<int32_t>(a, [b](int32_t *c) { return VELK_setPropDelayCorr(b, c); }); }},
    {kOscillator,
     [](VelkBoard *b, const uint8_t *a, View) {
         return withInput<std::array<uint8_t, 4>>(a, [b](auto *o) { return VELK_setOscillator(b, o->data()); });
     }},
    {kDriverVersion,
     [](VelkBoard *b, const uint8_t *a, View r) {
         return withBlock(a, 7, r, [b](uint8_t *block) { return VELK_getDriver(b, reinterpret_cast<char *>(block)); });
     }},
    {kFirmwareVersion,
     [](VelkBoard *b, const uint8_t *a, View r) {
         return withBlock(a, 4, r, [b](uint8_t *block) { return VELK_getFirmware(b, block); });
     }},
    {kFpgaVersion,
     [](VelkBoard *b, const uint8_t *a, View) {
         Record<std::array<char, 8>> text(a);
         const VelkStatus s = VELK_getFPGA(b, text.get()->data());
         if (s != VELK_SUCCESS && !text.unchanged()) __builtin_trap();
         if (s == VELK_SUCCESS && std::memchr(text.get()->data(), 0, 8) == nullptr) __builtin_trap();
         return s;
     }},
    {kFirmwareReset, [](VelkBoard *b, const uint8_t *, View) { return VELK_resetFirmware(b); }},
    {kPeek,
     [](VelkBoard *b, const uint8_t *a, View r) {
         // The value is written whatever the outcome: the reply's, or a marker.
         Record<VelkRegister> reg(a);
         const VelkStatus s = VELK_peek(b, reg.get());
         if (reg.get()->offset != reg.before.offset) __builtin_trap();
         if (reg.get()->value != (r.data ? getU32(r.data->data() + 4) : 0x0000BADFu)) __builtin_trap();
         return s;
     }},
    {kPoke, [](VelkBoard *b, const uint8_t *a,
               View) { return withInput<VelkRegister>(a, [b](VelkRegister *r) { return VELK_poke(b, r); }); }},
};
static_assert(std::size(kCalls) == 26, "every call but VELK_open");

// VELK_open on the listening socket, answered by `reply` from a thread that
// accepts the connection; the board's end of it is returned in *peerFd.
VelkStatus openBoard(const Reply &reply, VelkBoard **board, int *peerFd) {
    std::optional<Bytes> request;
    std::thread board_side([&] {
        if (!readable(g_dir.listenFd)) return;
        const int fd = accept4(g_dir.listenFd, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) return;
        request = receive(fd, true);
        if (reply.hangUp) {
            close(fd);
            return;
        }
        sendMessage(fd, reply.message);
        *peerFd = fd;
    });
    const VelkStatus s = VELK_open(board, kDeviceName);
    board_side.join();
    if (!request) __builtin_trap();
    checkRequest(*request, kOpen);
    return s;
}

void noPause(uint32_t) {}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    const char *tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp != nullptr && tmp[0] != '\0' ? tmp : "/tmp") + "/velk-fuzz-XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr) std::abort();
    g_dir.path = pattern;
    std::atexit(removeDeviceDir);

    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string socketPath = g_dir.path + "/" + kDeviceName;
    if (socketPath.size() >= sizeof address.sun_path) std::abort();
    std::memcpy(address.sun_path, socketPath.c_str(), socketPath.size() + 1);
    g_dir.listenFd = socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
    if (g_dir.listenFd < 0 || bind(g_dir.listenFd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0 ||
        listen(g_dir.listenFd, 4) != 0)
        std::abort();
    setenv("VELK_DEVICE_DIR", g_dir.path.c_str(), 1);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, std::size_t size) {
    Input in(data, size);
    const Reply openReply = readReply(in);
    VelkBoard *board = nullptr;
    int peerFd = -1;
    const VelkStatus opened = openBoard(openReply, &board, &peerFd);
    Peer peer(peerFd);

    const ReplyView openView = openReply.hangUp ? ReplyView{} : viewOf(openReply.message, *findRequest(kOpen));
    if (opened != expectedStatus(openView, kOpen) || (opened == VELK_SUCCESS) != (board != nullptr)) __builtin_trap();
    if (board == nullptr) return 0;
    if (board->model != getU16(openReply.message.data() + kReplyHeader + 4)) __builtin_trap();
    board->device->pause = noPause;

    while (!in.empty()) {
        const Call &call = kCalls[in.byte() % std::size(kCalls)];
        uint8_t args[kArgBytes];
        in.bytes(args, sizeof args);
        const Reply reply = readReply(in);
        const bool answered = peer.alive() && !reply.hangUp;
        const ReplyView view = answered ? viewOf(reply.message, *findRequest(call.code)) : ReplyView{};
        peer.answer(reply);

        const VelkStatus s = call.run(board, args, view);
        if (s > VELK_BUSY) __builtin_trap();
        const auto request = peer.takeRequest();
        if (request) {
            checkRequest(*request, call.code);
            if (answered && s != expectedStatus(view, call.code)) __builtin_trap();
        }
        if (call.code == kClose && s == VELK_SUCCESS) return 0;  // released
        drainLibrarySide(board);
    }

    // Closing releases the handle, whether the board accepts the close or
    // its connection is gone.
    peer.answer(Reply{false, Bytes(kReplyHeader, 0)});
    if (VELK_close(board) != VELK_SUCCESS) __builtin_trap();
    return 0;
}
