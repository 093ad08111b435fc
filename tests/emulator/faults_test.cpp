// Scripted faults: failed requests, delayed replies, and dropped
// connections; after each the board serves normally again.
#include <cerrno>

#include <gtest/gtest.h>

#include "velk_protocol.h"
#include "wire_client.h"

namespace {

using namespace velk::emutest;
using velk::emu::Fault;
namespace proto = velk::protocol;
using std::chrono::milliseconds;

struct FaultCase {
    Fault fault;
    uint32_t error;
};

const FaultCase kFaults[] = {{Fault::Busy, EBUSY}, {Fault::NotReady, ETIMEDOUT}, {Fault::Error, EIO}};

TEST(Faults, FailNextOfOneCodeFailsOnlyThatRequest) {
    for (const FaultCase &f : kFaults) {
        SCOPED_TRACE(f.error);
        Session s;
        s.emulator.board().failNext(2, f.fault, proto::kTime);
        // call() also checks that a failed reply carries no data.
        EXPECT_EQ(s.client.call(proto::kTime).error, f.error);
        EXPECT_EQ(s.client.call(proto::kDate).error, 0u);
        EXPECT_EQ(s.client.call(proto::kTime).error, f.error);
        const RawReply after = s.client.call(proto::kTime);
        EXPECT_EQ(after.error, 0u);
        EXPECT_EQ(replyTime(after), (ReplyTime{56000000, 34, 12, 61, 2024}));
        EXPECT_EQ(statusField(s.emulator.board(), "faults"), "0");
        // Failed requests still reached the board and are in its log.
        EXPECT_EQ(s.emulator.board().requestCount(), 4u);
    }
}

TEST(Faults, FailNextOfAllCodesFailsWhateverComesNext) {
    for (const FaultCase &f : kFaults) {
        SCOPED_TRACE(f.error);
        Session s;
        ASSERT_EQ(s.client.call(proto::kSimEvent).error, 0u);
        s.emulator.board().failNext(3, f.fault);
        EXPECT_EQ(s.client.call(proto::kOpen).error, f.error);
        // A failed wait answers at once and leaves the FIFO alone.
        EXPECT_EQ(s.client.call(proto::kWaitEvent, timeoutInput(60000)).error, f.error);
        EXPECT_EQ(s.client.call(proto::kPoke, u16le(1) + u16le(0) + u32le(5)).error, f.error);
        EXPECT_EQ(statusField(s.emulator.board(), "registers"), "0") << "a failed poke wrote";
        EXPECT_EQ(s.client.call(proto::kWaitEvent, timeoutInput(0)).error, 0u);
        EXPECT_EQ(s.client.call(proto::kOpen).error, 0u);
    }
}

TEST(Faults, RulesForDifferentCodesAreKeptApart) {
    Session s;
    s.emulator.board().failNext(1, Fault::Busy, proto::kDate);
    s.emulator.board().failNext(1, Fault::Error, proto::kTime);
    EXPECT_EQ(s.client.call(proto::kTime).error, uint32_t{EIO});
    EXPECT_EQ(s.client.call(proto::kTime).error, 0u);
    EXPECT_EQ(s.client.call(proto::kDate).error, uint32_t{EBUSY});
    EXPECT_EQ(s.client.call(proto::kDate).error, 0u);
}

TEST(Faults, RepliesWaitOutTheDelayOnTheBoardsClock) {
    Session s;
    s.emulator.board().setReplyDelay(milliseconds(500));
    auto pending = startCall(s.client, proto::kTime);
    // The request is logged before the delay starts, under the board's lock.
    ASSERT_TRUE(eventually([&] { return s.emulator.board().requestCount() == 1; }));
    s.emulator.clock().advance(milliseconds(499));
    s.emulator.clock().advance(milliseconds(1));
    const RawReply r = pending.get();
    ASSERT_EQ(r.error, 0u);
    // Answered when the delay ended: the time is 500 ms on.
    EXPECT_EQ(replyTime(r), (ReplyTime{56500000, 34, 12, 61, 2024}));

    // A fault is delayed like any reply; clear-faults ends both.
    s.emulator.board().failNext(1, Fault::Busy);
    auto failing = startCall(s.client, proto::kDate);
    ASSERT_TRUE(eventually([&] { return s.emulator.board().requestCount() == 2; }));
    s.emulator.clock().advance(milliseconds(500));
    EXPECT_EQ(failing.get().error, uint32_t{EBUSY});
    ASSERT_EQ(s.emulator.endpoint().command("clear-faults"), "ok");
    EXPECT_EQ(s.client.call(proto::kDate).error, 0u);  // no delay: would block forever otherwise
}

TEST(Faults, DropEndsEveryConnectionAndReleasesAWait) {
    Session s;
    WireClient idle(s.emulator.endpoint().devicePath());
    ASSERT_EQ(idle.call(proto::kOpen).error, 0u);
    s.client.send(requestMessage(proto::kWaitEvent, 16, 16, timeoutInput(60000) + Bytes(12, 0)));
    ASSERT_TRUE(s.emulator.board().awaitWaiters(1));

    const auto before = std::chrono::steady_clock::now();
    EXPECT_EQ(s.emulator.endpoint().command("drop"), "ok");
    // The clock never moved: only the drop can end the wait.
    EXPECT_TRUE(s.client.closedByServer());
    EXPECT_TRUE(idle.closedByServer());
    EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::seconds(2));
    EXPECT_TRUE(eventually([&] { return s.emulator.endpoint().device().connectionCount() == 0; }));
    EXPECT_EQ(statusField(s.emulator.board(), "waiters"), "0");

    // The board serves new connections as before.
    WireClient again(s.emulator.endpoint().devicePath());
    EXPECT_EQ(again.call(proto::kOpen).error, 0u);
}

TEST(Faults, DropReleasesADelayedReply) {
    Session s;
    s.emulator.board().setReplyDelay(milliseconds(60000));
    s.client.send(requestMessage(proto::kTime, 16, 16, Bytes(16, 0)));
    ASSERT_TRUE(eventually([&] { return s.emulator.board().requestCount() == 1; }));
    EXPECT_EQ(s.emulator.endpoint().command("drop"), "ok");
    EXPECT_TRUE(s.client.closedByServer());
    EXPECT_TRUE(eventually([&] { return s.emulator.endpoint().device().connectionCount() == 0; }));
}

}  // namespace
