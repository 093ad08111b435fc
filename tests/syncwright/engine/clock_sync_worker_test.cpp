// The worker's cycle against an emulated board: pause, reading, clock
// setting, its messages, its privilege set-up, and how it ends.
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "board_time.h"
#include "clock_sync_worker.h"
#include "emulator_fixture.h"
#include "fakes.h"
#include "velk_protocol.h"
#include "worker_harness.h"

namespace {

using namespace std::chrono_literals;
using namespace syncwright;
using namespace syncwright::testing;
namespace proto = velk::protocol;
using velk::emu::Fault;

// 2024-03-01 10:20:30.5 UTC.
constexpr HostTime kBoardReading{2024, 3, 0, 1, 10, 20, 30, 500};

// Joins the worker when a scope ends, early or not, before the stand-ins
// of that scope which it uses go.
struct EndsWorker {
    // Refers to the fixture's pointer, so it may be declared before or after startWorker(), but it
    // must come after the locals that the worker uses.
    std::unique_ptr<WorkerThread> &worker;
    ~EndsWorker() { worker.reset(); }
};

class Worker : public ::testing::Test {
protected:
    void SetUp() override {
        // Seconds are given in microseconds here: 30'500'000 is 30.5 s, which gives the 30 and 500
        // ms of kBoardReading.
        emulator.board().setBoardTime(utcInstant(2024, 3, 1, 10, 20, 30'500'000));
        shared.board = emulator.open();
        ASSERT_NE(shared.board, nullptr);
        shared.pauseMs = 300000;
        shared.running = 1;
    }
    void TearDown() override {
        // The worker is joined before the board it reads from is closed.
        worker.reset();
        if (shared.board != nullptr) VELK_close(shared.board);
    }
    void startWorker() { worker = std::make_unique<WorkerThread>(shared, services()); }
    // The two pointers are followed when the worker starts, so pointing them elsewhere later has
    // no effect on a running worker.
    WorkerServices services() { return {*hostClock, privilege, *messages, pauseClock}; }

