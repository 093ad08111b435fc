// One reading of the board: the seconds window, the date read after the
// accepted time, the year fallback, failed requests and the bound on a board
// whose seconds never enter the window.
#include <chrono>
#include <cstdint>
#include <stop_token>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "board_time.h"
#include "board_sampler.h"
#include "emulator_fixture.h"
#include "fakes.h"
#include "velk_protocol.h"

namespace {

using namespace std::chrono_literals;
using namespace syncwright;
using namespace syncwright::testing;
namespace proto = velk::protocol;
using velk::emu::Fault;

// The stepping reading of `board` into `record` when it is made.
bool readStepping(VelkBoard *board, HostTime &record, const DaemonShared &shared, HostClock &host,
                  PauseClock &pauseClock, std::stop_token stop = {}) {
    const syncwright::Reading reading =
        takeReading(board, SamplingPlan::stepping(), SamplingContext{shared, host, pauseClock, stop});
    if (reading.made()) record = reading.record;
    return reading.made();
}

constexpr HostTime kUntouched{0xAAAA, 0xAAAA, 0xAAAA, 0xAAAA, 0xAAAA, 0xAAAA, 0xAAAA, 0xAAAA};

class Reading : public ::testing::Test {
protected:
    void SetUp() override {
        board = emulator.open();
        ASSERT_NE(board, nullptr);
        shared.running = 1;
        shared.board = board;
        // Each refusal reads the pause clock once; the board's clock moves
        // along with it by whatever the test asks.
        pauseClock.onNow = [this] { emulator.clock().advance(boardStep); };
    }
    void TearDown() override {
        if (board != nullptr) VELK_close(board);
    }

    // One stepping reading, as the window's worker takes it: true with the
    // record it would set the clock to, false with the record untouched.
    bool read(std::stop_token stop = {}) { return readStepping(board, record, shared, host, pauseClock, stop); }

    std::vector<uint32_t> requestCodes() { return emulator.requestCodes(); }
    // The requests of `attempts` status-and-time attempts, then the date.
    static std::vector<uint32_t> attemptsThenDate(int attempts) {
        std::vector<uint32_t> codes;
        for (int i = 0; i < attempts; ++i) {
            codes.push_back(proto::kSyncStatus);
            codes.push_back(proto::kTime);
        }
        codes.push_back(proto::kDate);
        return codes;
    }

