// The readings as metrics (each kind of reading to its series), the number
// of satellites as the readings bring it, and the pause that feeds the
// watchdog.
#include "metrics_sink.h"

#include <chrono>
#include <optional>
#include <ostream>
#include <stop_token>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "child_process.h"
#include "emulator_fixture.h"
#include "keep_alive_pause.h"
#include "notifier_sink.h"
#include "velk_protocol.h"

namespace syncwright {
namespace {

using namespace std::chrono;

// Checks how a board reading becomes metrics and a status line, what the sink writes to its file,
// and how a long pause is cut into parts. A table of cases runs through metricsReadingOf, and the
// expectations branch on whether the case is counted, in holdover or failed. The status test
// changes one Reading step by step, so its expectations depend on the assignments before them. The
// sink works against an emulated board and is judged by the file found after each take. The pause
// tests put a recording clock inside KeepAlivePauseClock, so they take no real time.
struct ReadingCase {
    const char *name;
    ReadingResult result;
    bool withInstant;
    // Expected: counted at all, then a failure reason (empty: success) and
    // the synchronization claimed.
    bool counted;
    // Must not be null, even for a case that is not counted: the test builds a std::string from
    // it.
    const char *reason;
    bool synchronized;
    // Made in holdover: the board said it was not synchronized.
    bool inHoldover = false;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// ReadingCase; otherwise a failure would print the struct's bytes.
void PrintTo(const ReadingCase &c, std::ostream *os) { *os << c.name; }

class ReadingAsMetrics : public ::testing::TestWithParam<ReadingCase> {};

TEST_P(ReadingAsMetrics, GoesToItsSeries) {
    const ReadingCase &c = GetParam();
    Reading r;
    r.result = c.result;
    r.hostBefore = Instant(seconds(1709296496));
    r.hostAfter = r.hostBefore + microseconds(20);
    // Set for failing cases too, so that the missing offset expected of them below shows that the
    // result decides, not an empty field.
    r.offset = microseconds(250012);
    r.delay = microseconds(20);
    if (c.withInstant) r.boardUtc = r.hostBefore;
    r.state = c.inHoldover ? BoardState::Holdover : BoardState::Locked;
    r.boardSynchronized = !c.inHoldover;
    r.sinceReferenceLost = c.inHoldover ? milliseconds(90500) : nanoseconds(0);
    r.satellitesTracked = 9;
    // Known while locked; in holdover without an oscillator, unknown.
    if (!c.inHoldover) r.bound = TimeErrorBound::of(nanoseconds(150));
    const std::optional<MetricsReading> m = metricsReadingOf(r);
    // Has to be fatal: the lines below dereference m. The Stopped case expects nothing and leaves
    // at the return that follows.
    ASSERT_EQ(m.has_value(), c.counted);
    if (!m) return;
    EXPECT_EQ(m->failureReason, c.reason);
    // The result can overrule the reading's own flag: NotSynchronized and StatusFailed run with
    // boardSynchronized true, yet must claim false, while TimeFailed, DateFailed and
    // SecondsRefused keep true.
    EXPECT_EQ(m->synchronized, c.synchronized);
    EXPECT_EQ(m->state, r.state);
    // The fraction survives the conversion: 90500 ms must give 90.5 s, not 90.
    EXPECT_DOUBLE_EQ(m->referenceLostSeconds, c.inHoldover ? 90.5 : 0.0);
    EXPECT_EQ(m->satellitesTracked, 9u);
    if (c.inHoldover) {
        EXPECT_FALSE(m->timeErrorBoundSeconds);
    } else {
        // With value_or(0) a missing bound fails as a mismatch against 150e-9 instead of reading
        // an empty optional.
        EXPECT_DOUBLE_EQ(m->timeErrorBoundSeconds.value_or(0), 150e-9);
    }
    if (std::string(c.reason).empty()) {
        EXPECT_DOUBLE_EQ(m->offsetSeconds.value_or(0), 0.250012);
        EXPECT_DOUBLE_EQ(m->delaySeconds.value_or(0), 20e-6);
        // The host time is the middle of the bracket: 1709296496 s plus half of 20 us.
        EXPECT_DOUBLE_EQ(m->hostTimeSeconds, 1709296496.00001);
    } else {
        EXPECT_FALSE(m->offsetSeconds);
    }
}

// The name column becomes part of the test name, so it must be unique and hold only letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Results, ReadingAsMetrics,
    ::testing::Values(
        ReadingCase{"Made", ReadingResult::Made, true, true, "", true},
        ReadingCase{"MadeInHoldover", ReadingResult::Made, true, true, "", false, true},
        ReadingCase{"MadeWithoutInstant", ReadingResult::Made, false, true, kFailureNoInstant, true},
        ReadingCase{"NotSynchronized", ReadingResult::NotSynchronized, false, true, kFailureUnsynchronized, false},
        ReadingCase{"StatusFailed", ReadingResult::StatusFailed, false, true, kFailureBoardError, false},
        ReadingCase{"TimeFailed", ReadingResult::TimeFailed, false, true, kFailureBoardError, true},
        ReadingCase{"DateFailed", ReadingResult::DateFailed, false, true, kFailureBoardError, true},
        ReadingCase{"SecondsRefused", ReadingResult::SecondsRefused, false, true, kFailureSecondsRefused, true},
        ReadingCase{"Stopped", ReadingResult::Stopped, false, false, "", false}),
    [](const auto &info) { return std::string(info.param.name); });

// Durations are cut down and bounds go up, so a bound is not understated: a delay of 21900 ns
// reads 21 us, 700 s reads 11 min, but a bound of 11050 ns reads 12 us and one of 4250 ns reads
// 4.3 us.
TEST(ServiceStatusText, TellsTheBoardsHealthBesideTheOffsetOrWhyThereIsNone) {
    Reading r;
    r.boardUtc = Instant(seconds(1709296496));
    r.offset = -microseconds(1500);
    r.delay = nanoseconds(21900);
    // While locked, a bound that was not set is left out; in holdover the text says "error bound
    // unknown" instead.
    EXPECT_EQ(serviceStatusText(r), "locked; offset -0.001500 s, delay 21 us");
    r.bound = TimeErrorBound::of(nanoseconds(11050));
    EXPECT_EQ(serviceStatusText(r), "locked, error bound 12 us; offset -0.001500 s, delay 21 us");
    r.state = BoardState::Holdover;
    r.sinceReferenceLost = milliseconds(12900);
    r.bound = TimeErrorBound::unknown();
    EXPECT_EQ(serviceStatusText(r),
              "holdover, reference lost 12 s ago, error bound unknown; offset -0.001500 s, delay 21 us");
    r.sinceReferenceLost = minutes(12) + seconds(30);
    r.bound = TimeErrorBound::of(nanoseconds(4250));
    EXPECT_EQ(serviceStatusText(r),
              "holdover, reference lost 12 min ago, error bound 4.3 us; offset -0.001500 s, delay 21 us");
    r.result = ReadingResult::NotSynchronized;
    r.state = BoardState::Unlocked;
    r.sinceReferenceLost = seconds(700);
    r.bound = TimeErrorBound::unknown();
    EXPECT_EQ(serviceStatusText(r), "unlocked, reference lost 11 min ago; no reading: board not synchronized");
    // A zero duration drops the "reference lost" part altogether, and it stays zero for the failed
    // state below.
    r.sinceReferenceLost = {};
    EXPECT_EQ(serviceStatusText(r), "unlocked; no reading: board not synchronized");
    r.result = ReadingResult::TimeFailed;
    r.state = BoardState::Failed;
    EXPECT_EQ(serviceStatusText(r), "failed; no reading: time request failed");
}

// The satellites come with the readings, read by the worker: the sink never
// asks the board.
TEST(MetricsSink, SatellitesAreTheReadingsAndTheBoardIsNeverAsked) {
    velk::testing::EmulatorFixture emulator(0x9070);
    velk::testing::TempDir dir;
    DaemonShared shared;
    shared.board = emulator.open();
    setDeviceName(shared, "velktest0");
    MetricsSink sink(shared, dir.path() + "/m.prom", failureReasons(false));
    // The sink is begun before its first take; if that fails, the file checks below would mean
    // nothing.
    ASSERT_TRUE(sink.begin());
    Reading r;
    r.result = ReadingResult::NotSynchronized;
    r.receiver = BoardReceiver::Satellites;
    r.satellitesTracked = 6;
    sink.take(r);
    std::string text = velk::testing::readFile(dir.path() + "/m.prom").value_or("");
    // The newline in the pattern ends the number, so 60 or 6.5 would not match.
    EXPECT_NE(text.find("velk_board_satellites_tracked{device=\"velktest0\"} 6\n"), std::string::npos) << text;
    r.receiver = BoardReceiver::None;
    // Without a count the whole family has to vanish from the rewritten file; a 0 would claim a
    // receiver that sees nothing.
    r.satellitesTracked.reset();
    sink.take(r);
    text = velk::testing::readFile(dir.path() + "/m.prom").value_or("");
    EXPECT_EQ(text.find("velk_board_satellites_tracked"), std::string::npos) << text;
    // Both readings count although neither gave an offset.
    EXPECT_NE(text.find("velk_sync_readings_total{device=\"velktest0\"} 2"), std::string::npos) << text;
    EXPECT_EQ(emulator.requestCount(velk::protocol::kSatInfo), 0u);
    VELK_close(shared.board);
}

// An inner pause that records each length and passes at once.
class RecordingPause final : public PauseClock {
public:
    std::vector<milliseconds> lengths;
    std::stop_source *stopAfter = nullptr;  // requests a stop in the second pause
    // A fixed value, so that a test can tell that the outer clock passes on the inner one's time.
    nanoseconds now() override { return nanoseconds(42); }
    bool pause(milliseconds length, std::stop_token stop) override {
        lengths.push_back(length);
        // The stop comes after the length is recorded and before the token is checked, so the
        // second pause is both listed and reported as interrupted.
        if (stopAfter != nullptr && lengths.size() == 2) stopAfter->request_stop();
        return !stop.stop_requested();
    }
};

// 350 ms at a period of 100 ms gives three full parts and a rest of 50 ms, with one signal for
// each part, the short one included.
TEST(KeepAlivePause, CutsThePauseAtThePeriodAndSendsAtEachPart) {
    RecordingPause inner;
    int sent = 0;
    KeepAlivePauseClock pause(inner, 100ms, [&] { ++sent; });
    EXPECT_TRUE(pause.pause(350ms, {}));
    EXPECT_EQ(inner.lengths, (std::vector<milliseconds>{100ms, 100ms, 100ms, 50ms}));
    EXPECT_EQ(sent, 4);
    EXPECT_EQ(pause.now(), nanoseconds(42));
}

// An interval of 0 gives a period of 0, which means no cutting and no signals rather than endless
// empty parts.
TEST(KeepAlivePause, WithoutAPeriodThePauseIsWholeAndSilent) {
    RecordingPause inner;
    int sent = 0;
    KeepAlivePauseClock pause(inner, keepAlivePeriod(0us), [&] { ++sent; });
    EXPECT_TRUE(pause.pause(350ms, {}));
    EXPECT_EQ(inner.lengths, (std::vector<milliseconds>{350ms}));
    EXPECT_EQ(sent, 0);
}

TEST(KeepAlivePause, AStopEndsItAndNothingMoreIsSent) {
    RecordingPause inner;
    std::stop_source source;
    inner.stopAfter = &source;
    int sent = 0;
    KeepAlivePauseClock pause(inner, 100ms, [&] { ++sent; });
    // 1000 ms would make ten parts; the stop in the second leaves two lengths and two signals, and
    // the false result reaches the caller.
    EXPECT_FALSE(pause.pause(1000ms, source.get_token()));
    EXPECT_EQ(inner.lengths.size(), 2u);
    EXPECT_EQ(sent, 2);
}

// The interval is cut to whole milliseconds, 1500 us to 1 ms. 300 us would become 0, which stands
// for no keep-alive, so it is raised to 1 ms; only an interval of 0 gives 0.
TEST(KeepAlivePause, PeriodFromTheInterval) {
    EXPECT_EQ(keepAlivePeriod(15s), 15000ms);
    EXPECT_EQ(keepAlivePeriod(1500us), 1ms);
    EXPECT_EQ(keepAlivePeriod(300us), 1ms) << "never a zero period";
    EXPECT_EQ(keepAlivePeriod(0us), 0ms);
}

}  // namespace
}  // namespace syncwright