    velk::testing::EmulatorFixture emulator;
    DaemonShared shared;
    FakeHostClock fakeHost;
    HostClock *hostClock = &fakeHost;
    FakePrivilege privilege;
    RecordingMessages recorder;
    WorkerMessages *messages = &recorder;
    FakePauseClock pauseClock;
    std::unique_ptr<WorkerThread> worker;
};

TEST_F(Worker, SetsTheClockOneWholePauseAfterItsStartAndAfterEveryPause) {
    startWorker();
    ASSERT_TRUE(pauseClock.awaitPause(1));
    EXPECT_EQ(emulator.requests().size(), 0u) << "nothing is read before the first pause ends";
    EXPECT_TRUE(fakeHost.settings().empty());

    ASSERT_TRUE(pauseClock.runCycle());
    ASSERT_TRUE(pauseClock.runCycle());
    const auto settings = fakeHost.settings();
    ASSERT_EQ(settings.size(), 2u);
    EXPECT_FALSE(settings[0].local);
    EXPECT_EQ(settings[0].time, kBoardReading);
    // Two cycles make three pauses: the one at the start and one after each setting.
    EXPECT_EQ(pauseClock.lengths(), std::vector<std::chrono::milliseconds>(3, 300000ms));
    EXPECT_TRUE(recorder.shown().empty());
}

// The mode chooses which host clock is set. The time handed over is the same board reading as in
// UTC mode, with no conversion.
TEST_F(Worker, InLocalModeSetsTheLocalClock) {
    shared.useLocalTime = 1;
    startWorker();
    ASSERT_TRUE(pauseClock.runCycle());
    const auto settings = fakeHost.settings();
    ASSERT_EQ(settings.size(), 1u);
    EXPECT_TRUE(settings[0].local);
    EXPECT_EQ(settings[0].time, kBoardReading);
}

TEST_F(Worker, HandsTheRealClockLayerTheBoardsInstant) {
    std::vector<timespec> handed;
    std::mutex handedMutex;
    // The real layer with its last step replaced: the lambda records the timespec and returns 0
    // for success, so the machine's clock is not touched. It runs on the worker's thread, hence
    // the mutex.
    SystemHostClock realLayer([&](const timespec &ts) {
        std::lock_guard guard(handedMutex);
        handed.push_back(ts);
        return 0;
    });
    hostClock = &realLayer;
    startWorker();
    {
        // Joins the worker at the end of this block, so `handed` can be read below without the
        // lock and is not destroyed under a running worker.
        const EndsWorker ends{worker};
        ASSERT_TRUE(pauseClock.runCycle());
    }
    ASSERT_EQ(handed.size(), 1u);
    EXPECT_EQ(handed[0].tv_sec, 1709288430);  // 2024-03-01 10:20:30 UTC
    EXPECT_EQ(handed[0].tv_nsec, 500000000);
}

TEST_F(Worker, HoldsEveryIntervalUpToTheLargestInSixtyFourBits) {
    // Widened before the multiplication; as plain ints, 2147483647 * 1000 would overflow.
    shared.pauseMs = uint64_t{2147483647} * 1000;
    startWorker();
    ASSERT_TRUE(pauseClock.awaitPause(1));
    EXPECT_EQ(pauseClock.lengths().at(0), 2147483647000ms);
}

struct SkippedCase {
    const char *name;
    bool referencePresent;
    uint32_t failingCode;  // 0: no request fails
};

void PrintTo(const SkippedCase &c, std::ostream *os) { *os << c.name; }

class SkippedCycle : public Worker, public ::testing::WithParamInterface<SkippedCase> {};

// A failed reading is dropped in silence, and the worker waits out a whole pause before it tries
// again. The single status request after the first cycle rules out an immediate retry.
TEST_P(SkippedCycle, SetsNothingReportsNothingAndTriesAgainAfterTheNextPause) {
    const SkippedCase &c = GetParam();
    emulator.board().setReference(c.referencePresent);
    // Only the first request with this code fails, so the second cycle succeeds without anything
    // being reset.
    if (c.failingCode != 0) emulator.board().failNext(1, Fault::Error, c.failingCode);
    startWorker();

    ASSERT_TRUE(pauseClock.runCycle());
    EXPECT_TRUE(fakeHost.settings().empty());
    EXPECT_TRUE(recorder.shown().empty());
    EXPECT_EQ(emulator.requestCount(proto::kSyncStatus), 1u) << "one reading per interval";

    emulator.board().setReference(true);
    ASSERT_TRUE(pauseClock.runCycle());
    // The one setting comes from the second cycle, since the list was still empty after the first.
    ASSERT_EQ(fakeHost.settings().size(), 1u);
    EXPECT_EQ(fakeHost.settings()[0].time, kBoardReading);
    EXPECT_TRUE(recorder.shown().empty());
}

// One case for each request of a reading, status, time and date, and one where the requests
// succeed but the board has no reference.
INSTANTIATE_TEST_SUITE_P(Cases, SkippedCycle,
                         ::testing::Values(SkippedCase{"BoardNotSynchronized", false, 0},
                                           SkippedCase{"StatusRequestFails", true, proto::kSyncStatus},
                                           SkippedCase{"TimeRequestFails", true, proto::kTime},
                                           SkippedCase{"DateRequestFails", true, proto::kDate}),
                         [](const auto &info) { return std::string(info.param.name); });

struct RefusedCase {
    const char *name;
    int useLocalTime;
    int error;
    const char *message;
};

void PrintTo(const RefusedCase &c, std::ostream *os) { *os << c.name; }

class RefusedSetting : public Worker, public ::testing::WithParamInterface<RefusedCase> {};

// The refusal stays in force for both cycles, so the same text must come twice: a repeated error
// is not held back, and it does not end the worker. The fake lists refused settings too, hence two
// entries.
TEST_P(RefusedSetting, IsReportedWithItsCodeAtEveryCycle) {
    const RefusedCase &c = GetParam();
    shared.useLocalTime = c.useLocalTime;
    fakeHost.failWith(c.error);
    startWorker();
    ASSERT_TRUE(pauseClock.runCycle());
    ASSERT_TRUE(pauseClock.runCycle());
    EXPECT_EQ(recorder.shown(), std::vector<std::string>(2, c.message));
    EXPECT_EQ(fakeHost.settings().size(), 2u);
}

// The number in each text is the errno value, 1 for EPERM and 22 for EINVAL on Linux, and the mode
// decides which of the two call names is shown.
INSTANTIATE_TEST_SUITE_P(
    Cases, RefusedSetting,
    ::testing::Values(RefusedCase{"UtcWithoutPrivilege", 0, EPERM, "SetSystemTime Failed, error: 1"},
                      RefusedCase{"LocalWithoutPrivilege", 1, EPERM, "SetLocalTime Failed, error: 1"},
                      RefusedCase{"UtcInvalidDate", 0, EINVAL, "SetSystemTime Failed, error: 22"}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(Worker, WaitsForItsMessageToBeDismissedBeforeGoingOn) {
    std::mutex m;
    std::condition_variable cv;
    int notified = 0;
    MessageHandOff handOff([&] {
        std::lock_guard guard(m);
        ++notified;
        cv.notify_all();
    });
    messages = &handOff;
    fakeHost.failWith(EPERM);
    startWorker();
    const EndsWorker ends{worker};
    ASSERT_TRUE(pauseClock.awaitPause(1));
    // releaseOne() and not runCycle(), which would wait for a second pause that cannot come before
    // the dismissal.
    pauseClock.releaseOne();
    {
        std::unique_lock lock(m);
        ASSERT_TRUE(cv.wait_for(lock, kPatience, [&] { return notified == 1; }));
    }
    const auto pending = handOff.pending();
    ASSERT_TRUE(pending);
    EXPECT_EQ(pending->text, "SetSystemTime Failed, error: 1");
    EXPECT_EQ(pauseClock.entered(), 1) << "no further cycle while the message is up";

    // The serial says which message is dismissed, so it is taken from the pending one.
    handOff.dismiss(pending->serial);
    EXPECT_TRUE(pauseClock.awaitPause(2));
    EXPECT_FALSE(handOff.pending());
}

struct SetUpCase {
    FakePrivilege::Step failing;
    const char *message;
    bool tokenKept;
};

void PrintTo(const SetUpCase &c, std::ostream *os) { *os << c.message; }

class SetUpFailure : public Worker, public ::testing::WithParamInterface<SetUpCase> {};

// Set-up comes before the first pause, so a failure leaves no pause, no board request and no
// setting behind. `running` stays 1, and it takes a Stop to clear it.
TEST_P(SetUpFailure, ShowsItsMessageAndEndsTheWorkerWithRunningLeftSet) {
    const SetUpCase &c = GetParam();
    privilege.failAt(c.failing);
    startWorker();
    ASSERT_TRUE(worker->awaitEnd());
    EXPECT_EQ(recorder.shown(), std::vector<std::string>{c.message});
    EXPECT_EQ(shared.running.load(), 1);
    EXPECT_EQ(pauseClock.entered(), 0);
    EXPECT_EQ(emulator.requests().size(), 0u);
    EXPECT_TRUE(fakeHost.settings().empty());
    // The state is stored before the raise is tried, so it is still held when the raise fails. The
    // two earlier steps fail before there is a state to keep.
    EXPECT_EQ(static_cast<bool>(shared.privilegeToken), c.tokenKept);
}

// Tests are named by the step's number because the messages contain spaces and punctuation, which
// gtest does not allow in a test name.
INSTANTIATE_TEST_SUITE_P(Cases, SetUpFailure,
                         ::testing::Values(SetUpCase{FakePrivilege::LookUp,
                                                     "Do Not have sufficient Privileges to set time!", false},
                                           SetUpCase{FakePrivilege::TakeState, "Cannot open process token!!", false},
                                           SetUpCase{FakePrivilege::Raise, "Cannot adjust token privileges!!", true}),
                         [](const auto &info) { return "Step" + std::to_string(info.param.failing); });

TEST_F(Worker, KeepsTheStateItRaisedThePrivilegeOn) {
    startWorker();
    ASSERT_TRUE(pauseClock.awaitPause(1));
    ASSERT_TRUE(shared.privilegeToken);
    // Clearing the privilege at the end works on the stored state, so it has to be the very one
    // that was raised, not a second copy.
    EXPECT_EQ(privilege.lastRaised(), shared.privilegeToken.get());
}

// The pause is never released here, so the worker can end only through the stop request.
TEST_F(Worker, AStopDuringThePauseEndsItAtOnceWithoutAnotherReading) {
    startWorker();
    ASSERT_TRUE(pauseClock.awaitPause(1));
    shared.running = 0;
    worker->requestStop();
    ASSERT_TRUE(worker->awaitEnd());
    EXPECT_EQ(pauseClock.entered(), 1);
    EXPECT_EQ(emulator.requests().size(), 0u);
    EXPECT_TRUE(fakeHost.settings().empty());
}

// Without a stop request the worker does not notice the cleared flag until its pause is over. It
// then checks the flag before reading, so the board sees no request.
TEST_F(Worker, RunningClearedDuringThePauseEndsItWhenThePauseIsOver) {
    startWorker();
    ASSERT_TRUE(pauseClock.awaitPause(1));
    shared.running = 0;
    pauseClock.releaseOne();
    ASSERT_TRUE(worker->awaitEnd());
    EXPECT_EQ(emulator.requests().size(), 0u);
    EXPECT_TRUE(fakeHost.settings().empty());
}

}  // namespace