    velk::testing::EmulatorFixture emulator;
    VelkBoard *board = nullptr;
    DaemonShared shared;
    FakeHostClock host;
    FakePauseClock pauseClock;
    std::chrono::nanoseconds boardStep{0};
    HostTime record = kUntouched;
};

struct SecondsCase {
    const char *name;
    int64_t micros;                 // board seconds at 2024-03-01 10:20, in microseconds
    std::chrono::nanoseconds step;  // how far the board moves between attempts
    int attempts;
    uint16_t minute, second, millis;  // the accepted reading
};

void PrintTo(const SecondsCase &c, std::ostream *os) { *os << c.name; }

class SecondsWindow : public Reading, public ::testing::WithParamInterface<SecondsCase> {};

TEST_P(SecondsWindow, AcceptsOnlyMoreThanZeroUpToFiftyFiveSecondsAndTruncates) {
    const SecondsCase &c = GetParam();
    boardStep = c.step;
    emulator.board().setBoardTime(utcInstant(2024, 3, 1, 10, 20, c.micros));

    ASSERT_TRUE(read());
    EXPECT_EQ(record, (HostTime{2024, 3, 0, 1, 10, c.minute, c.second, c.millis}));
    EXPECT_EQ(requestCodes(), attemptsThenDate(c.attempts));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SecondsWindow,
    ::testing::Values(SecondsCase{"OneMicrosecondIsAccepted", 1, 0s, 1, 20, 0, 0},
                      SecondsCase{"FractionIsTruncatedNeverCarried", 12'999'600, 0s, 1, 20, 12, 999},
                      SecondsCase{"FiftyFiveIsAccepted", 55'000'000, 0s, 1, 20, 55, 0},
                      SecondsCase{"JustPastFiftyFiveIsReadAgain", 55'000'001, 10s, 2, 21, 5, 0},
                      SecondsCase{"ZeroIsReadAgain", 0, 10s, 2, 20, 10, 0},
                      SecondsCase{"ZeroOfTheNextMinuteIsReadAgainToo", 59'999'999, 1us, 3, 21, 0, 0}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(Reading, LateSecondsAreReadUntilTheNextMinuteAndTheDateAfterThem) {
    // The last seconds of the year: a date read before the accepted time
    // would still say 31 December 2024.
    boardStep = 1s;
    emulator.board().setBoardTime(utcInstant(2024, 12, 31, 23, 59, 57'250'000));

    ASSERT_TRUE(read());
    EXPECT_EQ(record, (HostTime{2025, 1, 0, 1, 0, 0, 0, 250}));
    EXPECT_EQ(requestCodes(), attemptsThenDate(4));  // 57.25, 58.25, 59.25, then 00.25
}

struct YearCase {
    uint16_t boardYear;
    int useLocalTime;
    uint16_t expected;
};

void PrintTo(const YearCase &c, std::ostream *os) {
    *os << "board year " << c.boardYear << (c.useLocalTime ? ", local" : ", UTC");
}

class Year : public Reading, public ::testing::WithParamInterface<YearCase> {};

TEST_P(Year, OutsideTheSettableRangeIsTheHostYearOfTheClockThatWillBeSet) {
    const YearCase &c = GetParam();
    shared.useLocalTime = c.useLocalTime;
    emulator.board().setBoardTime(utcInstant(2024, 3, 1, 10, 20, 30'000'000));
    emulator.board().setYear(c.boardYear);  // keeps the day of the year
    VelkDate date{};
    ASSERT_EQ(VELK_getDate(board, &date), VELK_SUCCESS);
    ASSERT_EQ(date.year, c.boardYear);

    ASSERT_TRUE(read());
    EXPECT_EQ(record, (HostTime{c.expected, date.month, 0, date.day, 10, 20, 30, 0}));
}

// The fake host clock straddles New Year: UTC in 2024, local time in 2025.
INSTANTIATE_TEST_SUITE_P(Cases, Year,
                         ::testing::Values(YearCase{0, 0, 2024}, YearCase{0, 1, 2025}, YearCase{1600, 0, 2024},
                                           YearCase{1600, 1, 2025}, YearCase{1601, 0, 1601}, YearCase{1601, 1, 1601},
                                           YearCase{30827, 0, 30827}, YearCase{30827, 1, 30827},
                                           YearCase{30828, 0, 2024}, YearCase{65535, 1, 2025}),
                         [](const auto &info) {
                             return "Board" + std::to_string(info.param.boardYear) +
                                    (info.param.useLocalTime ? "Local" : "Utc");
                         });

struct NoReadingCase {
    const char *name;
    bool referencePresent;
    uint32_t failingCode;  // 0: no request fails
    std::vector<uint32_t> requests;
};

void PrintTo(const NoReadingCase &c, std::ostream *os) { *os << c.name; }

class NoReading : public Reading, public ::testing::WithParamInterface<NoReadingCase> {};

TEST_P(NoReading, LeavesTheRecordUntouched) {
    const NoReadingCase &c = GetParam();
    emulator.board().setBoardTime(utcInstant(2024, 3, 1, 10, 20, 30'000'000));
    emulator.board().setReference(c.referencePresent);
    if (c.failingCode != 0) emulator.board().failNext(1, Fault::Error, c.failingCode);

    EXPECT_FALSE(read());
    EXPECT_EQ(record, kUntouched);
    EXPECT_EQ(requestCodes(), c.requests);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, NoReading,
    ::testing::Values(NoReadingCase{"BoardNotSynchronized", false, 0, {proto::kSyncStatus}},
                      NoReadingCase{"StatusRequestFails", true, proto::kSyncStatus, {proto::kSyncStatus}},
                      NoReadingCase{"TimeRequestFails", true, proto::kTime, {proto::kSyncStatus, proto::kTime}},
                      NoReadingCase{
                          "DateRequestFails", true, proto::kDate, {proto::kSyncStatus, proto::kTime, proto::kDate}}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(Reading, AStalledBoardThatStaysSynchronizedIsGivenUpWithinTheBound) {
    emulator.board().setBoardTime(utcInstant(2024, 3, 1, 10, 20, 57'000'000));
    emulator.board().stall();
    pauseClock.setStep(1s);

    EXPECT_FALSE(read());
    EXPECT_EQ(record, kUntouched);
    // One reading of the clock per refusal: the tenth second after the
    // first refusal ends it.
    EXPECT_EQ(pauseClock.nowCalls(), 11);
    EXPECT_EQ(emulator.requests().size(), 22u);
}

TEST_F(Reading, RefusedSecondsStopBeingAskedOnceRunningIsClearedOrStopRequested) {
    emulator.board().setBoardTime(utcInstant(2024, 3, 1, 10, 20, 57'000'000));
    emulator.board().stall();
    {
        SCOPED_TRACE("running cleared");
        shared.running = 0;
        EXPECT_FALSE(read());
        EXPECT_EQ(emulator.requests().size(), 2u);
    }
    emulator.board().clearLog();
    {
        SCOPED_TRACE("stop requested");
        shared.running = 1;
        std::stop_source stop;
        stop.request_stop();
        EXPECT_FALSE(read(stop.get_token()));
        EXPECT_EQ(emulator.requests().size(), 2u);
    }
    EXPECT_EQ(record, kUntouched);
}

TEST(ReadingArguments, NoBoardOrABoardWithoutDeviceIsNoReading) {
    DaemonShared shared;
    shared.running = 1;
    FakeHostClock host;
    FakePauseClock pauseClock;
    HostTime record = kUntouched;
    EXPECT_FALSE(readStepping(nullptr, record, shared, host, pauseClock));
    VelkBoard noDevice{nullptr, 0x9070};  // requests on it fail as a bad handle's would
    EXPECT_FALSE(readStepping(&noDevice, record, shared, host, pauseClock));
    EXPECT_EQ(record, kUntouched);
}

}  // namespace
