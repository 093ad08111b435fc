// What ptp4l is told for each state of the board: the clock class, the
// precision from the reading's delay, the time source and traceability, the
// UTC offset and the timescale; which state a reading asks for; and when
// the feed's keeper sends.
#include <chrono>
#include <optional>
#include <ostream>
#include <string>

#include <gtest/gtest.h>

#include "grandmaster_settings.h"
#include "ptp4l_sink.h"

namespace {

using namespace std::chrono;
using namespace syncwright;

struct StateCase {
    BoardState state;
    uint8_t clockClass;
    bool traceable;
    uint8_t timeSource;
    bool precisionKnown;
};

void PrintTo(const StateCase &c, std::ostream *os) { *os << nameOf(c.state); }

class SettingsOfAState : public ::testing::TestWithParam<StateCase> {};

TEST_P(SettingsOfAState, AreTheTablesRow) {
    const StateCase &c = GetParam();
    const UtcOffset utc{37, true, false, false};
    // A 2 us bracket: the reading is good to 1 us, accuracy class 0x23.
    const GrandmasterSettings s = grandmasterSettingsFor(c.state, microseconds(2), kTimeSourceGps, utc);
    EXPECT_EQ(s.clockClass, c.clockClass);
    EXPECT_EQ(s.timeTraceable, c.traceable);
    EXPECT_EQ(s.frequencyTraceable, c.traceable);
    EXPECT_EQ(s.timeSource, c.timeSource);
    EXPECT_EQ(s.clockAccuracy, c.precisionKnown ? 0x23 : 0xFE);
    EXPECT_EQ(s.offsetScaledLogVariance == 0xFFFF, !c.precisionKnown);
    // Whatever the state: the UTC offset the host knows, never PTP's
    // timescale over a system clock in UTC.
    EXPECT_EQ(s.currentUtcOffset, 37);
    EXPECT_TRUE(s.currentUtcOffsetValid);
    EXPECT_FALSE(s.ptpTimescale);
}

INSTANTIATE_TEST_SUITE_P(States, SettingsOfAState,
                         ::testing::Values(StateCase{BoardState::Locked, 6, true, kTimeSourceGps, true},
                                           StateCase{BoardState::Holdover, 7, false, 0xA0, true},
                                           StateCase{BoardState::Unlocked, 248, false, 0xA0, false},
                                           StateCase{BoardState::Failed, 248, false, 0xA0, false}),
                         [](const auto &info) { return std::string(nameOf(info.param.state)); });

TEST(GrandmasterSettings, ATimeCodeBoardIsASerialTimeCodeSource) {
    const GrandmasterSettings s = grandmasterSettingsFor(BoardState::Locked, microseconds(40),
                                                         kTimeSourceSerialTimeCode, UtcOffset{37, true, false, false});
    EXPECT_EQ(s.timeSource, 0x39);
}

// The board's reference as the worker read its receiver: not known until the
// board said, so the feed waits for a reading that tells.
TEST(GrandmasterSettings, TheTimeSourceIsTheBoardsReceiversOnceItIsKnown) {
    EXPECT_EQ(timeSourceOf(BoardReceiver::Satellites), kTimeSourceGps);
    EXPECT_EQ(timeSourceOf(BoardReceiver::None), kTimeSourceSerialTimeCode);
    EXPECT_EQ(timeSourceOf(BoardReceiver::Unknown), std::nullopt);
}

TEST(GrandmasterSettings, TheLeapFlagsAndValidityComeFromTheTableWhenItIsValid) {
    const UtcOffset leapTonight{37, true, true, false};
    EXPECT_TRUE(grandmasterSettingsFor(BoardState::Locked, microseconds(2), kTimeSourceGps, leapTonight).leap61);
    const UtcOffset unknown{37, false, true, true};
    const GrandmasterSettings s = grandmasterSettingsFor(BoardState::Locked, microseconds(2), kTimeSourceGps, unknown);
    EXPECT_FALSE(s.currentUtcOffsetValid);
    EXPECT_FALSE(s.leap61);
    EXPECT_FALSE(s.leap59);
}

TEST(GrandmasterSettings, AccuracyIsTheSmallestClassHoldingTheError) {
    struct {
        nanoseconds error;
        uint8_t accuracy;
    } cases[] = {
        {nanoseconds(0), 0x20},     {nanoseconds(25), 0x20},    {nanoseconds(26), 0x21},  {nanoseconds(250), 0x22},
        {nanoseconds(1'000), 0x23}, {nanoseconds(1'001), 0x24}, {microseconds(10), 0x25}, {microseconds(20), 0x26},
        {microseconds(100), 0x27},  {milliseconds(1), 0x29},    {milliseconds(30), 0x2D}, {seconds(1), 0x2F},
        {seconds(10), 0x30},        {seconds(11), 0x31},
    };
    for (const auto &c : cases) EXPECT_EQ(clockAccuracyFor(c.error), c.accuracy) << c.error.count() << " ns";
    EXPECT_EQ(accuracyBoundOf(0x23), microseconds(1));
    EXPECT_EQ(accuracyBoundOf(0x31), nanoseconds::zero());
    // Half the bracket: 40 us read, 20 us error, the 25 us class.
    EXPECT_EQ(grandmasterSettingsFor(BoardState::Locked, microseconds(40), kTimeSourceGps, {}).clockAccuracy, 0x26);
}

TEST(GrandmasterSettings, TheVarianceIsPtpsScaledLogOfTheSquare) {
    // 0x8000 + 256 * log2(sigma^2 / 1 s^2).
    EXPECT_EQ(offsetScaledLogVarianceFor(seconds(1)), 0x8000);
    EXPECT_EQ(offsetScaledLogVarianceFor(milliseconds(500)), 0x8000 - 2 * 256);
    EXPECT_EQ(offsetScaledLogVarianceFor(milliseconds(250)), 0x8000 - 4 * 256);
    EXPECT_EQ(offsetScaledLogVarianceFor(seconds(2)), 0x8000 + 2 * 256);
    // 1 us: log2(1e-12) = -39.86, times 256 = -10204.2, rounded up.
    EXPECT_EQ(offsetScaledLogVarianceFor(microseconds(1)), 0x8000 - 10204);
    EXPECT_EQ(offsetScaledLogVarianceFor(nanoseconds::zero()), 0);
    EXPECT_EQ(offsetScaledLogVarianceFor(nanoseconds(1)), 0x8000 - 15307);
    // Worse precision, larger variance.
    EXPECT_LT(offsetScaledLogVarianceFor(microseconds(1)), offsetScaledLogVarianceFor(microseconds(25)));
}

Reading reading(ReadingResult result, BoardState state, bool synchronized) {
    Reading r;
    r.result = result;
    r.state = state;
    r.boardSynchronized = synchronized;
    return r;
}

Reading farFromTheHost(BoardState state) {
    Reading r = reading(ReadingResult::Made, state, state == BoardState::Locked);
    r.farBoardUtc = Instant(sys_days{year{1700} / 1 / 4}.time_since_epoch());
    return r;
}

TEST(GrandmasterSettings, OnlyASynchronizedBoardsReadingIsAnnouncedAsLocked) {
    struct {
        const char *what;
        Reading reading;
        BoardState announced;
    } cases[] = {
        {"locked", reading(ReadingResult::Made, BoardState::Locked, true), BoardState::Locked},
        {"locked, seconds out of the stepping window", reading(ReadingResult::SecondsRefused, BoardState::Locked, true),
         BoardState::Locked},
        {"holdover", reading(ReadingResult::Made, BoardState::Holdover, false), BoardState::Holdover},
        {"unlocked", reading(ReadingResult::NotSynchronized, BoardState::Unlocked, false), BoardState::Unlocked},
        {"failed", reading(ReadingResult::StatusFailed, BoardState::Failed, false), BoardState::Failed},
        // What no state says: the reading decides, never for locked.
        {"locked, not synchronized", reading(ReadingResult::NotSynchronized, BoardState::Locked, true),
         BoardState::Unlocked},
        {"locked, made unsynchronized", reading(ReadingResult::Made, BoardState::Locked, false), BoardState::Unlocked},
        {"locked, no time read", reading(ReadingResult::TimeFailed, BoardState::Locked, true), BoardState::Failed},
        {"locked, a board time too far from the host's", farFromTheHost(BoardState::Locked), BoardState::Failed},
        {"holdover, a board time too far from the host's", farFromTheHost(BoardState::Holdover), BoardState::Failed},
    };
    for (const auto &c : cases) EXPECT_EQ(announcedState(c.reading), c.announced) << c.what;
}

TEST(Ptp4lKeeper, SendsWhenNothingIsConfirmedTheSettingsOrTheSocketChangedOrTheRefreshIsDue) {
    const steady_clock::time_point t0{};
    const GrandmasterSettings locked = grandmasterSettingsFor(BoardState::Locked, microseconds(2), kTimeSourceGps, {});
    const GrandmasterSettings holdover =
        grandmasterSettingsFor(BoardState::Holdover, microseconds(2), kTimeSourceGps, {});
    const SocketIdentity ptp4l{1, 100}, restarted{1, 101}, gone{};
    const ConfirmedSettings confirmed{locked, ptp4l, t0};
    struct {
        const char *what;
        GrandmasterSettings wanted;
        std::optional<ConfirmedSettings> confirmed;
        SocketIdentity socket;
        steady_clock::time_point now;
        bool due;
    } cases[] = {
        {"nothing confirmed yet", locked, std::nullopt, ptp4l, t0, true},
        {"confirmed, nothing new", locked, confirmed, ptp4l, t0 + seconds(59), false},
        {"the state changed", holdover, confirmed, ptp4l, t0 + seconds(1), true},
        {"ptp4l restarted", locked, confirmed, restarted, t0 + seconds(1), true},
        {"ptp4l's socket gone", locked, confirmed, gone, t0 + seconds(1), true},
        {"the refresh is due", locked, confirmed, ptp4l, t0 + seconds(60), true},
    };
    for (const auto &c : cases)
        EXPECT_EQ(settingsDue(c.wanted, c.confirmed, c.socket, c.now, seconds(60)), c.due) << c.what;
}

}  // namespace
