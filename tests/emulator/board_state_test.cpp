// What the board reports about itself (position, versions, registers) and
// what a firmware reset clears.
#include <cerrno>

#include <gtest/gtest.h>

#include "velk_protocol.h"
#include "wire_client.h"

namespace {

using namespace velk::emutest;
namespace proto = velk::protocol;
using std::chrono::seconds;

// Reports a refused request as a failure but still hands back whatever data came, so the caller's
// comparison runs as well and shows both problems.
Bytes replyOf(WireClient &client, uint32_t code, Bytes input = {}) {
    const RawReply r = client.call(code, std::move(input));
    EXPECT_EQ(r.error, 0u);
    return r.data;
}

// Latitude and longitude replies: u16 degrees (180 and above: south or
// west), then minutes times 10,000 at bytes 4..7.
Bytes position(uint16_t degrees, uint32_t minutesTimes10000) {
    // The zero word fills bytes 2..3, which makes the reply 8 bytes long. For -33.8568 the degrees
    // are 180 + 33 = 213, and 0.8568 * 60 = 51.408 minutes is sent as 514080.
    return u16le(degrees) + u16le(0) + u32le(minutesTimes10000);
}

// The model passed to the session comes back in the open reply, at bytes 4..5. Altitude is in
// tenths, so 1250 stands for 125.0, and the six characters of the driver version are followed by
// one zero to fill its 7 bytes.
TEST(BoardState, DefaultsDescribeABoardThatIsTracking) {
    Session s(0x9070);
    const Bytes open = replyOf(s.client, proto::kOpen);
    EXPECT_EQ(open, (u32le(0) + u16le(0x9070) + u16le(0)));
    EXPECT_EQ(replyOf(s.client, proto::kLatitude), position(38, 533790));
    EXPECT_EQ(replyOf(s.client, proto::kLongitude), position(180 + 77, 22350));
    EXPECT_EQ(replyOf(s.client, proto::kAltitude), u32le(1250));
    EXPECT_EQ(replyOf(s.client, proto::kSatInfo), (Bytes{8, 0}));
    EXPECT_EQ(replyOf(s.client, proto::kDriverVersion), (Bytes{'2', '.', '1', '0', '.', '3', 0}));
    EXPECT_EQ(replyOf(s.client, proto::kFirmwareVersion), (Bytes{0x02, 0x10, 0x05, 0x01}));
    EXPECT_EQ(replyOf(s.client, proto::kFpgaVersion), (Bytes{0, 0, 3, 12}));
}

// The values sit at the edges of the reply formats: -180 becomes 180 + 180 = 360, an altitude of
// 429496729.5 is 4294967295 tenths, the largest u32, and a driver version of seven characters
// fills its field and leaves no room for a terminating zero. Firmware bytes are read as hex, the
// fpga numbers as decimal.
TEST(BoardState, ControlCommandsChangeWhatTheBoardReports) {
    struct Case {
        const char *command;
        uint32_t code;
        Bytes reply;
    } cases[] = {
        {"latitude -33.8568", proto::kLatitude, position(180 + 33, 514080)},
        {"latitude 90", proto::kLatitude, position(90, 0)},
        {"latitude 0.5", proto::kLatitude, position(0, 300000)},
        {"longitude 151.2153", proto::kLongitude, position(151, 129180)},
        {"longitude -180", proto::kLongitude, position(360, 0)},
        {"altitude 58.5", proto::kAltitude, u32le(585)},
        {"altitude 429496729.5", proto::kAltitude, u32le(0xFFFFFFFF)},
        {"satellites 11", proto::kSatInfo, Bytes{11, 0}},
        {"satellites 0 255", proto::kSatInfo, Bytes{0, 255}},
        {"driver 3.0", proto::kDriverVersion, Bytes{'3', '.', '0', 0, 0, 0, 0}},
        {"driver 1234567", proto::kDriverVersion, Bytes{'1', '2', '3', '4', '5', '6', '7'}},
        {"firmware 01 02 0A FF", proto::kFirmwareVersion, Bytes{0x01, 0x02, 0x0A, 0xFF}},
        {"fpga 4 200", proto::kFpgaVersion, Bytes{0, 0, 4, 200}},
        {"register 0x10 0xDEADBEEF", proto::kPeek, u16le(0x10) + u16le(0) + u32le(0xDEADBEEF)},
        {"register 65535 4294967295", proto::kPeek, u16le(0xFFFF) + u16le(0) + u32le(0xFFFFFFFF)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.command);
        // A fresh board for each case, so that no value left by an earlier command can make a
        // later one pass.
        Session s;
        ASSERT_EQ(s.emulator.endpoint().command(c.command), "ok");
        // Peek asks for the register the case names.
        const Bytes input = c.code == proto::kPeek ? Bytes(c.reply.begin(), c.reply.begin() + 2) : Bytes{};
        // A peek reply starts with the register number, so its first two bytes serve as the
        // request. The bytes the request leaves out come back as 0.
        EXPECT_EQ(replyOf(s.client, c.code, input), c.reply);
    }
}

TEST(BoardState, PokeAndPeekShareTheRegisterFile) {
    Session s;
    // Registers belong to the board and not to a connection, so this second client must see what
    // the first one pokes, and the other way round.
    WireClient other(s.emulator.endpoint().devicePath());
    // An untouched register reads 0; the reply echoes the request's first bytes.
    EXPECT_EQ(replyOf(s.client, proto::kPeek, u16le(0x0200) + u16le(0xBEEF)), u16le(0x0200) + u16le(0xBEEF) + u32le(0));
    // A poke carries the register number, two unused bytes and the 32-bit value, the same layout a
    // peek replies with.
    ASSERT_EQ(s.client.call(proto::kPoke, u16le(0x0200) + u16le(0) + u32le(0x12345678)).error, 0u);
    ASSERT_EQ(s.client.call(proto::kPoke, u16le(0x0201) + u16le(0) + u32le(1)).error, 0u);
    EXPECT_EQ(replyOf(other, proto::kPeek, u16le(0x0200)), u16le(0x0200) + u16le(0) + u32le(0x12345678));
    ASSERT_EQ(other.call(proto::kPoke, u16le(0x0200) + u16le(0) + u32le(0)).error, 0u);
    EXPECT_EQ(replyOf(s.client, proto::kPeek, u16le(0x0200)), u16le(0x0200) + u16le(0) + u32le(0));
    EXPECT_EQ(replyOf(s.client, proto::kPeek, u16le(0x0201)), u16le(0x0201) + u16le(0) + u32le(1));
    // Register 0x0200 was set back to 0 and is still counted: the field counts registers written,
    // not those that differ from 0.
    EXPECT_EQ(statusField(s.emulator.board(), "registers"), "2");
}

TEST(BoardState, PropagationDelayAndOscillatorAreKept) {
    Session s;
    // The delay is signed but travels as a u32: -1500 is sent as 0xFFFFFA24 and has to read back
    // as negative.
    ASSERT_EQ(s.client.call(proto::kPropDelay, u32le(static_cast<uint32_t>(-1500))).error, 0u);
    ASSERT_EQ(s.client.call(proto::kOscillator, Bytes{3}).error, 0u);
    EXPECT_EQ(statusField(s.emulator.board(), "prop-delay"), "-1500");
    EXPECT_EQ(statusField(s.emulator.board(), "oscillator"), "3");
}

TEST(BoardState, FirmwareResetClearsHeartbeatMatchAndFifo) {
    Session s;
    // Each thing the reset should clear is set up first, otherwise the checks after it would pass
    // on a board that never had them.
    ASSERT_EQ(s.client.call(proto::kHeartbeat, heartbeatInput(3000, 0)).error, 0u);
    ASSERT_EQ(s.client.call(proto::kMatchTime, matchInput(61, 12, 34, 58000000)).error, 0u);
    ASSERT_EQ(s.client.call(proto::kSimEvent).error, 0u);
    ASSERT_EQ(s.client.call(proto::kPoke, u16le(7) + u16le(0) + u32le(9)).error, 0u);

    ASSERT_EQ(s.client.call(proto::kFirmwareReset).error, 0u);
    EXPECT_EQ(statusField(s.emulator.board(), "divider"), "0");
    EXPECT_EQ(statusField(s.emulator.board(), "match"), "none");
    EXPECT_EQ(statusField(s.emulator.board(), "fifo"), "0");
    EXPECT_EQ(statusField(s.emulator.board(), "resets"), "1");
    EXPECT_EQ(s.waitAcross(proto::kWaitHeartbeat, 3000, seconds(3)), uint32_t{ETIMEDOUT});
    EXPECT_EQ(s.waitAcross(proto::kWaitMatch, 3000, seconds(3)), uint32_t{ETIMEDOUT});
    // A time-out of 0 answers at once and leaves the clock alone, which the time check below
    // relies on.
    EXPECT_EQ(s.client.call(proto::kWaitEvent, timeoutInput(0)).error, uint32_t{ETIMEDOUT});
    // The board itself carries on: its time and registers are untouched.
    EXPECT_EQ(replyOf(s.client, proto::kPeek, u16le(7)), u16le(7) + u16le(0) + u32le(9));
    // Each of the two waits above moved the clock 3 s, so 12:34:56 has become 12:35:02.
    EXPECT_EQ(replyTime(s.client.call(proto::kTime)), (ReplyTime{2000000, 35, 12, 61, 2024}));
}

TEST(BoardState, FirmwareResetEndsAWaitInProgressOnlyByItsTimeOut) {
    Session s;
    WireClient other(s.emulator.endpoint().devicePath());
    ASSERT_EQ(s.client.call(proto::kHeartbeat, heartbeatInput(3000, 0)).error, 0u);  // 1 ms
    auto pending = startCall(s.client, proto::kWaitHeartbeat, timeoutInput(1000));
    // The wait has to be under way before the reset and the clock step. Were the clock moved
    // first, the time-out would count from the later time and never be reached.
    ASSERT_TRUE(s.emulator.board().awaitWaiters(1));
    // Sent on the second connection because the first is still taken up by its wait.
    ASSERT_EQ(other.call(proto::kFirmwareReset).error, 0u);
    s.emulator.clock().advance(seconds(1));
    EXPECT_EQ(pending.get().error, uint32_t{ETIMEDOUT});
}

}  // namespace
