// What ptp4l is told for each state of the board: the clock class, the
// accuracy and variance from the reading's bound, the time source and traceability, the
// UTC offset and the timescale; which state a reading asks for; and when
// the feed's keeper sends.
#include <chrono>
#include <optional>
#include <ostream>
#include <string>

#include <gtest/gtest.h>

#include "grandmaster_settings.h"
#include "ptp4l_sink.h"
#include "ptp_clock_quality.h"

namespace {

using namespace std::chrono;
using namespace syncwright;

// One row of the state table. With precisionKnown the 1 us bound must show up as accuracy 0x23;
// without it the accuracy must be 0xFE and the variance 0xFFFF, the values for unknown.
struct StateCase {
    BoardState state;
    uint8_t clockClass;
    bool traceable;
    uint8_t timeSource;
    bool precisionKnown;
};

// GoogleTest finds this overload by argument-dependent lookup, so it has to stay in the namespace
// of StateCase. A failing row is then printed by its state's name instead of as raw bytes.
void PrintTo(const StateCase &c, std::ostream *os) { *os << nameOf(c.state); }

class SettingsOfAState : public ::testing::TestWithParam<StateCase> {};

TEST_P(SettingsOfAState, AreTheTablesRow) {
    const StateCase &c = GetParam();
    // The members are the offset in seconds, whether it is valid, leap61 and leap59, in that
    // order.
    const UtcOffset utc{37, true, false, false};
    // A bound of 1 us: accuracy class 0x23, whatever the state may announce.
    const GrandmasterSettings s =
        grandmasterSettingsFor(c.state, TimeErrorBound::of(microseconds(1)), kTimeSourceGps, utc);
    EXPECT_EQ(s.clockClass, c.clockClass);
    EXPECT_EQ(s.timeTraceable, c.traceable);
    EXPECT_EQ(s.frequencyTraceable, c.traceable);
    EXPECT_EQ(s.timeSource, c.timeSource);
    // The same known bound goes in for each row, so 0xFE for the unlocked and failed rows shows
    // that the state overrides a good bound.
    EXPECT_EQ(s.clockAccuracy, c.precisionKnown ? 0x23 : 0xFE);
    // Two truth values are compared here: a row with known precision only has to differ from
    // 0xFFFF. The exact variance is checked against ptpOffsetScaledLogVarianceOf in the accuracy
    // test below.
    EXPECT_EQ(s.offsetScaledLogVariance == 0xFFFF, !c.precisionKnown);
    // Whatever the state: the UTC offset the host knows, never PTP's
    // timescale over a system clock in UTC.
    EXPECT_EQ(s.currentUtcOffset, 37);
    EXPECT_TRUE(s.currentUtcOffsetValid);
    EXPECT_FALSE(s.ptpTimescale);
}

// GPS is passed in for all four rows, but only the locked one keeps it; the others must announce
// 0xA0 and lose traceability. The last argument turns the state's name into the test's suffix,
// which GoogleTest requires to be unique and free of spaces and punctuation.
INSTANTIATE_TEST_SUITE_P(States, SettingsOfAState,
                         ::testing::Values(StateCase{BoardState::Locked, 6, true, kTimeSourceGps, true},
                                           StateCase{BoardState::Holdover, 7, false, 0xA0, true},
                                           StateCase{BoardState::Unlocked, 248, false, 0xA0, false},
                                           StateCase{BoardState::Failed, 248, false, 0xA0, false}),
                         [](const auto &info) { return std::string(nameOf(info.param.state)); });

TEST(GrandmasterSettings, ATimeCodeBoardIsASerialTimeCodeSource) {
    const GrandmasterSettings s = grandmasterSettingsFor(BoardState::Locked, TimeErrorBound::of(microseconds(20)),
                                                         kTimeSourceSerialTimeCode, UtcOffset{37, true, false, false});
    // The number is written out rather than taken from the constant, so a changed
    // kTimeSourceSerialTimeCode fails here.
    EXPECT_EQ(s.timeSource, 0x39);
}

// The board's reference as the worker read its receiver: not known until the
// board said, so the feed waits for a reading that tells.
TEST(GrandmasterSettings, TheTimeSourceIsTheBoardsReceiversOnceItIsKnown) {
    EXPECT_EQ(timeSourceOf(BoardReceiver::Satellites), kTimeSourceGps);
    EXPECT_EQ(timeSourceOf(BoardReceiver::None), kTimeSourceSerialTimeCode);
    // An empty optional keeps "not known yet" apart from None, which is a real answer and selects
    // the serial time code.
    EXPECT_EQ(timeSourceOf(BoardReceiver::Unknown), std::nullopt);
}

TEST(GrandmasterSettings, TheLeapFlagsAndValidityComeFromTheTableWhenItIsValid) {
    const TimeErrorBound oneMicrosecond = TimeErrorBound::of(microseconds(1));
    // leap61 is set and the offset is valid, so the flag has to come through.
    const UtcOffset leapTonight{37, true, true, false};
    EXPECT_TRUE(grandmasterSettingsFor(BoardState::Locked, oneMicrosecond, kTimeSourceGps, leapTonight).leap61);
    // Both leap flags are set but the offset is not valid: neither flag may be announced, as the
    // checks below demand.
    const UtcOffset unknown{37, false, true, true};
    const GrandmasterSettings s = grandmasterSettingsFor(BoardState::Locked, oneMicrosecond, kTimeSourceGps, unknown);
    EXPECT_FALSE(s.currentUtcOffsetValid);
    EXPECT_FALSE(s.leap61);
    EXPECT_FALSE(s.leap59);
}

// Locked and in holdover alike: the smallest class holding the bound, and a
// variance that moves with it.
TEST(GrandmasterSettings, AccuracyIsTheSmallestClassHoldingTheBound) {
    // The bounds probe the edges of the classes: 25 ns still fits 0x20 while 26 ns needs 0x21, and
    // 1,001 ns is just past the 1 us of 0x23 and so becomes 0x24. 11 s is beyond the largest
    // bounded class and gives 0x31.
    struct {
        nanoseconds bound;
        uint8_t accuracy;
    } cases[] = {
        {nanoseconds(25), 0x20},  {nanoseconds(26), 0x21},   {nanoseconds(150), 0x22}, {nanoseconds(1'001), 0x24},
        {microseconds(20), 0x26}, {microseconds(356), 0x29}, {milliseconds(2), 0x2A},  {seconds(11), 0x31},
    };
    // Both states run through the same bounds, so a difference in how holdover derives its
    // accuracy from the bound would show.
    for (const BoardState state : {BoardState::Locked, BoardState::Holdover})
        for (const auto &c : cases) {
            const GrandmasterSettings s =
                grandmasterSettingsFor(state, TimeErrorBound::of(c.bound), kTimeSourceGps, {});
            EXPECT_EQ(s.clockAccuracy, c.accuracy) << nameOf(state) << ", " << c.bound.count() << " ns";
            EXPECT_EQ(s.offsetScaledLogVariance, ptpOffsetScaledLogVarianceOf(TimeErrorBound::of(c.bound)));
        }
    // Within one class the variance stays; a worse class, a larger variance.
    const auto variance = [](nanoseconds bound) {
        return grandmasterSettingsFor(BoardState::Holdover, TimeErrorBound::of(bound), kTimeSourceGps, {})
            .offsetScaledLogVariance;
    };
    // 3 us and 10 us both fall in the class that ends at 10 us, so their variances are equal; 11
    // us needs the next class, up to 25 us, and its variance must be larger.
    EXPECT_EQ(variance(microseconds(3)), variance(microseconds(10)));
    EXPECT_LT(variance(microseconds(10)), variance(microseconds(11)));
}

// A holdover without a known oscillator: still class 7, nothing promised.
TEST(GrandmasterSettings, AnUnknownBoundIsAnnouncedAsUnknown) {
    // The unknown bound must not change the class: holdover stays 7, unlike unlocked, which gives
    // 248 along with the same unknown accuracy and variance.
    const GrandmasterSettings s = grandmasterSettingsFor(BoardState::Holdover, TimeErrorBound::unknown(), 0x20, {});
    EXPECT_EQ(s.clockClass, 7);
    EXPECT_EQ(s.clockAccuracy, 0xFE);
    EXPECT_EQ(s.offsetScaledLogVariance, 0xFFFF);
}

// Sets only the three fields named by the parameters and leaves the rest at their defaults, so a
// case differs from another just in what it spells out.
Reading reading(ReadingResult result, BoardState state, bool synchronized) {
    Reading r;
    r.result = result;
    r.state = state;
    r.boardSynchronized = synchronized;
    return r;
}

// A reading that would pass as locked or holdover but for farBoardUtc. Its result is Made and its
// synchronized flag fits the state, so a Failed announcement can only come from the far time.
Reading farFromTheHost(BoardState state) {
    Reading r = reading(ReadingResult::Made, state, state == BoardState::Locked);
    r.farBoardUtc = Instant(sys_days{year{1700} / 1 / 4}.time_since_epoch());
    return r;
}

// The first five rows have a result that agrees with the state, and the state is announced. In the
// others the two conflict: a reading without synchronization falls to unlocked, one without a
// usable time to failed. SecondsRefused still counts as locked, because the board itself is
// synchronized.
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
    // A made-up instant: settingsDue is handed the time, so the test covers a minute without
    // waiting.
    const steady_clock::time_point t0{};
    const TimeErrorBound bound = TimeErrorBound::of(microseconds(1));
    const GrandmasterSettings locked = grandmasterSettingsFor(BoardState::Locked, bound, kTimeSourceGps, {});
    const GrandmasterSettings holdover = grandmasterSettingsFor(BoardState::Holdover, bound, kTimeSourceGps, {});
    // The first two identities differ only in their second member, which must be enough to tell a
    // restarted ptp4l. The empty one stands for a path with no socket.
    const SocketIdentity ptp4l{1, 100}, restarted{1, 101}, gone{};
    // A confirmation ties the settings to the socket that took them and to the time it did, and
    // each of the three can make a new sending due.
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
    // The refresh limit is inclusive: with a period of 60 s nothing is due at 59 s, and at exactly
    // 60 s it is. The changes of state and socket are tried at 1 s, well before a refresh could
    // hide them.
    for (const auto &c : cases)
        EXPECT_EQ(settingsDue(c.wanted, c.confirmed, c.socket, c.now, seconds(60)), c.due) << c.what;
}

}  // namespace
