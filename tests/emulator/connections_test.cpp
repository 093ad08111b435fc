// Several connections to one board: each is served on its own, a wait on
// one never holds up another, and closed connections leave nothing behind.
#include <cerrno>
#include <future>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "emulator_fixture.h"
#include "velk_protocol.h"
#include "wire_client.h"

namespace {

using namespace velk::emutest;
using velk::testing::EmulatorFixture;
namespace proto = velk::protocol;

// Runs several wire clients against one emulated board and checks that their replies, waits and
// lifetimes stay apart while the board's registers, log and event FIFO are shared. Requests and
// answers go through the clients, while the effects are read from the fixture's board and device
// objects. A wait blocks its caller, so it runs on another thread or is sent without reading the
// reply, and awaitWaiters() must confirm it has begun before the test goes on. Time moves when a
// test advances the clock, but a closed connection is noticed a little later in real time, so
// those counts are polled with eventually().
TEST(Connections, TwoClientsAreServedSideBySide) {
    EmulatorFixture emulator(0x9072);
    WireClient first(emulator.endpoint().devicePath());
    WireClient second(emulator.endpoint().devicePath());
    // Interleaved requests: each reply goes to the connection that asked.
    EXPECT_EQ(first.call(proto::kPoke, u16le(1) + u16le(0) + u32le(111)).error, 0u);
    EXPECT_EQ(second.call(proto::kPoke, u16le(2) + u16le(0) + u32le(222)).error, 0u);
    const RawReply a = first.call(proto::kPeek, u16le(2));
    const RawReply b = second.call(proto::kPeek, u16le(1));
    ASSERT_EQ(a.data.size(), 8u);
    ASSERT_EQ(b.data.size(), 8u);
    EXPECT_EQ(proto::getU32(a.data.data() + 4), 222u);
    EXPECT_EQ(proto::getU32(b.data.data() + 4), 111u);
    EXPECT_EQ(emulator.endpoint().device().connectionCount(), 2u);
}

// Each connection keeps its requests apart in the log; the log still reads
// them in the order they came, a closed connection's too.
TEST(Connections, TheLogHoldsEveryConnectionsRequestsInTheOrderTheyCame) {
    EmulatorFixture emulator;
    auto first = std::make_unique<WireClient>(emulator.endpoint().devicePath());
    WireClient second(emulator.endpoint().devicePath());
    std::vector<uint16_t> peeked;
    for (uint16_t reg = 1; reg <= 6; ++reg) {
        // Registers 3 and 6 go through the second client and 1, 2, 4 and 5 through the first, so
        // the log has to merge two streams to read 1 to 6.
        WireClient &client = reg % 3 == 0 ? second : *first;
        ASSERT_EQ(client.call(proto::kPeek, u16le(reg)).error, 0u);
        peeked.push_back(reg);
    }
    first.reset();
    // Request 7 must come after the first connection is really gone, to show that its entries
    // outlive it.
    ASSERT_TRUE(eventually([&] { return emulator.endpoint().device().connectionCount() == 1; }));
    ASSERT_EQ(second.call(proto::kPeek, u16le(7)).error, 0u);
    peeked.push_back(7);

    const auto log = emulator.board().log();
    // Fatal on a mismatch, because the loop below indexes peeked by log position.
    ASSERT_EQ(log.size(), peeked.size());
    for (std::size_t i = 0; i < log.size(); ++i) {
        EXPECT_EQ(log[i].code, proto::kPeek) << i;
        ASSERT_GE(log[i].input.size(), 2u) << i;
        EXPECT_EQ(proto::getU16(log[i].input.data()), peeked[i]) << i;
    }
}

TEST(Connections, AWaitOnOneConnectionDoesNotHoldUpAnother) {
    EmulatorFixture emulator;
    WireClient waiter(emulator.endpoint().devicePath());
    WireClient other(emulator.endpoint().devicePath());
    auto pending = std::async(std::launch::async, [&] { return waiter.call(proto::kWaitEvent, timeoutInput(60000)); });
    // Without this the four calls could be served before the wait began, and the clock could move
    // before its deadline was set.
    ASSERT_TRUE(emulator.board().awaitWaiters(1));
    // The clock stands still, so the wait cannot end while these are served.
    for (uint32_t code : {proto::kTime, proto::kDate, proto::kSyncStatus, proto::kFirmwareVersion}) {
        SCOPED_TRACE(code);
        EXPECT_EQ(other.call(code).error, 0u);
    }
    // Still waiting after the four replies, so they were served during the wait and not after it.
    EXPECT_EQ(statusField(emulator.board(), "waiters"), "1");
    emulator.clock().advance(std::chrono::seconds(60));
    EXPECT_EQ(pending.get().error, uint32_t{ETIMEDOUT});
}

TEST(Connections, AWaitIsAnsweredByASimulatedEventFromAnotherConnection) {
    EmulatorFixture emulator;
    WireClient waiter(emulator.endpoint().devicePath());
    WireClient simulator(emulator.endpoint().devicePath());
    auto pending = std::async(std::launch::async, [&] { return waiter.call(proto::kWaitEvent, timeoutInput(5000)); });
    ASSERT_TRUE(emulator.board().awaitWaiters(1));
    // Well short of the 5 s limit, so the event ends the wait and not the time-out.
    emulator.clock().advance(std::chrono::milliseconds(1500));
    EXPECT_EQ(simulator.call(proto::kSimEvent).error, 0u);
    const RawReply event = pending.get();
    ASSERT_EQ(event.error, 0u);
    // Tagged when the simulate arrived: 12:34:56 + 1.5 s on day 61.
    EXPECT_EQ(replyTime(event), (ReplyTime{57500000, 34, 12, 61, 2024}));
}

TEST(Connections, ManyConnectionsOpenedAndClosedLeaveNoneBehind) {
    EmulatorFixture emulator;
    for (int round = 0; round < 4; ++round) {
        std::vector<std::unique_ptr<WireClient>> clients;
        for (int i = 0; i < 16; ++i) {
            clients.push_back(std::make_unique<WireClient>(emulator.endpoint().devicePath()));
            ASSERT_TRUE(clients.back()->connected());
        }
        // A client can be connected while still queued; a reply proves that it is being served,
        // which makes the count of 16 below exact.
        for (auto &c : clients) EXPECT_EQ(c->call(proto::kOpen).error, 0u);
        EXPECT_EQ(emulator.endpoint().device().connectionCount(), 16u);
        clients.clear();
        EXPECT_TRUE(eventually([&] { return emulator.endpoint().device().connectionCount() == 0; }))
            << emulator.endpoint().device().connectionCount() << " connections left";
    }
    // 4 rounds of 16 clients with one request each; connecting and closing add nothing to the
    // count.
    EXPECT_EQ(emulator.board().requestCount(), 64u);
}

TEST(Connections, AClientThatHangsUpMidWaitIsReleased) {
    EmulatorFixture emulator;
    auto waiter = std::make_unique<WireClient>(emulator.endpoint().devicePath());
    // Sent without reading the reply, since call() would block here and the client could not be
    // destroyed mid-wait.
    waiter->send(requestMessage(proto::kWaitEvent, 16, 16, timeoutInput(60000) + Bytes(12, 0)));
    ASSERT_TRUE(emulator.board().awaitWaiters(1));
    waiter.reset();
    // The wait ends without the clock moving, and the connection is gone.
    EXPECT_TRUE(eventually([&] { return emulator.endpoint().device().connectionCount() == 0; }));
    EXPECT_EQ(statusField(emulator.board(), "waiters"), "0");
}

}  // namespace
