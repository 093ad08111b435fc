/*
 * Gives tests raw access to a board over two Unix-domain sockets: SOCK_SEQPACKET for binary
 * requests, where one packet is one message, and SOCK_STREAM for text, where lines must be rebuilt
 * from a buffer. Both clients connect in their constructor and bound their waits for input with
 * readable, so a silent server ends in a failure or a false result instead of a hang. On the
 * binary side requestMessage lays out header and input, receive decodes the reply, and call adds
 * the size rules of the request table. The Session helpers run such a call on a second thread and
 * may move the virtual clock only after the board reports the waiter.
 */
#include "wire_client.h"

#include <cerrno>
#include <cstring>
#include <ostream>
#include <sstream>
#include <thread>

#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace velk::emutest {
namespace {

using namespace velk::protocol;

int connectTo(const std::string &path, int type) {
    sockaddr_un a{};
    a.sun_family = AF_UNIX;
    // A path as long as sun_path is refused too, because the copy below includes the terminating
    // null.
    if (path.size() >= sizeof a.sun_path) return -1;
    std::memcpy(a.sun_path, path.c_str(), path.size() + 1);
    const int fd = socket(AF_UNIX, type | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    if (connect(fd, reinterpret_cast<const sockaddr *>(&a), sizeof a) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

// A hang-up also makes poll return a positive count, so true means that recv will not block, not
// that there is data. A signal restarts the wait with the full timeout.
bool readable(int fd) {
    pollfd p{fd, POLLIN, 0};
    const auto ms = static_cast<int>(std::chrono::milliseconds(kPatience).count());
    int r;
    while ((r = poll(&p, 1, ms)) < 0 && errno == EINTR) {}
    return r > 0;
}

}  // namespace

// The lengths are written as given and never compared with input.size(), which lets a test send a
// header that contradicts its body. The fields take offsets 0, 4 and 8.
Bytes requestMessage(uint32_t code, uint32_t inLen, uint32_t outLen, const Bytes &input) {
    Bytes m(kRequestHeader);
    putU32(m.data(), code);
    putU32(m.data() + 4, inLen);
    putU32(m.data() + 8, outLen);
    m.insert(m.end(), input.begin(), input.end());
    return m;
}

Bytes u16le(uint16_t v) {
    Bytes b(2);
    putU16(b.data(), v);
    return b;
}

Bytes u32le(uint32_t v) {
    Bytes b(4);
    putU32(b.data(), v);
    return b;
}

Bytes operator+(Bytes a, const Bytes &b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

WireClient::WireClient(const std::string &path) : fd_(connectTo(path, SOCK_SEQPACKET)) {
    EXPECT_GE(fd_, 0) << "cannot connect to " << path << ": " << std::strerror(errno);
}

WireClient::~WireClient() {
    if (fd_ >= 0) close(fd_);
}

void WireClient::send(const Bytes &message) {
    // MSG_NOSIGNAL turns a write to a closed connection into an EPIPE error; without it SIGPIPE
    // could end the whole test process.
    const ssize_t n = ::send(fd_, message.data(), message.size(), MSG_NOSIGNAL);
    EXPECT_EQ(n, static_cast<ssize_t>(message.size())) << std::strerror(errno);
}

std::optional<RawReply> WireClient::receive() {
    if (!readable(fd_)) {
        ADD_FAILURE() << "no reply within " << kPatience.count() << " s";
        return std::nullopt;
    }
    uint8_t buffer[256];
    // With MSG_TRUNC recv returns the packet's real length even when it does not fit: a 300-byte
    // reply gives n = 300 with 256 bytes stored, so the upper length check can notice it.
    const ssize_t n = recv(fd_, buffer, sizeof buffer, MSG_TRUNC);
    if (n <= 0) return std::nullopt;
    RawReply r;
    r.length = static_cast<std::size_t>(n);
    EXPECT_GE(r.length, kReplyHeader);
    EXPECT_LE(r.length, sizeof buffer);
    // The EXPECT lines only record a failure and carry on, so this return is what keeps the
    // decoding inside the received bytes. The caller then gets the length alone.
    if (r.length < kReplyHeader || r.length > sizeof buffer) return r;
    r.error = getU32(buffer);
    r.outLen = getU32(buffer + 4);
    r.data.assign(buffer + kReplyHeader, buffer + r.length);
    return r;
}

std::optional<RawReply> WireClient::exchange(const Bytes &message) {
    send(message);
    return receive();
}

RawReply WireClient::call(uint32_t code, Bytes input) {
    const Request *request = findRequest(code);
    EXPECT_NE(request, nullptr);
    if (request == nullptr) return {};
    // Besides padding with zeros, resize cuts input that is longer than the table's size, so odd
    // sizes have to go through exchange.
    input.resize(request->inSize, 0);
    const auto reply = exchange(requestMessage(code, request->inSize, request->outSize, input));
    EXPECT_TRUE(reply.has_value()) << "connection closed on " << request->name;
    if (!reply) return {};
    const std::size_t expected = reply->error == 0 ? request->outSize : 0;
    EXPECT_EQ(reply->outLen, expected) << request->name;
    EXPECT_EQ(reply->data.size(), expected) << request->name;
    return *reply;
}

bool WireClient::closedByServer() {
    if (!readable(fd_)) return false;
    uint8_t buffer[256];
    // An unread reply makes recv return a positive count and the result false, so replies must be
    // consumed before asking.
    return recv(fd_, buffer, sizeof buffer, MSG_DONTWAIT) == 0;
}

uint32_t Session::waitAcross(uint32_t code, uint32_t timeoutMs, std::chrono::nanoseconds advance) {
    auto pending = startCall(client, code, timeoutInput(timeoutMs));
    // Advancing before the wait is registered could leave it with its whole timeout still to run.
    // A failed expectation does not return, so the future is still collected below.
    EXPECT_TRUE(emulator.board().awaitWaiters(1)) << "the wait never began";
    emulator.clock().advance(advance);
    return pending.get().error;
}

RawReply Session::waitEventAcross(uint32_t timeoutMs, std::chrono::nanoseconds advance) {
    auto pending = startCall(client, kWaitEvent, timeoutInput(timeoutMs));
    EXPECT_TRUE(emulator.board().awaitWaiters(1)) << "the wait never began";
    emulator.clock().advance(advance);
    return pending.get();
}

ControlClient::ControlClient(const std::string &path) : fd_(connectTo(path, SOCK_STREAM)) {
    EXPECT_GE(fd_, 0) << "cannot connect to " << path << ": " << std::strerror(errno);
}

ControlClient::~ControlClient() {
    if (fd_ >= 0) close(fd_);
}

bool ControlClient::sendText(const std::string &text) {
    std::size_t sent = 0;
    while (sent < text.size()) {
        const ssize_t n = ::send(fd_, text.data() + sent, text.size() - sent, MSG_NOSIGNAL);
        // A stream socket may take only part of the text, so sent moves on by what was accepted;
        // an interrupted call is repeated from the same place.
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        sent += static_cast<std::size_t>(n);
    }
    return true;
}

// Bytes after the newline stay in pending_ for the next call: if "a\nb\n" arrives at once, the
// first call returns "a" and the second "b" without reading the socket. An unfinished last line is
// not returned at end of stream.
std::optional<std::string> ControlClient::readLine() {
    for (;;) {
        const std::size_t newline = pending_.find('\n');
        if (newline != std::string::npos) {
            std::string line = pending_.substr(0, newline);
            pending_.erase(0, newline + 1);
            return line;
        }
        if (!readable(fd_)) {
            ADD_FAILURE() << "no answer within " << kPatience.count() << " s";
            return std::nullopt;
        }
        char chunk[512];
        const ssize_t n = recv(fd_, chunk, sizeof chunk, 0);
        if (n <= 0) return std::nullopt;
        pending_.append(chunk, static_cast<std::size_t>(n));
    }
}

std::string ControlClient::command(const std::string &line) {
    EXPECT_TRUE(sendText(line + "\n")) << std::strerror(errno);
    return readLine().value_or("<connection closed>");
}

// The key must start the word, so "day" does not match "today=3". Words are split at whitespace,
// so a value ends at the first space.
std::string fieldOf(const std::string &line, const std::string &key) {
    std::istringstream words(line);
    std::string word;
    while (words >> word)
        if (word.rfind(key + "=", 0) == 0) return word.substr(key.size() + 1);
    ADD_FAILURE() << "no " << key << " in '" << line << "'";
    return {};
}

std::string statusField(emu::EmulatedBoard &board, const std::string &key) { return fieldOf(board.status(), key); }

bool eventually(const std::function<bool()> &condition) {
    const auto until = std::chrono::steady_clock::now() + kPatience;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > until) return false;
        std::this_thread::yield();
    }
    return true;
}

Bytes timeoutInput(uint32_t ms) { return u32le(ms); }

Bytes heartbeatInput(uint16_t divider, uint8_t clockSelect) {
    Bytes b(6, 0);
    putU16(b.data() + 2, divider);
    b[4] = clockSelect;
    return b;
}

// Minutes come before hours on the wire, the reverse of the parameter order. Day 300 is stored as
// 0x2C, 0x01 at bytes 10 and 11.
Bytes matchInput(uint16_t day, uint8_t hours, uint8_t minutes, uint32_t micros) {
    Bytes b(12, 0);
    putU32(b.data() + 4, micros);
    b[8] = minutes;
    b[9] = hours;
    putU16(b.data() + 10, day);
    return b;
}

Bytes setTimeInput(uint16_t day, uint8_t hours, uint8_t minutes, uint32_t seconds, uint16_t year) {
    Bytes b(16, 0);
    putU32(b.data() + 4, seconds);
    b[8] = minutes;
    b[9] = hours;
    putU16(b.data() + 10, day);
    putU16(b.data() + 12, year);
    return b;
}

ReplyTime replyTime(const RawReply &r) {
    // The year, the last field read, ends at byte 13, so 14 bytes are the least that can be
    // decoded. Shorter data records a failure and yields all zeros.
    if (r.data.size() < 14) {
        ADD_FAILURE() << "reply too short for a time: " << r.data.size() << " bytes";
        return {};
    }
    const uint8_t *b = r.data.data();
    return ReplyTime{getU32(b + 4), b[8], b[9], getU16(b + 10), getU16(b + 12)};
}

std::ostream &operator<<(std::ostream &out, const ReplyTime &t) {
    // The int casts make the uint8_t fields print as numbers; a stream would otherwise write them
    // as characters.
    return out << t.year << " day " << t.day << ' ' << int(t.hours) << ':' << int(t.minutes) << " +" << t.micros
               << " us";
}

}  // namespace velk::emutest
