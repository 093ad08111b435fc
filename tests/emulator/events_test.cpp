// The time-tag FIFO: what goes in (simulated, external and generated
// events, a reference's pulse per second), the order it comes out, its depth,
// and flushing it.
#include <cerrno>

#include <gtest/gtest.h>

#include "velk_protocol.h"
#include "wire_client.h"

namespace {

using namespace velk::emutest;
namespace proto = velk::protocol;
using std::chrono::hours;
using std::chrono::microseconds;
using std::chrono::milliseconds;
using std::chrono::seconds;

// Given the type of a reply's error field, so the comparisons do not mix signed and unsigned.
constexpr uint32_t kTimedOut = ETIMEDOUT;
constexpr std::size_t kDepth = velk::emu::EventFifo::kDepth;

// The clock starts at day 61 (2024), 12:34:56.000000.
ReplyTime startPlus(milliseconds ms) {
    // The first field holds microseconds within the minute, seconds included. Nothing carries into
    // the minutes, so ms has to stay below 4000: 56 s + 4 s would already be the next minute.
    return ReplyTime{static_cast<uint32_t>(56000000 + ms.count() * 1000), 34, 12, 61, 2024};
}

// The number is in bytes 14..15 of a 16-byte reply. Any other size gives 0, which cannot pass for
// a tag here because the first one is numbered 1.
uint16_t sequenceOf(const RawReply &r) { return r.data.size() == 16 ? proto::getU16(r.data.data() + 14) : 0; }

TEST(Events, TagsComeOutOldestFirstWithTheirBoardTimes) {
    Session s;
    EXPECT_EQ(s.client.call(proto::kSimEvent).error, 0u);
    s.emulator.clock().advance(milliseconds(250));
    // Made by a control command between two requests from the client: both kinds share one FIFO
    // and one run of sequence numbers.
    EXPECT_EQ(s.emulator.endpoint().command("event"), "ok");
    s.emulator.clock().advance(milliseconds(250));
    EXPECT_EQ(s.client.call(proto::kSimEvent).error, 0u);
    EXPECT_EQ(statusField(s.emulator.board(), "fifo"), "3");

    const milliseconds expected[] = {milliseconds(0), milliseconds(250), milliseconds(500)};
    for (uint16_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        // A time-out of 0 takes a tag that is already there and never blocks. Each read removes
        // its tag, so the fourth one below finds nothing.
        const RawReply tag = s.client.call(proto::kWaitEvent, timeoutInput(0));
        ASSERT_EQ(tag.error, 0u);
        EXPECT_EQ(replyTime(tag), startPlus(expected[i]));
        EXPECT_EQ(sequenceOf(tag), i + 1);
    }
    EXPECT_EQ(s.client.call(proto::kWaitEvent, timeoutInput(0)).error, kTimedOut);
}

TEST(Events, SimulateTagsTheBoardsTimeNotTheHostClock) {
    Session s(0x7100);
    ASSERT_EQ(s.client.call(proto::kSetTime, setTimeInput(300, 23, 59, 59, 2031)).error, 0u);
    // Added to the 59 s just set, this gives 59.123456 s, still in the same minute, day and year.
    s.emulator.clock().advance(microseconds(123456));
    ASSERT_EQ(s.client.call(proto::kSimEvent).error, 0u);
    const RawReply tag = s.client.call(proto::kWaitEvent, timeoutInput(0));
    ASSERT_EQ(tag.error, 0u);
    EXPECT_EQ(replyTime(tag), (ReplyTime{59123456, 59, 23, 300, 2031}));
}

TEST(Events, AFullFifoDropsTheNewestAndCountsThem) {
    Session s;
    for (std::size_t i = 0; i < kDepth; ++i) s.emulator.board().pushExternalEvent();
    // Events after this step would carry a time one second later, so a newer tag that pushed out
    // an older one is recognised by its time.
    s.emulator.clock().advance(seconds(1));
    for (int i = 0; i < 88; ++i) s.emulator.board().pushExternalEvent();
    EXPECT_EQ(s.client.call(proto::kSimEvent).error, 0u);  // dropped too, yet succeeds
    EXPECT_EQ(statusField(s.emulator.board(), "fifo"), std::to_string(kDepth));
    // The 88 external events and the simulated one.
    EXPECT_EQ(statusField(s.emulator.board(), "overflows"), "89");

    // Every tag kept is one of the first 512, in order.
    for (std::size_t i = 0; i < kDepth; ++i) {
        const RawReply tag = s.client.call(proto::kWaitEvent, timeoutInput(0));
        ASSERT_EQ(tag.error, 0u) << i;
        ASSERT_EQ(replyTime(tag), startPlus(milliseconds(0))) << i;
        // Sequence numbers without a gap show that no tag was lost from the middle.
        ASSERT_EQ(sequenceOf(tag), i + 1);
    }
    EXPECT_EQ(s.client.call(proto::kWaitEvent, timeoutInput(0)).error, kTimedOut);
    // Room again: the next event is kept.
    EXPECT_EQ(s.client.call(proto::kSimEvent).error, 0u);
    EXPECT_EQ(statusField(s.emulator.board(), "fifo"), "1");
    // Making room does not reset the count of lost events.
    EXPECT_EQ(statusField(s.emulator.board(), "overflows"), "89");
}

TEST(Events, FlushEmptiesTheFifo) {
    Session s;
    for (int i = 0; i < 3; ++i) ASSERT_EQ(s.client.call(proto::kSimEvent).error, 0u);
    EXPECT_EQ(s.client.call(proto::kFlushFifo).error, 0u);
    EXPECT_EQ(statusField(s.emulator.board(), "fifo"), "0");
    EXPECT_EQ(s.client.call(proto::kWaitEvent, timeoutInput(0)).error, kTimedOut);
    // Flushing an empty FIFO is fine too.
    EXPECT_EQ(s.client.call(proto::kFlushFifo).error, 0u);
}

TEST(Events, AWaitTimesOutWhenNoEventComes) {
    Session s;
    // The clock moves exactly as far as the time-out, so the wait must end on its deadline and not
    // only after it.
    EXPECT_EQ(s.waitEventAcross(999, milliseconds(999)).error, kTimedOut);
}

TEST(Events, TheGeneratorTagsEventsAtItsRate) {
    Session s;
    ASSERT_EQ(s.emulator.endpoint().command("event-rate 10"), "ok");
    for (int i = 1; i <= 3; ++i) {
        SCOPED_TRACE(i);
        // At 10 events a second one is due every 100 ms, so each step of the clock lands exactly
        // on the next event, far ahead of the time-out of 1000 ms.
        const RawReply tag = s.waitEventAcross(1000, milliseconds(100));
        ASSERT_EQ(tag.error, 0u);
        EXPECT_EQ(replyTime(tag), startPlus(milliseconds(100 * i)));
    }
    // Stopped: nothing more comes.
    ASSERT_EQ(s.emulator.endpoint().command("event-rate 0"), "ok");
    // Left running, the generator would have made ten events in this second.
    EXPECT_EQ(s.waitEventAcross(1000, seconds(1)).error, kTimedOut);
    EXPECT_EQ(statusField(s.emulator.board(), "fifo"), "0");
}

TEST(Events, AGeneratedEventAfterTheTimeOutDoesNotEndTheWait) {
    Session s;
    ASSERT_EQ(s.emulator.endpoint().command("event-rate 0.5"), "ok");  // one every 2 s
    // The clock jumps over both the deadline at 1 s and the first event at 2 s in a single step.
    // The outcome has to follow from their times, not from which is noticed first. The events at 2
    // s and 4 s stay in the FIFO.
    EXPECT_EQ(s.waitEventAcross(1000, seconds(5)).error, kTimedOut);
    // The events of those 5 s are still made, for the next reader.
    EXPECT_EQ(statusField(s.emulator.board(), "fifo"), "2");
}

TEST(Events, ALongGapFillsTheFifoAndCountsTheRestWithoutMakingThem) {
    Session s;
    ASSERT_EQ(s.emulator.endpoint().command("event-rate 1000"), "ok");
    s.emulator.clock().advance(hours(1));
    EXPECT_EQ(statusField(s.emulator.board(), "fifo"), std::to_string(kDepth));
    // An hour at 1000 a second is 3,600,000 events: the first 512 are kept and 3,599,488 counted
    // as lost.
    EXPECT_EQ(statusField(s.emulator.board(), "overflows"), std::to_string(3600 * 1000 - kDepth));
    // Taking this tag frees one slot, which the first event at the new rate fills; that is the 1
    // subtracted from the missed events further down.
    const RawReply first = s.client.call(proto::kWaitEvent, timeoutInput(0));
    ASSERT_EQ(first.error, 0u);
    EXPECT_EQ(replyTime(first), startPlus(milliseconds(1)));

    // A million a second for ten years: counted, not made one by one (this
    // would take hours if each missed event were visited).
    ASSERT_EQ(s.emulator.endpoint().command("event-rate 1000000"), "ok");
    s.emulator.clock().advance(hours(24 * 3652));
    // The product is about 3.2e14, far beyond 32 bits, so the first factor is made 64-bit to have
    // the whole multiplication done that way.
    const uint64_t missed = uint64_t{3652} * 24 * 3600 * 1000000 - 1;  // one fitted in the freed slot
    EXPECT_EQ(statusField(s.emulator.board(), "fifo"), std::to_string(kDepth));
    EXPECT_EQ(statusField(s.emulator.board(), "overflows"), std::to_string(3600 * 1000 - kDepth + missed));
}

// The board time of a tag, as microseconds since the start's minute began.
int64_t tagMicros(const RawReply &tag) {
    const ReplyTime t = replyTime(tag);
    return ((int64_t{t.day} - 61) * 1440 + (t.hours - 12) * 60 + (t.minutes - 34)) * 60000000 + t.micros;
}

TEST(Events, APulsePerSecondIsTaggedAtEveryWholeSecondOfTheBoardsTime) {
    Session s;
    // Half-way between whole seconds, so that the first pulse is 12:34:57's
    // whatever the jitter of 12:34:56's.
    s.emulator.clock().advance(milliseconds(500));
    ASSERT_EQ(s.emulator.endpoint().command("pps on"), "ok");
    s.emulator.clock().advance(milliseconds(3000));
    ASSERT_EQ(s.emulator.endpoint().command("pps off"), "ok");
    s.emulator.clock().advance(seconds(5));
    EXPECT_EQ(statusField(s.emulator.board(), "fifo"), "3") << "none after pps off";
    for (int i = 1; i <= 3; ++i) {
        const RawReply tag = s.client.call(proto::kWaitEvent, timeoutInput(0));
        ASSERT_EQ(tag.error, 0u);
        // Tens of nanoseconds off the second, in tags of whole microseconds.
        EXPECT_NEAR(tagMicros(tag), (56 + i) * 1000000, 1) << i;
    }
}

// Seed 42's TCXO an hour and half a second into its holdover, pulses on:
// the next pulse is that of 13:34:57, 3657 s after the start's minute.
void startPulsesInAHoldover(Session &s) {
    ASSERT_EQ(s.emulator.endpoint().command("oscillator tcxo 42"), "ok");
    ASSERT_EQ(s.emulator.endpoint().command("reference off"), "ok");
    s.emulator.clock().advance(hours(1) + milliseconds(500));
    ASSERT_EQ(s.emulator.endpoint().command("pps on"), "ok");
}

TEST(Events, PulsesInAHoldoverShowTheBoardsDrift) {
    Session s;
    ASSERT_NO_FATAL_FAILURE(startPulsesInAHoldover(s));
    const RawReply tag = s.waitEventAcross(2000, milliseconds(1000));
    ASSERT_EQ(tag.error, 0u) << "a waiting reader is woken by the pulse";
    const int64_t drift = std::stoll(fieldOf(s.emulator.endpoint().command("truth"), "error_ns"));
    ASSERT_LT(drift, -100000) << "seed 42 runs slow";
    // As the drifted board tagged it.
    EXPECT_NEAR(static_cast<double>(tagMicros(tag)), 3657e6 + static_cast<double>(drift) / 1000, 1.5);
}

TEST(Events, PulsesKeepTheTimeTheBoardShowedWhenTheyCame) {
    Session s;
    ASSERT_NO_FATAL_FAILURE(startPulsesInAHoldover(s));
    s.emulator.clock().advance(milliseconds(1000));
    const int64_t drift = std::stoll(fieldOf(s.emulator.endpoint().command("truth"), "error_ns"));
    // Read only once the board is back on its reference, and after a pulse
    // that came then.
    ASSERT_EQ(s.emulator.endpoint().command("reference on"), "ok");
    s.emulator.clock().advance(milliseconds(1000));
    const RawReply inHoldover = s.client.call(proto::kWaitEvent, timeoutInput(0));
    const RawReply onReference = s.client.call(proto::kWaitEvent, timeoutInput(0));
    EXPECT_NEAR(static_cast<double>(tagMicros(inHoldover)), 3657e6 + static_cast<double>(drift) / 1000, 1.5);
    EXPECT_NEAR(static_cast<double>(tagMicros(onReference)), 3658e6, 1);
}

TEST(Events, PulsesAndGeneratedEventsComeOutInTheOrderTheyCame) {
    Session s;
    s.emulator.clock().advance(milliseconds(500));
    ASSERT_EQ(s.emulator.endpoint().command("event-rate 3"), "ok");
    ASSERT_EQ(s.emulator.endpoint().command("pps on"), "ok");
    s.emulator.clock().advance(milliseconds(3100));
    EXPECT_EQ(statusField(s.emulator.board(), "fifo"), "12");
    int64_t previous = 0;
    uint16_t sequence = 0;
    for (int i = 0; i < 12; ++i) {
        const RawReply tag = s.client.call(proto::kWaitEvent, timeoutInput(0));
        ASSERT_EQ(tag.error, 0u);
        EXPECT_GE(tagMicros(tag), previous) << i;
        EXPECT_EQ(sequenceOf(tag), ++sequence);
        previous = tagMicros(tag);
    }
}

TEST(Events, AGapOfPulsesFillsTheFifoAndCountsTheRest) {
    Session s;
    s.emulator.clock().advance(milliseconds(500));
    ASSERT_EQ(s.emulator.endpoint().command("pps on"), "ok");
    s.emulator.clock().advance(hours(1));
    EXPECT_EQ(statusField(s.emulator.board(), "fifo"), std::to_string(kDepth));
    EXPECT_EQ(statusField(s.emulator.board(), "overflows"), std::to_string(3600 - kDepth));
}

}  // namespace
