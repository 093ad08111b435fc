// The board's oscillator: it follows the reference while synchronized and
// drifts on a seeded holdover from the instant it is not (reference lost or
// freewheel asked for), what truth tells of it, one seed one board, and what
// choosing an oscillator does to the board's time and frequency error.
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdint>
#include <string>

#include <gtest/gtest.h>

#include "oscillator/oscillator_class.h"
#include "oscillator_path.h"
#include "velk_protocol.h"
#include "wire_client.h"

namespace {

using namespace std::chrono;
using namespace velk::emutest;
using velk::emu::OscillatorPath;
using velk::testing::EmulatorFixture;
namespace proto = velk::protocol;

// The expected drift, computed apart from the emulated board. Holdovers count from 0, so the first
// loss of the reference is 0 and the next is 1. The name must be one that findOscillatorClass
// knows, as its result is dereferenced unchecked.
OscillatorPath pathOf(const char *name, uint64_t seed, uint64_t holdover) {
    return OscillatorPath(*oscillator::findOscillatorClass(name), seed, holdover);
}

// The path gives its error in seconds. Rounding to the nearest nanosecond, not truncating, is what
// makes the exact comparisons with error_ns and with the board's time hold.
int64_t errorNs(const OscillatorPath &path, nanoseconds since) { return std::llround(path.errorAt(since) * 1e9); }

// As truth writes y0 and D.
std::string scientific(double v) {
    char text[32];
    std::snprintf(text, sizeof text, "%.9e", v);
    return text;
}

std::string truthOf(EmulatorFixture &emulator) { return emulator.endpoint().command("truth"); }

std::string truthField(EmulatorFixture &emulator, const char *key) { return fieldOf(truthOf(emulator), key); }

// Positive when the board is ahead. The two separate reads belong to one instant because the
// fixture's clock stands still until a test advances it.
nanoseconds boardMinusClock(EmulatorFixture &emulator) { return emulator.board().boardTime() - emulator.clock().now(); }

TEST(Oscillator, TheBoardFollowsTheReferenceAndDriftsFromTheMomentItGoes) {
    EmulatorFixture emulator;
    ASSERT_EQ(emulator.endpoint().command("oscillator tcxo 42"), "ok");
    // Five synchronized hours come first, so a drift wrongly counted from the start of the board,
    // not from the loss, would show in the checks below.
    emulator.clock().advance(hours(5));
    EXPECT_EQ(truthOf(emulator),
              "ok error_ns=0 y0=0.000000000e+00 D=0.000000000e+00 since=none x0_ns=none wander_ns=0.000 "
              "oscillator=tcxo seed=42");

    ASSERT_EQ(emulator.endpoint().command("reference off"), "ok");
    emulator.clock().advance(hours(1));
    // Holdover 0, taken at one hour: the age runs from the loss of the reference, not over the six
    // hours since the start.
    const OscillatorPath first = pathOf("tcxo", 42, 0);
    const std::string truth = truthOf(emulator);
    EXPECT_EQ(fieldOf(truth, "error_ns"), std::to_string(errorNs(first, hours(1))));
    EXPECT_EQ(boardMinusClock(emulator), nanoseconds(errorNs(first, hours(1)))) << "what the board shows";
    EXPECT_EQ(fieldOf(truth, "y0"), scientific(first.frequencyOffset()));
    EXPECT_EQ(fieldOf(truth, "D"), scientific(first.aging()));
    // truth prints the wander to three decimals of a nanosecond, so it can differ from the
    // computed value by the rounding; the tolerance of 0.001 covers that.
    EXPECT_NEAR(std::stod(fieldOf(truth, "wander_ns")), first.wanderAt(hours(1)) * 1e9, 0.001);
    EXPECT_EQ(fieldOf(truth, "since"), "3600.000000000");
    // The error at the start of the holdover, zero here because no offset was set; the next test
    // starts from one that is not.
    EXPECT_EQ(fieldOf(truth, "x0_ns"), "0");

    // Back on the reference the board shows its time again; the next loss
    // is the seed's next holdover.
    ASSERT_EQ(emulator.endpoint().command("reference on"), "ok");
    EXPECT_EQ(truthField(emulator, "error_ns"), "0");
    EXPECT_EQ(truthField(emulator, "since"), "none");
    ASSERT_EQ(emulator.endpoint().command("reference off"), "ok");
    emulator.clock().advance(minutes(10));
    // Holdover 1 at ten minutes. A board that replayed its first path, or went on from the first
    // hour's drift, would give another error.
    EXPECT_EQ(truthField(emulator, "error_ns"), std::to_string(errorNs(pathOf("tcxo", 42, 1), minutes(10))));
}

TEST(Oscillator, FreewheelStartsTheHoldoverAndSynchronizeEndsIt) {
    Session s;
    ASSERT_EQ(s.emulator.endpoint().command("offset 0.000250"), "ok");
    ASSERT_EQ(s.emulator.endpoint().command("oscillator ocxo:5"), "ok");
    // Four zero bytes ask for freewheel; the call further down with a 1 in the lowest byte asks
    // for synchronization.
    ASSERT_EQ(s.client.call(proto::kSyncControl, Bytes{0, 0, 0, 0}).error, 0u);
    s.emulator.clock().advance(hours(2));
    // Losing the reference as well changes nothing: the board already runs free.
    ASSERT_EQ(s.emulator.endpoint().command("reference off"), "ok");
    ASSERT_EQ(s.emulator.endpoint().command("reference on"), "ok");
    s.emulator.clock().advance(hours(2));
    // 2 h + 2 h = 14400 s. Had the reference going off and on restarted the holdover, this would
    // read 7200.
    EXPECT_EQ(truthField(s.emulator, "since"), "14400.000000000");
    EXPECT_EQ(truthField(s.emulator, "x0_ns"), "250000");
    // The 250 us set as offset is the starting error, and the holdover's drift is added to it.
    EXPECT_EQ(truthField(s.emulator, "error_ns"), std::to_string(250000 + errorNs(pathOf("ocxo", 5, 0), hours(4))));

    ASSERT_EQ(s.client.call(proto::kSyncControl, Bytes{1, 0, 0, 0}).error, 0u);
    EXPECT_EQ(truthField(s.emulator, "error_ns"), "250000") << "the offset set, the reference's";
    EXPECT_EQ(truthField(s.emulator, "since"), "none");
}

TEST(Oscillator, OneSeedIsOneBoardInEitherSpelling) {
    EmulatorFixture emulator;
    // All three boards run on the fixture's one clock, so a single advance brings them to the same
    // instant and their truth lines can be compared as they are.
    auto &twin = emulator.addBoard(0x9070, "twin");
    auto &other = emulator.addBoard(0x9070, "other");
    ASSERT_EQ(emulator.endpoint().command("oscillator rubidium:9"), "ok");
    ASSERT_EQ(twin.command("oscillator rubidium 9"), "ok");
    ASSERT_EQ(other.command("oscillator rubidium 10"), "ok");
    for (auto *board : {&emulator.endpoint(), &twin, &other}) ASSERT_EQ(board->command("reference off"), "ok");
    emulator.clock().advance(hours(20));
    const std::string truth = truthOf(emulator);
    EXPECT_EQ(twin.command("truth"), truth);
    EXPECT_NE(fieldOf(other.command("truth"), "error_ns"), fieldOf(truth, "error_ns"));
    EXPECT_EQ(fieldOf(truth, "oscillator"), "rubidium");
    EXPECT_EQ(fieldOf(truth, "seed"), "9");
}

TEST(Oscillator, ChoosingAnOscillatorKeepsTheBoardsTime) {
    EmulatorFixture emulator;
    ASSERT_EQ(emulator.endpoint().command("frequency 100"), "ok");
    emulator.clock().advance(seconds(1000));  // 0.1 s gained
    ASSERT_EQ(emulator.endpoint().command("oscillator tcxo"), "ok");
    // The time gained stays as an offset although the frequency error that caused it is now
    // cleared: 100 ppm of 1000 s is 0.1 s.
    EXPECT_EQ(boardMinusClock(emulator), milliseconds(100));
    EXPECT_EQ(statusField(emulator.board(), "frequency-ppm"), "0");
    EXPECT_EQ(statusField(emulator.board(), "oscillator-class"), "tcxo");
    // No seed was given with the class, and the seed is then 0.
    EXPECT_EQ(statusField(emulator.board(), "oscillator-seed"), "0");

    // A freewheeling board starts the new oscillator's holdover at once.
    ASSERT_EQ(emulator.endpoint().command("reference off"), "ok");
    emulator.clock().advance(hours(3));
    // Read before the change and compared after it with the clock unmoved, so a difference could
    // come only from the command.
    const nanoseconds drifted = boardMinusClock(emulator);
    ASSERT_EQ(emulator.endpoint().command("oscillator ocxo 3"), "ok");
    EXPECT_EQ(boardMinusClock(emulator), drifted);
    EXPECT_EQ(truthField(emulator, "since"), "0.000000000");
    emulator.clock().advance(hours(1));
    // The count of holdovers starts again at 0 with the new oscillator, and its drift adds to what
    // the old one left behind.
    EXPECT_EQ(boardMinusClock(emulator), drifted + nanoseconds(errorNs(pathOf("ocxo", 3, 0), hours(1))));

    // None stops the drift where it stands, and takes a frequency error again.
    ASSERT_EQ(emulator.endpoint().command("oscillator none"), "ok");
    const nanoseconds stood = boardMinusClock(emulator);
    emulator.clock().advance(hours(1));
    EXPECT_EQ(boardMinusClock(emulator), stood);
    EXPECT_EQ(truthField(emulator, "since"), "none");
    ASSERT_EQ(emulator.endpoint().command("frequency -2"), "ok");
    // y0 is a plain fraction: -2 ppm is -2e-06.
    EXPECT_EQ(truthField(emulator, "y0"), "-2.000000000e-06");
}

TEST(Oscillator, AFrequencyErrorIsRefusedWhileTheBoardHasAClass) {
    EmulatorFixture emulator;
    ASSERT_EQ(emulator.endpoint().command("oscillator rubidium"), "ok");
    // The whole status line is kept, to show that the refused command changed nothing the line
    // reports.
    const std::string before = emulator.board().status();
    const std::string answer = emulator.endpoint().command("frequency 5");
    EXPECT_EQ(answer, "error: frequency is for an oscillator of none (see oscillator)");
    EXPECT_EQ(emulator.board().status(), before);
}

TEST(Oscillator, AMatchFallsDueAtTheDriftingBoardsTime) {
    Session s;
    ASSERT_EQ(s.emulator.endpoint().command("oscillator tcxo 42"), "ok");
    ASSERT_EQ(s.emulator.endpoint().command("reference off"), "ok");
    // Seed 42's TCXO runs 41 ppb slow: after two hours of the clock the
    // board is about 290 us behind, and reaches 14:34:56 that much later.
    const nanoseconds behind = nanoseconds(errorNs(pathOf("tcxo", 42, 0), hours(2)));
    // The steps below need a slow board. With a fast one the match would be due before the two
    // hours are up, and the last advance would be negative.
    ASSERT_LT(behind, -microseconds(200));
    // The clock starts at 12:34:56 on day 61, so this match lies exactly two hours ahead of it.
    ASSERT_EQ(s.client.call(proto::kMatchTime, matchInput(61, 14, 34, 56000000)).error, 0u);
    // The timeout and the advance are both two hours. The host clock reaches the match time at
    // that point, but the board is still short of it, so the wait times out.
    EXPECT_EQ(s.waitAcross(proto::kWaitMatch, 7200000, hours(2)), uint32_t{ETIMEDOUT});
    // Advancing by the lag brings the board to the match; the extra microsecond covers rounding
    // and the tiny drift during the lag itself. The timeout of 1000 ms lies far beyond that, so
    // only the match can end the wait with 0.
    EXPECT_EQ(s.waitAcross(proto::kWaitMatch, 1000, -behind + microseconds(1)), 0u);
}

}  // namespace
