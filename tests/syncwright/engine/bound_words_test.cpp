// What consumers are told of a bound: PTP's clockAccuracy and
// offsetScaledLogVariance, and the words of the status line.
#include <chrono>
#include <cstdint>
#include <string>

#include <gtest/gtest.h>

#include "bound_status.h"
#include "ptp_clock_quality.h"

namespace {

using namespace std::chrono;
using namespace syncwright;

// Checks how a time error bound is turned into the two PTP clock quality numbers and into the
// words people read, with tables of cases run through parameterized tests. The cases feed a bound,
// for status lines also a board state and the time since the reference was lost, into the
// functions under test and compare the result exactly. Many of the bounds sit at or just past a
// limit, where an off-by-one or a rounding in the wrong direction would show.
TimeErrorBound ns(int64_t n) { return TimeErrorBound::of(nanoseconds(n)); }

struct QualityCase {
    TimeErrorBound bound;
    uint8_t accuracy;
    // Follows from the limit of the accuracy class, not from the bound itself: 26 ns and 100 ns
    // both expect 20051.
    uint16_t variance;
};

class PtpQuality : public ::testing::TestWithParam<QualityCase> {};

// Limits belong to their own class: 25 ns still gives 0x20 and 26 ns already 0x21. For the 25 ns
// limit the formula below, in seconds, gives about 19026.7, which is rounded up to 19027.
TEST_P(PtpQuality, TheSmallestAccuracyThatHoldsTheBoundAndItsVariance) {
    EXPECT_EQ(ptpClockAccuracyOf(GetParam().bound), GetParam().accuracy);
    EXPECT_EQ(ptpOffsetScaledLogVarianceOf(GetParam().bound), GetParam().variance);
}

// Variances: 0x8000 + 256 log2((limit / 3)^2), rounded up.
INSTANTIATE_TEST_SUITE_P(Bounds, PtpQuality,
                         ::testing::Values(QualityCase{TimeErrorBound::unknown(), 0xFE, 0xFFFF},
                                           QualityCase{ns(0), 0x20, 19027}, QualityCase{ns(25), 0x20, 19027},
                                           QualityCase{ns(26), 0x21, 20051}, QualityCase{ns(100), 0x21, 20051},
                                           QualityCase{ns(1'000), 0x23, 21752}, QualityCase{ns(1'001), 0x24, 22429},
                                           QualityCase{ns(1'000'000), 0x29, 26855},
                                           QualityCase{ns(10'000'000'000), 0x30, 33658},
                                           QualityCase{ns(20'000'000'000), 0x31, 34170}));

// The step of 7 makes 248 the last bound tried. With the 250 ns limit the formula gives about
// 20727.5, hence 20728 throughout.
TEST(PtpQuality, VarianceMovesOnlyWithTheAccuracy) {
    // Every bound of 0x22 (above 100 ns, up to 250 ns) has the variance of its limit.
    for (int64_t n = 101; n <= 250; n += 7) EXPECT_EQ(ptpOffsetScaledLogVarianceOf(ns(n)), 20728) << n << " ns";
}

struct WordsCase {
    BoardState state;
    // Zero stands for no loss to tell of: the cases with {} expect no "reference lost" words.
    nanoseconds since;
    TimeErrorBound bound;
    const char *text;
};

class StatusWords : public ::testing::TestWithParam<WordsCase> {};

TEST_P(StatusWords, SayTheStateTheLossAndTheBound) {
    const WordsCase &c = GetParam();
    EXPECT_EQ(boundStatusText(c.state, c.since, c.bound), c.text);
}

// Elapsed time is cut down to whole units, so 12 min 40 s reads "12 min" and 50 h reads "2 d",
// while 90 s still reads in seconds. An unknown bound is spelled out after a loss but left off a
// bare "unlocked" or "failed".
INSTANTIATE_TEST_SUITE_P(States, StatusWords,
                         ::testing::Values(WordsCase{BoardState::Locked, {}, ns(150), "locked, error bound 150 ns"},
                                           WordsCase{BoardState::Holdover, minutes(12) + seconds(40), ns(4'300),
                                                     "holdover, reference lost 12 min ago, error bound 4.3 us"},
                                           WordsCase{BoardState::Holdover, seconds(90), TimeErrorBound::unknown(),
                                                     "holdover, reference lost 90 s ago, error bound unknown"},
                                           WordsCase{BoardState::Unlocked, hours(3), ns(1'200'000),
                                                     "unlocked, reference lost 3 h ago, error bound 1.2 ms"},
                                           WordsCase{BoardState::Unlocked, {}, TimeErrorBound::unknown(), "unlocked"},
                                           WordsCase{BoardState::Failed, {}, TimeErrorBound::unknown(), "failed"},
                                           WordsCase{BoardState::Holdover, hours(50), ns(12'000'000),
                                                     "holdover, reference lost 2 d ago, error bound 12 ms"}));

struct BoundWordsCase {
    TimeErrorBound bound;
    const char *text;
};

class BoundWords : public ::testing::TestWithParam<BoundWordsCase> {};

TEST_P(BoundWords, AreNeverTighterThanTheBound) { EXPECT_EQ(describeBound(GetParam().bound), GetParam().text); }

// Rounding goes up, as a smaller figure would promise too much: 4301 ns becomes 4.4 us. It can
// also change the form: 9.96 us rounds to 10 and loses its decimal, and 999.2 us rounds to 1000
// us, so it is told as 1.0 ms.
INSTANTIATE_TEST_SUITE_P(Bounds, BoundWords,
                         ::testing::Values(BoundWordsCase{ns(0), "0 ns"}, BoundWordsCase{ns(25), "25 ns"},
                                           BoundWordsCase{ns(999), "999 ns"}, BoundWordsCase{ns(1'000), "1.0 us"},
                                           BoundWordsCase{ns(4'300), "4.3 us"}, BoundWordsCase{ns(4'301), "4.4 us"},
                                           BoundWordsCase{ns(9'960), "10 us"}, BoundWordsCase{ns(999'200), "1.0 ms"},
                                           BoundWordsCase{ns(250'000), "250 us"},
                                           BoundWordsCase{ns(12'000'000), "12 ms"},
                                           BoundWordsCase{ns(1'500'000'000), "1.5 s"},
                                           BoundWordsCase{TimeErrorBound::unknown(), "unknown"}));

}  // namespace
