// A pulse per second on its own: a pulse within tens of nanoseconds of every
// whole second and none missed or doubled, the jitter a seed fixes, where a
// train starts, and a long gap split between the FIFO's room and the
// overflow count as the event generator splits it.
#include <chrono>
#include <cmath>
#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

#include "pulse_train.h"

namespace {

using namespace std::chrono;
using velk::emu::EventFifo;
using velk::emu::Nanos;
using velk::emu::PulseTrain;
using velk::emu::TimeOfYear;
using velk::emu::TimePoint;

const TimePoint kStart = TimePoint(seconds(1709296496));  // a whole second

// Runs a train from `from` until `until`, a second at a time, and returns
// the clock time of every pulse.
std::vector<TimePoint> pulsesBetween(TimePoint from, TimePoint until, uint64_t seed) {
    PulseTrain train;
    train.start(from, seed);
    EventFifo fifo;
    std::vector<TimePoint> arrivals;
    const auto record = [&](TimePoint t) {
        arrivals.push_back(t);
        return TimeOfYear{};
    };
    for (TimePoint now = from; now < until; now += seconds(1)) {
        train.generate(std::min(now + seconds(1), until), fifo, record);
        fifo.clear();
    }
    EXPECT_EQ(fifo.overflows(), 0u);
    return arrivals;
}

TEST(PulseTrain, APulseFallsWithinTensOfNanosecondsOfEveryWholeSecond) {
    const std::vector<TimePoint> arrivals = pulsesBetween(kStart + milliseconds(300), kStart + seconds(2000), 5);
    ASSERT_EQ(arrivals.size(), 1999u);
    double sum = 0, squares = 0;
    for (std::size_t i = 0; i < arrivals.size(); ++i) {
        const double jitter = static_cast<double>((arrivals[i] - (kStart + seconds(i + 1))).count());
        ASSERT_LE(std::fabs(jitter), 6.0 * PulseTrain::kJitterSigma.count()) << i;
        sum += jitter;
        squares += jitter * jitter;
    }
    const double n = static_cast<double>(arrivals.size());
    EXPECT_NEAR(sum / n, 0, 2);
    EXPECT_NEAR(std::sqrt(squares / n), static_cast<double>(PulseTrain::kJitterSigma.count()), 2);
}

TEST(PulseTrain, TheSeedFixesEachSecondsJitter) {
    const auto a = pulsesBetween(kStart + milliseconds(500), kStart + seconds(50), 7);  // seconds 1 to 49
    EXPECT_EQ(pulsesBetween(kStart + milliseconds(20500), kStart + milliseconds(29500), 7),
              std::vector<TimePoint>(a.begin() + 20, a.begin() + 29))
        << "a train started later meets the same pulses";
    EXPECT_NE(pulsesBetween(kStart + milliseconds(500), kStart + seconds(50), 8), a);
}

TEST(PulseTrain, TheFirstPulseIsTheFirstAfterTheStart) {
    const TimePoint pulse = PulseTrain::arrivalOf(kStart.time_since_epoch() / seconds(1) + 1, 3);
    struct Case {
        TimePoint from;
        TimePoint first;
    } cases[] = {
        {pulse - Nanos(1), pulse},
        {pulse, PulseTrain::arrivalOf(kStart.time_since_epoch() / seconds(1) + 2, 3)},
        {pulse - milliseconds(999), pulse},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE((c.from - kStart).count());
        PulseTrain train;
        train.start(c.from, 3);
        EXPECT_EQ(train.nextAt(), c.first);
    }
    PulseTrain stopped;
    EXPECT_EQ(stopped.nextAt(), std::nullopt);
}

TEST(PulseTrain, AGapFillsTheFifoAndCountsTheRest) {
    PulseTrain train;
    train.start(kStart + milliseconds(500), 1);
    EventFifo fifo;
    std::vector<TimePoint> tagged;
    const auto record = [&](TimePoint t) {
        tagged.push_back(t);
        return TimeOfYear{};
    };
    EXPECT_EQ(train.generate(kStart + hours(24) + milliseconds(500), fifo, record), EventFifo::kDepth);
    EXPECT_EQ(fifo.overflows(), 86400u - EventFifo::kDepth);
    EXPECT_LT(std::chrono::abs(tagged.back() - (kStart + seconds(EventFifo::kDepth))), microseconds(1));
    // Room again: the train goes on at the next second.
    fifo.clear();
    tagged.clear();
    EXPECT_EQ(train.generate(kStart + hours(24) + milliseconds(2500), fifo, record), 2u);
    ASSERT_EQ(tagged.size(), 2u);
    EXPECT_LT(std::chrono::abs(tagged[0] - (kStart + hours(24) + seconds(1))), microseconds(1));
    EXPECT_LT(std::chrono::abs(tagged[1] - (kStart + hours(24) + seconds(2))), microseconds(1));
    EXPECT_EQ(fifo.overflows(), 86400u - EventFifo::kDepth);
    train.stop();
    EXPECT_EQ(train.generate(kStart + hours(48), fifo, record), 0u);
}

}  // namespace
