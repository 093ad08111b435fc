// The precise reading against an emulated board at a known offset and
// frequency error, with the host clock read from a script where exactness
// matters: the offset and delay found, New Year between the time reads and
// the date, an unsynchronized board, failed reads among the samples.
#include <chrono>
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "board_sampler.h"
#include "board_time.h"
#include "emulator_fixture.h"
#include "fakes.h"
#include "velk_protocol.h"

namespace {

using namespace std::chrono;
using namespace syncwright;
using namespace syncwright::testing;
namespace proto = velk::protocol;
using velk::emu::Fault;

// Fixture that calls takeReading directly, without the worker's loop: the board answers on the
// emulator's virtual clock while the host clock is a fake, so a test sets the two apart by exact
// amounts.
class Measurement : public ::testing::Test {
protected:
    void SetUp() override {
        board = emulator.open();
        ASSERT_NE(board, nullptr);
        shared.running = 1;
    }
    void TearDown() override {
        // A fatal failure in SetUp skips the test body but still runs TearDown, so the board can
        // be null here. It is closed while the emulator member that serves it still exists.
        if (board != nullptr) VELK_close(board);
    }

    // The context is built anew for each call and leaves the holdover flag at its default;
    // HoldoverReading below sets it.
    Reading read(int samples) {
        return takeReading(board, SamplingPlan::precise(samples), SamplingContext{shared, host, pauseClock, {}});
    }
    // The virtual clock's instant as the host's.
    Instant clockNow() { return Instant(emulator.clock().now().time_since_epoch()); }
    static timespec at(Instant t) { return timespecOf(t); }

    // The requests a precise reading of n samples must make, in order: the status once, n time
    // reads, then the date once. Failed time reads count among the n.
    std::vector<uint32_t> timeReads(int n) {
        std::vector<uint32_t> codes{proto::kSyncStatus};
        codes.insert(codes.end(), static_cast<std::size_t>(n), proto::kTime);
        codes.push_back(proto::kDate);
        return codes;
    }

