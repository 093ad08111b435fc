// Raw clients for the emulator's two sockets: the device socket spoken in
// the wire format byte by byte (so tests can send what the library never
// would), and the line-based control socket.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <future>
#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

#include "emulated_board.h"
#include "emulator_fixture.h"
#include "velk_protocol.h"

namespace velk::emutest {

using Bytes = std::vector<uint8_t>;

// How long a test waits for something that should happen at once before it
// gives up and fails (never reached when the code is right).
inline constexpr std::chrono::seconds kPatience{10};

// A reply message as it arrived.
struct RawReply {
    std::size_t length = 0;  // bytes of the whole message
    uint32_t error = 0;
    uint32_t outLen = 0;
    Bytes data;  // the bytes after the header
};

// A request message with the given header fields and input bytes.
Bytes requestMessage(uint32_t code, uint32_t inLen, uint32_t outLen, const Bytes &input = {});

// Little-endian byte strings, for building inputs.
Bytes u16le(uint16_t v);
Bytes u32le(uint32_t v);
Bytes operator+(Bytes a, const Bytes &b);

// One connection to a device socket: one open device.
class WireClient {
public:
    explicit WireClient(const std::string &path);
    ~WireClient();
    WireClient(const WireClient &) = delete;
    WireClient &operator=(const WireClient &) = delete;

    int fd() const { return fd_; }
    bool connected() const { return fd_ >= 0; }

    void send(const Bytes &message);
    // The next reply; nullopt when the server closed the connection (or
    // nothing came within kPatience, which is also a test failure).
    std::optional<RawReply> receive();
    std::optional<RawReply> exchange(const Bytes &message);

    // A well-formed request: `input` is zero-padded to the table's input
    // size. Fails the test when the reply is missing or its length is not
    // what the request asked for (out_len bytes on success, none on error).
    RawReply call(uint32_t code, Bytes input = {});

    // True when the server ends the connection within kPatience.
    bool closedByServer();

private:
    int fd_ = -1;
};

// Starts a request on its own thread, for waits the test releases by moving
// the virtual clock.
inline std::future<RawReply> startCall(WireClient &client, uint32_t code, Bytes input = {}) {
    return std::async(std::launch::async, [&client, code, input] { return client.call(code, input); });
}

// An in-process board on the virtual clock with one raw connection to it.
struct Session {
    explicit Session(uint16_t model = 0x9070) : emulator(model), client(emulator.endpoint().devicePath()) {}

    // Sends the wait `code` with `timeoutMs`, moves the clock by `advance`
    // once the wait is in progress, and returns the reply's error.
    uint32_t waitAcross(uint32_t code, uint32_t timeoutMs, std::chrono::nanoseconds advance);
    // The same for wait-event, returning the whole reply.
    RawReply waitEventAcross(uint32_t timeoutMs, std::chrono::nanoseconds advance);

    velk::testing::EmulatorFixture emulator;
    WireClient client;
};

// One connection to a board's control socket.
class ControlClient {
public:
    explicit ControlClient(const std::string &path);
    ~ControlClient();
    ControlClient(const ControlClient &) = delete;
    ControlClient &operator=(const ControlClient &) = delete;

    bool connected() const { return fd_ >= 0; }
    // False when the server stopped taking the text.
    bool sendText(const std::string &text);
    // The next answer line without its newline; nullopt on end of stream.
    std::optional<std::string> readLine();
    std::string command(const std::string &line);

private:
    int fd_ = -1;
    std::string pending_;
};

// One value of a line of KEY=VALUE words, such as the answer to truth.
std::string fieldOf(const std::string &line, const std::string &key);
// One value of the board's status line ("fifo", "divider", ...).
std::string statusField(emu::EmulatedBoard &board, const std::string &key);

// Waits (briefly yielding, up to kPatience of real time) until `condition`
// holds: for things other threads finish, such as a connection ending.
bool eventually(const std::function<bool()> &condition);

// Request inputs used throughout the tests.
Bytes timeoutInput(uint32_t ms);
Bytes heartbeatInput(uint16_t divider, uint8_t clockSelect);
// A match at `day` hh:mm and `micros` within the minute.
Bytes matchInput(uint16_t day, uint8_t hours, uint8_t minutes, uint32_t micros);
// Set-time input: whole seconds at bytes 4..7, the year at 12..13.
Bytes setTimeInput(uint16_t day, uint8_t hours, uint8_t minutes, uint32_t seconds, uint16_t year = 0);

// The time-of-year fields of a time or wait-event reply.
struct ReplyTime {
    uint32_t micros;
    uint8_t minutes, hours;
    uint16_t day, year;
    bool operator==(const ReplyTime &) const = default;
};
std::ostream &operator<<(std::ostream &out, const ReplyTime &t);
ReplyTime replyTime(const RawReply &r);

}  // namespace velk::emutest
