// The device socket's wire format: malformed and mismatched messages are
// refused with EPROTO or EINVAL, never reach the board, and leave the
// connection serving.
#include <cerrno>

#include <gtest/gtest.h>

#include "device_server.h"
#include "emulator_fixture.h"
#include "velk_protocol.h"
#include "wire_client.h"

namespace {

using namespace velk::emutest;
using velk::testing::EmulatorFixture;
namespace proto = velk::protocol;

// One refused message: what labels it in failure traces, and error is the errno value expected in
// the reply's first field.
struct BadMessage {
    const char *what;
    Bytes message;
    uint32_t error;
};

// Every kind of message the server must refuse, with the answer it owes.
std::vector<BadMessage> badMessages() {
    // Declares 16 input bytes but carries none. It serves as the source for the header cut to 11
    // of its 12 bytes.
    const Bytes header = requestMessage(proto::kTime, 16, 16);
    // EPROTO rows are broken as messages: shorter than the header, too long, or with an in_len
    // that differs from the bytes that follow. The 65-byte row is 12 + 53 with a matching in_len,
    // so its size alone earns EPROTO, ahead of the table check. EINVAL rows are consistent in
    // themselves but name an unknown code or lengths the table does not list for that code.
    return {
        {"empty", {}, EPROTO},
        {"one byte", {0x24}, EPROTO},
        {"header cut short", Bytes(header.begin(), header.begin() + 11), EPROTO},
        {"65 bytes", requestMessage(proto::kTime, 53, 16, Bytes(53, 0)), EPROTO},
        {"200 bytes", requestMessage(proto::kTime, 188, 16, Bytes(188, 0)), EPROTO},
        {"in_len above the bytes sent", requestMessage(proto::kTime, 16, 16, Bytes(15, 0)), EPROTO},
        {"in_len below the bytes sent", requestMessage(proto::kTime, 16, 16, Bytes(17, 0)), EPROTO},
        {"in_len huge", requestMessage(proto::kTime, 0xFFFFFFFF, 16, Bytes(16, 0)), EPROTO},
        {"in_len on a header alone", requestMessage(proto::kSimEvent, 4, 0), EPROTO},
        {"unknown code below the table", requestMessage(proto::kCodeBase - 4, 0, 0), EINVAL},
        {"unknown code past the table", requestMessage(proto::kFlushFifo + 4, 0, 0), EINVAL},
        {"code between two requests", requestMessage(proto::kTime + 1, 16, 16, Bytes(16, 0)), EINVAL},
        {"code zero", requestMessage(0, 0, 0), EINVAL},
        {"in_len not the table's", requestMessage(proto::kTime, 8, 16, Bytes(8, 0)), EINVAL},
        {"out_len not the table's", requestMessage(proto::kTime, 16, 8, Bytes(16, 0)), EINVAL},
        {"out_len huge", requestMessage(proto::kOpen, 8, 0xFFFFFFFF, Bytes(8, 0)), EINVAL},
        {"lengths of another request", requestMessage(proto::kSimEvent, 16, 16, Bytes(16, 0)), EINVAL},
        {"wait without its input", requestMessage(proto::kWaitEvent, 0, 16), EINVAL},
    };
}

TEST(WireFormat, BadMessagesAreRefusedAndTheConnectionKeepsServing) {
    EmulatorFixture emulator(0x9070);
    WireClient client(emulator.endpoint().devicePath());
    ASSERT_TRUE(client.connected());
    for (const BadMessage &bad : badMessages()) {
        SCOPED_TRACE(bad.what);
        // The count is taken anew for each message because the good request at the end of every
        // pass raises it by one.
        const std::size_t before = emulator.board().requestCount();
        // Uses exchange because call would pad the input and fill in the table's lengths, which
        // would repair the very message under test.
        const auto reply = client.exchange(bad.message);
        // Stops here if there is no reply, as the checks below dereference it.
        ASSERT_TRUE(reply.has_value()) << "connection closed";
        EXPECT_EQ(reply->error, bad.error);
        EXPECT_EQ(reply->outLen, 0u);
        EXPECT_EQ(reply->length, proto::kReplyHeader);
        EXPECT_EQ(emulator.board().requestCount(), before) << "a refused message reached the board";

        // The same connection answers a good request correctly at once.
        const RawReply open = client.call(proto::kOpen);
        // This also shows that the refusal was a single reply: a second one would still be queued
        // and be read here in place of the open reply.
        EXPECT_EQ(open.error, 0u);
        ASSERT_EQ(open.data.size(), 8u);
        // The open reply carries the model as a little-endian number at bytes 4 and 5.
        EXPECT_EQ(proto::getU16(open.data.data() + 4), 0x9070);
        EXPECT_EQ(emulator.board().requestCount(), before + 1);
    }
}

// Runs the same list through answerMessage directly, without a socket or server thread, so a
// failure here points at the message checks and not at the transport.
TEST(WireFormat, AnswerMessageRefusesWithoutTouchingTheBoard) {
    velk::emu::VirtualClock clock(velk::testing::kStartTime);
    velk::emu::EmulatedBoard board(clock, 0x9070);
    for (const BadMessage &bad : badMessages()) {
        SCOPED_TRACE(bad.what);
        // The result is the complete reply message, so a refusal is a bare header: the error at
        // byte 0 and a zero out_len at byte 4.
        const auto reply = velk::emu::answerMessage(board, bad.message, nullptr);
        ASSERT_EQ(reply.size(), proto::kReplyHeader);
        EXPECT_EQ(proto::getU32(reply.data()), bad.error);
        EXPECT_EQ(proto::getU32(reply.data() + 4), 0u);
    }
    // One board serves the whole list, so a single count at the end covers all the messages.
    EXPECT_EQ(board.requestCount(), 0u);
}

// Goes through the table in its own order on one board, so a request sees what earlier ones did.
// Nothing here moves the virtual clock, so the waits depend on their zero time-out to return at
// all.
TEST(WireFormat, EveryRequestOfTheTableIsAnsweredWithExactlyOutLenBytes) {
    velk::emu::VirtualClock clock(velk::testing::kStartTime);
    velk::emu::EmulatedBoard board(clock, 0x9070);
    for (const proto::Request &r : proto::kRequests) {
        SCOPED_TRACE(r.name);
        // Waits with a zero time-out answer at once: wait-event with the tag
        // sim-event pushed just before it, the other two with ETIMEDOUT.
        const Bytes message = requestMessage(r.code, r.inSize, r.outSize, Bytes(r.inSize, 0));
        const auto reply = velk::emu::answerMessage(board, message, nullptr);
        ASSERT_GE(reply.size(), proto::kReplyHeader);
        const uint32_t error = proto::getU32(reply.data());
        const bool timesOut = r.code == proto::kWaitHeartbeat || r.code == proto::kWaitMatch;
        EXPECT_EQ(error, timesOut ? uint32_t{ETIMEDOUT} : 0u);
        // A time-out carries no data even though the request asked for outSize bytes, so those two
        // replies are a header alone.
        const std::size_t expected = error == 0 ? r.outSize : 0;
        EXPECT_EQ(proto::getU32(reply.data() + 4), expected);
        EXPECT_EQ(reply.size(), proto::kReplyHeader + expected);
    }
    // The two waits that time out count as well: they were accepted and reached the board, unlike
    // a refused message.
    EXPECT_EQ(board.requestCount(), proto::kRequestCount);
}

TEST(WireFormat, TheBoardLogsTheCodeAndExactInputOfAcceptedRequests) {
    EmulatorFixture emulator;
    WireClient client(emulator.endpoint().devicePath());
    // Eight bytes in wire order: 23 01, 00 00, then A5 four times. The unequal bytes of 0x0123
    // would reveal a swapped byte order in the log.
    const Bytes poke = u16le(0x0123) + u16le(0) + u32le(0xA5A5A5A5);
    EXPECT_EQ(client.call(proto::kPoke, poke).error, 0u);
    EXPECT_EQ(client.call(proto::kSimEvent).error, 0u);
    const auto log = emulator.requests();
    // Connecting adds no entry of its own, so the two calls are the whole log. The check is fatal
    // because the lines below index both entries.
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[0].code, proto::kPoke);
    EXPECT_EQ(log[0].input, poke);
    EXPECT_EQ(log[1].code, proto::kSimEvent);
    // The table gives sim-event no input, so call sends a header alone and the log must show no
    // padding.
    EXPECT_TRUE(log[1].input.empty());
}

}  // namespace
