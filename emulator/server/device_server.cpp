#include "device_server.h"

#include <cerrno>

#include <poll.h>
#include <sys/socket.h>

#include "velk_protocol.h"

namespace velk::emu {
namespace {

using namespace velk::protocol;

std::vector<uint8_t> replyMessage(int error, const uint8_t *data, std::size_t length) {
    std::vector<uint8_t> m(kReplyHeader + length);
    putU32(m.data(), static_cast<uint32_t>(error));
    putU32(m.data() + 4, static_cast<uint32_t>(length));
    std::copy(data, data + length, m.begin() + kReplyHeader);
    return m;
}

bool peerGone(int fd) {
    pollfd p{fd, POLLRDHUP, 0};
    while (poll(&p, 1, 0) < 0)
        if (errno != EINTR) return true;
    return (p.revents & (POLLRDHUP | POLLHUP | POLLERR)) != 0;
}

}  // namespace

std::vector<uint8_t> answerMessage(EmulatedBoard &board, std::span<const uint8_t> message,
                                   const std::atomic<bool> *cancelled, RequestLog::Ring *source) {
    if (message.size() < kRequestHeader || message.size() > kMaxMessage) return replyMessage(EPROTO, nullptr, 0);
    const uint32_t code = getU32(message.data());
    const uint32_t inLen = getU32(message.data() + 4);
    const uint32_t outLen = getU32(message.data() + 8);
    if (inLen != message.size() - kRequestHeader) return replyMessage(EPROTO, nullptr, 0);
    const Request *request = findRequest(code);
    if (request == nullptr || inLen != request->inSize || outLen != request->outSize)
        return replyMessage(EINVAL, nullptr, 0);
    const Reply r = board.handle(code, message.subspan(kRequestHeader), cancelled, source);
    // A failed request carries no data; a successful one exactly out_len bytes.
    if (r.error != 0) return replyMessage(r.error, nullptr, 0);
    return replyMessage(0, r.data.data(), request->outSize);
}

DeviceServer::DeviceServer(EmulatedBoard &board, std::string path)
    : board_(board),
      server_(
          std::move(path), SOCK_SEQPACKET, [this](UnixServer::Connection &c) { serve(c); }, [this] { board_.wake(); }) {
}

void DeviceServer::serve(UnixServer::Connection &c) {
    const RequestLog::Source source = board_.newLogSource();
    uint8_t message[kMaxMessage + 1];
    for (;;) {
        // MSG_TRUNC reports the true length of an oversized message.
        const ssize_t n = recv(c.fd, message, sizeof message, MSG_TRUNC);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return;
        // A zero-length message also reads as 0 bytes: only a peer that has
        // gone (or a dropped connection) ends the loop, an empty message is
        // answered as the malformed message it is.
        if (n == 0 && peerGone(c.fd)) return;
        const std::size_t length = std::min<std::size_t>(static_cast<std::size_t>(n), kMaxMessage + 1);
        const std::vector<uint8_t> reply = answerMessage(board_, {message, length}, &c.hungUp, source.get());
        if (send(c.fd, reply.data(), reply.size(), MSG_NOSIGNAL) < 0) return;
    }
}

}  // namespace velk::emu