    velk::testing::EmulatorFixture emulator;
    VelkBoard *board = nullptr;
    DaemonShared shared;
    FakeHostClock host;
    FakePauseClock pauseClock;
};

TEST_F(Measurement, FindsTheOffsetOfABoardAheadAndDriftingAndTheNarrowestDelay) {
    // 0.25 s ahead, gaining 100 ppm: after 1000 s of the clock, 0.35 s ahead.
    ASSERT_EQ(emulator.endpoint().command("offset 0.250000"), "ok");
    ASSERT_EQ(emulator.endpoint().command("frequency 100"), "ok");
    emulator.clock().advance(seconds(1000));
    // Brackets around the instant the board is read, 30, 9, 21 and 9 us wide.
    const Instant t = clockNow();
    // Each pair is the host clock before and after one time read. The third is lopsided: its
    // midpoint is t + 0.5 us, so choosing or averaging it in would miss 350 ms. The 9 us pairs are
    // centred on t and give the offset exactly.
    host.scriptRealtime({at(t - microseconds(15)), at(t + microseconds(15)), at(t - nanoseconds(4500)),
                         at(t + nanoseconds(4500)), at(t - microseconds(10)), at(t + microseconds(11)),
                         at(t - nanoseconds(4500)), at(t + nanoseconds(4500))});

    const Reading r = read(4);
    ASSERT_TRUE(r.made()) << describe(r.result);
    EXPECT_EQ(r.offset, milliseconds(350));
    EXPECT_EQ(r.delay, nanoseconds(9000));
    EXPECT_EQ(r.hostBefore, t - nanoseconds(4500)) << "the first of the two narrowest";
    ASSERT_TRUE(r.boardUtc);
    EXPECT_EQ(*r.boardUtc, t + milliseconds(350));
    EXPECT_EQ(r.samples, 4);
    EXPECT_EQ(emulator.requestCodes(), timeReads(4));
}

TEST_F(Measurement, ABoardBehindGivesANegativeOffset) {
    ASSERT_EQ(emulator.endpoint().command("offset -0.000125"), "ok");
    const Instant t = clockNow();
    // The midpoint is t itself, so the offset is the board's -125 us alone and the delay is the
    // full width, 2 + 2 us.
    host.scriptRealtime({at(t - microseconds(2)), at(t + microseconds(2))});
    const Reading r = read(1);
    ASSERT_TRUE(r.made());
    EXPECT_EQ(r.offset, -microseconds(125));
    EXPECT_EQ(r.delay, microseconds(4));
}

TEST_F(Measurement, ATimeReadBeforeNewYearWhoseDateComesAfterItKeepsItsYear) {
    // 100 us before New Year; each host clock read moves the board on 30 us,
    // so the date is read in 2025.
    emulator.board().setBoardTime(utcInstant(2024, 12, 31, 23, 59, 59'999'900));
    // The fake host clock steps by the same 30 us as the virtual clock, so the three brackets are
    // equally wide and the first sample is kept. Its time read comes after one host read:
    // 59.999900 s + 30 us = 59.999930 s.
    host.setRealtime(at(clockNow()), 30'000);
    host.onRealtimeRead = [this] { emulator.clock().advance(microseconds(30)); };

    const Reading r = read(3);
    ASSERT_TRUE(r.made());
    ASSERT_TRUE(r.boardUtc);
    EXPECT_EQ(floor<days>(*r.boardUtc), sys_days{2024y / December / 31});
    EXPECT_EQ(*r.boardUtc, Instant(utcInstant(2024, 12, 31, 23, 59, 59'999'930).time_since_epoch()));
    VelkDate date{};
    // Six host reads of 30 us moved the board on 180 us, to 80 us past midnight. This direct date
    // read proves that the date fetched by the reading already belonged to 2025 and had to be set
    // back.
    ASSERT_EQ(VELK_getDate(board, &date), VELK_SUCCESS);
    EXPECT_EQ(date.year, 2025) << "the board has gone past New Year";
}

TEST_F(Measurement, AnUnsynchronizedBoardGivesNoReadingAndIsReadNoFurther) {
    emulator.board().setReference(false);
    const Reading r = read(8);
    EXPECT_EQ(r.result, ReadingResult::NotSynchronized);
    // The status is asked first and ends the reading: no time or date request follows, and the
    // host clock is not read either.
    EXPECT_EQ(emulator.requestCodes(), std::vector<uint32_t>{proto::kSyncStatus});
    EXPECT_EQ(host.realtimeReads(), 0);

    emulator.board().clearLog();
    // With the reference back on, the failed status request is the only possible cause of the
    // second result, which must differ from NotSynchronized.
    emulator.board().setReference(true);
    emulator.board().failNext(1, Fault::Busy, proto::kSyncStatus);
    EXPECT_EQ(read(8).result, ReadingResult::StatusFailed);
}

struct HoldoverCase {
    const char *name;
    SamplingPlan plan;
    std::vector<uint32_t> requests;
};

// GoogleTest finds this by argument-dependent lookup and names the case in failure messages
// instead of dumping its bytes.
void PrintTo(const HoldoverCase &c, std::ostream *os) { *os << c.name; }

class HoldoverReading : public Measurement, public ::testing::WithParamInterface<HoldoverCase> {
protected:
    Reading readInHoldover() {
        SamplingContext context{shared, host, pauseClock, {}};
        context.holdover = true;
        return takeReading(board, GetParam().plan, context);
    }
};

TEST_P(HoldoverReading, ReadsTheTimeOfABoardThatLostItsReferenceAndSaysItWasNotSynchronized) {
    // 12:35:06, seconds the stepping reading accepts; 0.25 s ahead.
    emulator.clock().advance(seconds(10));
    ASSERT_EQ(emulator.endpoint().command("offset 0.250000"), "ok");
    // Setting the host to the virtual clock's instant leaves the board's 0.25 s as the whole
    // offset.
    host.setRealtime(at(clockNow()));
    ASSERT_EQ(emulator.endpoint().command("reference off"), "ok");

    const Reading lost = readInHoldover();
    ASSERT_TRUE(lost.made()) << describe(lost.result);
    EXPECT_FALSE(lost.boardSynchronized);
    ASSERT_TRUE(lost.boardUtc);
    EXPECT_EQ(*lost.boardUtc, clockNow() + milliseconds(250));
    EXPECT_EQ(lost.offset, milliseconds(250));
    // Checked before the next reading, because the emulator's log would go on to include its
    // requests.
    EXPECT_EQ(emulator.requestCodes(), GetParam().requests);

    ASSERT_EQ(emulator.endpoint().command("reference on"), "ok");
    // The context still says holdover, yet the reading reports a synchronized board:
    // boardSynchronized follows the board's status, not the flag.
    const Reading back = readInHoldover();
    ASSERT_TRUE(back.made());
    EXPECT_TRUE(back.boardSynchronized);

    emulator.board().failNext(1, Fault::Busy, proto::kSyncStatus);
    const Reading unanswered = readInHoldover();
    EXPECT_EQ(unanswered.result, ReadingResult::StatusFailed) << "holdover reads through \"not synchronized\" only";
    EXPECT_FALSE(unanswered.boardSynchronized);
}

// Both plans must read through a lost reference. They differ in the number of time reads: three
// for the precise one, a single one for the stepping one.
INSTANTIATE_TEST_SUITE_P(
    Plans, HoldoverReading,
    ::testing::Values(HoldoverCase{"Precise",
                                   SamplingPlan::precise(3),
                                   {proto::kSyncStatus, proto::kTime, proto::kTime, proto::kTime, proto::kDate}},
                      HoldoverCase{
                          "Stepping", SamplingPlan::stepping(), {proto::kSyncStatus, proto::kTime, proto::kDate}}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(Measurement, AFailedReadAmongTheSamplesIsSkipped) {
    ASSERT_EQ(emulator.endpoint().command("offset 1.5"), "ok");
    // The third of five time reads fails: it is asked for after the second
    // sample's closing host clock read.
    int reads = 0;
    host.setRealtime(at(clockNow()), 0);
    host.onRealtimeRead = [&] {
        // Each sample reads the host clock twice, so read 4 closes the second sample and the next
        // time request is the third. Armed before the reading, the fault would have hit the first
        // sample instead.
        if (++reads == 4) emulator.board().failNext(1, Fault::Busy, proto::kTime);
    };
    const Reading r = read(5);
    ASSERT_TRUE(r.made());
    EXPECT_EQ(r.samples, 4);
    EXPECT_EQ(r.failedSamples, 1);
    EXPECT_EQ(r.offset, milliseconds(1500));
    EXPECT_EQ(emulator.requestCodes(), timeReads(5)) << "the reading goes on after the failure";
}

TEST_F(Measurement, NoReadingWhenEveryTimeReadFailsOrTheDateFails) {
    emulator.board().failNext(3, Fault::Error, proto::kTime);
    const Reading none = read(3);
    EXPECT_EQ(none.result, ReadingResult::TimeFailed);
    EXPECT_EQ(none.failedSamples, 3);
    EXPECT_EQ(emulator.requestCount(proto::kDate), 0u) << "no date without a time";

    // The three armed time faults were used up by the reading above, so this one gets its times
    // and fails at the date alone.
    emulator.board().failNext(1, Fault::Error, proto::kDate);
    EXPECT_EQ(read(3).result, ReadingResult::DateFailed);
}

}  // namespace
