/*
 * Answers fixed-size requests from a thread over a socket pair, to time the bare cost of a round
 * trip. The constructor makes the pair and starts the thread on one end, the caller sends and
 * receives on the other, and the destructor wakes and joins the thread before closing either.
 */
#include "raw_echo.h"

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <system_error>

#include <sys/socket.h>
#include <unistd.h>

#include "velk_protocol.h"

namespace velk::testing {
namespace {

using namespace velk::protocol;

// A time request and a successful reply to it, as the wire format has them.
constexpr std::size_t kTimeBytes = 16;

// Three 32-bit words at offsets 0, 4 and 8 hold the code and then 16 twice; the payload stays
// zero.
struct TimeRequest {
    uint8_t bytes[kRequestHeader + kTimeBytes] = {};
    TimeRequest() {
        putU32(bytes, kTime);
        putU32(bytes + 4, kTimeBytes);
        putU32(bytes + 8, kTimeBytes);
    }
};

struct TimeReply {
    uint8_t bytes[kReplyHeader + kTimeBytes] = {};
    TimeReply() { putU32(bytes + 4, kTimeBytes); }
};

// A SOCK_SEQPACKET socket keeps message boundaries, so one recv takes one request. Its content is
// not looked at.
void serve(int fd) {
    const TimeReply reply;
    uint8_t in[kMaxMessage];
    for (;;) {
        const ssize_t n = recv(fd, in, sizeof in, 0);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;  // the client closed its end
        // MSG_NOSIGNAL turns a closed peer into an error return; otherwise SIGPIPE could end the
        // process.
        if (send(fd, reply.bytes, sizeof reply.bytes, MSG_NOSIGNAL) < 0) return;
    }
}

}  // namespace

RawEcho::RawEcho() {
    int fds[2];
    if (socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, fds) != 0)
        throw std::system_error(errno, std::generic_category(), "socketpair");
    client_ = fds[0];
    server_ = fds[1];
    thread_ = std::thread(serve, server_);
}

RawEcho::~RawEcho() {
    // Shutdown makes the blocked recv return 0, which ends the thread. The descriptors are closed
    // only after the join, so the thread cannot touch a reused number.
    shutdown(client_, SHUT_RDWR);
    thread_.join();
    close(client_);
    close(server_);
}

bool RawEcho::roundTrip() {
    static const TimeRequest request;
    uint8_t reply[kMaxMessage];
    constexpr auto kSent = static_cast<ssize_t>(sizeof request.bytes);
    constexpr auto kAnswer = static_cast<ssize_t>(sizeof(TimeReply::bytes));
    return send(client_, request.bytes, sizeof request.bytes, MSG_NOSIGNAL) == kSent &&
           recv(client_, reply, sizeof reply, 0) == kAnswer;
}

std::vector<double> rawRoundTrips(int rounds) {
    using Clock = std::chrono::steady_clock;
    RawEcho echo;
    std::vector<double> samples;
    samples.reserve(static_cast<std::size_t>(rounds));
    for (int i = 0; i < rounds; ++i) {
        const auto t0 = Clock::now();
        echo.roundTrip();
        samples.push_back(std::chrono::duration<double, std::micro>(Clock::now() - t0).count());
    }
    return samples;
}

}  // namespace velk::testing
