// Start, Stop and the window's end as the window drives them: one worker at
// a time, joined before its board is replaced or closed and before the
// privilege is let go, and a prompt Stop.
#include <chrono>
#include <cstddef>
#include <filesystem>
#include <condition_variable>
#include <future>
#include <mutex>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "clock_sync_controller.h"
#include "emulator_fixture.h"
#include "fakes.h"
#include "recording_log.h"
#include "window_worker.h"
#include "velk_protocol.h"

namespace {

using namespace std::chrono_literals;
using namespace syncwright;
using namespace syncwright::testing;
namespace proto = velk::protocol;

// Drives the window's controller through start, stop and shutdown against an emulated board, with
// fakes for the host clock, the privilege, the messages and the pause. A start opens the board
// into the shared state and sets a worker going; the tests follow that worker by waiting for its
// numbered pauses, which gives them fixed points at which to look at settings, requests and shared
// fields. The controller refers to the shared state and the fakes, so it has to be ended before
// they go. Lifecycle cases repeat the rules under two worker policies, and counts of descriptors
// and threads show that nothing is left behind.
std::size_t entriesIn(const char *dir) {
    std::size_t n = 0;
    for ([[maybe_unused]] const auto &entry : std::filesystem::directory_iterator(dir)) ++n;
    return n;
}

// Ends the controller's worker when a test body ends, early or not, before
// the test's own stand-ins that it uses go.
struct EndsController {
    std::optional<WindowController> &controller;
    ~EndsController() { controller.reset(); }
};

// Holds one controller with everything it refers to; tests that need another message sink or pause
// replace the controller.
class Controller : public ::testing::Test {
protected:
    void SetUp() override {
        // Seconds the reading accepts at once.
        emulator.board().setBoardTime(emulator.clock().now() - std::chrono::seconds(26));
        makeController(recorder);
    }
    void TearDown() override { controller.reset(); }
    // The old controller goes first, so there are never two over the same shared state.
    void makeController(WorkerMessages &messages) {
        controller.reset();
        controller.emplace(shared, WorkerServices{host, privilege, messages, pauseClock});
    }

    velk::testing::EmulatorFixture emulator;
    DaemonShared shared;
    FakeHostClock host;
    FakePrivilege privilege;
    RecordingMessages recorder;
    // Stands in for the wait between readings: a worker stays in its pause until the test releases
    // it, so a 60 s interval costs no time.
    FakePauseClock pauseClock;
    // Declared last because it refers to the members above; members are destroyed in reverse
    // order.
    std::optional<WindowController> controller;
};

// The interval is given in seconds and kept in milliseconds, so 60 becomes 60000. The second start
// must be turned away before it touches the board, which is why the open count stays at 1.
TEST_F(Controller, StartOpensTheBoardAndStartsOneWorker) {
    ASSERT_EQ(controller->start(emulator.name(), 60), StartResult::Started);
    EXPECT_EQ(shared.running.load(), 1);
    ASSERT_NE(shared.board, nullptr);
    EXPECT_EQ(std::string(shared.deviceName), emulator.name());
    EXPECT_EQ(shared.pauseMs, 60000u);
    ASSERT_TRUE(pauseClock.awaitPause(1));
    EXPECT_EQ(pauseClock.lengths().at(0), 60000ms);

    EXPECT_EQ(controller->start(emulator.name(), 60), StartResult::AlreadyRunning);
    EXPECT_EQ(emulator.requestCount(proto::kOpen), 1u);
    EXPECT_EQ(pauseClock.maxInside(), 1);
}

// 2147483647 s is 2147483647000 ms, far past 32 bits; a product cut to 32 bits would leave
// 4294966296.
TEST_F(Controller, TheLargestIntervalIsHeldWhole) {
    ASSERT_EQ(controller->start(emulator.name(), 2147483647), StartResult::Started);
    EXPECT_EQ(shared.pauseMs, 2147483647000u);
    ASSERT_TRUE(pauseClock.awaitPause(1));
    EXPECT_EQ(pauseClock.lengths().at(0), 2147483647000ms);
}

struct RefusedStart {
    const char *name;
    // A std::string and not a C string, so that a name can carry a NUL inside it.
    std::string deviceName;
    uint64_t interval;
    StartResult result;
};

void PrintTo(const RefusedStart &c, std::ostream *os) { *os << c.name; }

// Controller already derives from Test, so the parameter comes in through the interface;
// TestWithParam would bring in a second Test base.
class StartRefused : public Controller, public ::testing::WithParamInterface<RefusedStart> {};

// Whichever check refuses, the daemon must look as if no start was made: not running, no board, no
// worker, and no request seen by the emulator.
TEST_P(StartRefused, LeavesTheDaemonStoppedWithoutABoard) {
    const RefusedStart &c = GetParam();
    ::testing::internal::CaptureStdout();  // a failed open prints its "Last error" line
    EXPECT_EQ(controller->start(c.deviceName, c.interval), c.result);
    ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(shared.running.load(), 0);
    EXPECT_EQ(shared.board, nullptr);
    EXPECT_FALSE(controller->hasWorker());
    EXPECT_EQ(emulator.requests().size(), 0u);
}

// The two intervals lie one step outside 1 to 2147483647. The explicit length 11 keeps the NUL and
// the x after it in the name; without it the string would end at "velktest0".
INSTANTIATE_TEST_SUITE_P(
    Cases, StartRefused,
    ::testing::Values(RefusedStart{"IntervalZero", "velktest0", 0, StartResult::BadInterval},
                      RefusedStart{"IntervalPastTheRange", "velktest0", 2147483648, StartResult::BadInterval},
                      RefusedStart{"NameOf32Characters", std::string(32, 'v'), 60, StartResult::BadDeviceName},
                      RefusedStart{"NameWithANul", std::string("velktest0\0x", 11), 60, StartResult::BadDeviceName},
                      RefusedStart{"MissingDevice", "absent0", 60, StartResult::DeviceOpenFailed}),
    [](const auto &info) { return std::string(info.param.name); });

// Name and pause are stored before the open is tried, so they stay after it fails; 90 s is kept as
// 90000 ms.
TEST_F(Controller, AFailedOpenKeepsTheNewNameAndPauseAndItsStatus) {
    ::testing::internal::CaptureStdout();
    ASSERT_EQ(controller->start("absent0", 90), StartResult::DeviceOpenFailed);
    ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(controller->lastOpenStatus(), VELK_OPEN_FAILED);
    EXPECT_EQ(std::string(shared.deviceName), "absent0");
    EXPECT_EQ(shared.pauseMs, 90000u);
}

// The worker is held in its first pause, before any reading. Stop must end it there: a second
// pause, a status request or a clock setting would mean it had gone round once more.
TEST_F(Controller, StopDuringThePauseEndsTheWorkerWithoutAnotherSettingAndKeepsTheBoard) {
    ASSERT_EQ(controller->start(emulator.name(), 60), StartResult::Started);
    ASSERT_TRUE(pauseClock.awaitPause(1));
    controller->stop();
    EXPECT_FALSE(controller->hasWorker());
    EXPECT_EQ(shared.running.load(), 0);
    EXPECT_EQ(pauseClock.entered(), 1);
    EXPECT_EQ(emulator.requestCount(proto::kSyncStatus), 0u);
    EXPECT_TRUE(host.settings().empty());

    ASSERT_NE(shared.board, nullptr);
    // Asks the board directly through the handle left in the shared state, which answers only if
    // the connection is still open.
    VelkDate date{};
    EXPECT_EQ(VELK_getDate(shared.board, &date), VELK_SUCCESS) << "Stop does not close the board";
}

// The interval is about 68 years, so a stop that did not wake the pause would hang in its join
// instead of merely being slow.
TEST_F(Controller, StopWakesTheRealPauseAtOnce) {
    SignallingPause pause;
    EndsController ends{controller};
    // emplace destroys the fixture's controller before it builds this one. The pause is a local,
    // which is why the guard above must end the controller first.
    controller.emplace(shared, WorkerServices{host, privilege, recorder, pause});
    ASSERT_EQ(controller->start(emulator.name(), 2147483647), StartResult::Started);
    // Without this wait, stop could come before the worker is in its pause and the wake-up would
    // go untested.
    ASSERT_TRUE(pause.awaitEntered());
    const auto before = std::chrono::steady_clock::now();
    controller->stop();
    EXPECT_LT(std::chrono::steady_clock::now() - before, 5s);
    EXPECT_FALSE(controller->hasWorker());
}

// A failed clock setting makes the worker hand over a message and wait for its dismissal. Stop has
// to free it from that wait, and the hand-off must then work again for the next worker instead of
// letting its message through at once.
TEST_F(Controller, StopLetsGoOfAWorkerWaitingOnItsMessageAndTheNextStartWaitsAgain) {
    std::mutex m;
    std::condition_variable cv;
    int notified = 0;
    // The callback counts under the mutex because the test thread reads the same count in
    // awaitNotified.
    MessageHandOff handOff([&] {
        std::lock_guard guard(m);
        ++notified;
        cv.notify_all();
    });
    auto awaitNotified = [&](int n) {
        std::unique_lock lock(m);
        return cv.wait_for(lock, kPatience, [&] { return notified >= n; });
    };
    EndsController ends{controller};
    makeController(handOff);
    // Makes the clock setting fail, which is what brings the worker to its message.
    host.failWith(EPERM);

    ASSERT_EQ(controller->start(emulator.name(), 60), StartResult::Started);
    pauseClock.releaseOne();
    ASSERT_TRUE(awaitNotified(1));
    // Stop must not wait on the message nobody dismissed.
    auto stopped = std::async(std::launch::async, [&] { controller->stop(); });
    // Stop runs on another thread so that a hang becomes a test failure. Dismissing the message
    // then lets the worker go on, as otherwise the get below would block for good.
    if (stopped.wait_for(kPatience) != std::future_status::ready) {
        ADD_FAILURE() << "Stop is stuck behind the worker's message";
        if (const auto p = handOff.pending()) handOff.dismiss(p->serial);
    }
    stopped.get();
    EXPECT_FALSE(controller->hasWorker());
    EXPECT_FALSE(handOff.pending());

    ASSERT_EQ(controller->start(emulator.name(), 60), StartResult::Started);
    ASSERT_TRUE(pauseClock.awaitPause(2));
    pauseClock.releaseOne();
    ASSERT_TRUE(awaitNotified(2));
    const auto pending = handOff.pending();
    ASSERT_TRUE(pending) << "the new worker's message waits for its dismissal";
    // Still 2, as the worker has not gone on to its next pause while the message is pending; the
    // dismissal below brings the third.
    EXPECT_EQ(pauseClock.entered(), 2);
    handOff.dismiss(pending->serial);
    EXPECT_TRUE(pauseClock.awaitPause(3));
}

// The privilege is raised on the worker, so start reports Started although the set-up then fails.
// Running stays 1 after the failure, and a further start is refused until stop clears it.
TEST_F(Controller, AfterAFailedSetUpStopAndStartTryAgain) {
    privilege.failAt(FakePrivilege::Raise);
    ASSERT_EQ(controller->start(emulator.name(), 60), StartResult::Started);
    ASSERT_TRUE(recorder.awaitShown(1));
    EXPECT_EQ(recorder.shown().at(0), "Cannot adjust token privileges!!");
    EXPECT_EQ(shared.running.load(), 1);
    EXPECT_EQ(controller->start(emulator.name(), 60), StartResult::AlreadyRunning);

    controller->stop();
    EXPECT_EQ(shared.running.load(), 0);
    privilege.failAt(FakePrivilege::None);
    ASSERT_EQ(controller->start(emulator.name(), 60), StartResult::Started);
    EXPECT_TRUE(pauseClock.awaitPause(1));
}

TEST_F(Controller, ShutdownJoinsThenClearsThePrivilegeThenClosesTheBoard) {
    ASSERT_EQ(controller->start(emulator.name(), 60), StartResult::Started);
    ASSERT_TRUE(pauseClock.awaitPause(1));
    // Kept only to compare addresses after shutdown, which empties the shared token; it must not
    // be used as a capability state then.
    const cap_t token = shared.privilegeToken.get();
    ASSERT_NE(token, nullptr);

    EXPECT_EQ(controller->shutdown(), VELK_SUCCESS);
    EXPECT_FALSE(controller->hasWorker());
    EXPECT_EQ(privilege.clearCalls(), 1);
    EXPECT_EQ(privilege.lastCleared(), token);
    EXPECT_FALSE(shared.privilegeToken);
    EXPECT_EQ(shared.board, nullptr);
    ASSERT_FALSE(emulator.requests().empty());
    EXPECT_EQ(emulator.requests().back().code, proto::kClose);

    EXPECT_EQ(controller->shutdown(), VELK_SUCCESS) << "a second end has nothing left to do";
    EXPECT_EQ(privilege.clearCalls(), 1);
}

// Waits (up to 10 s) until this process holds `count` descriptors: the
// in-process board closes its side of a connection on its own thread.
bool descriptorsSettleAt(std::size_t count) {
    for (int i = 0; i < 10000; ++i) {
        // Listing /proc/self/fd opens a descriptor that is itself listed. The earlier count
        // included it too, so the two compare evenly.
        if (entriesIn("/proc/self/fd") == count) return true;
        std::this_thread::sleep_for(1ms);
    }
    return false;
}

// The board of a previous Start whose device went away (the emulator ended
// the connection) is released at the next Start; one that refuses its close
// is asked again at the next occasion. Either way nothing stays open.
TEST_F(Controller, ABoardGoneOrRefusingItsCloseIsNotLeftOpen) {
    const struct {
        const char *what;
        bool drop;    // the emulator ends every connection after the first Start
        bool refuse;  // the board refuses the first close request
        // With a refused close there are three: the refused one, its repeat, and the close of the
        // second board. With the device gone only the second board is asked.
        std::size_t closeRequests;
    } cases[] = {
        {"device gone", true, false, 1},  // the gone board is released without a request
        {"close refused", false, true, 3},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const std::size_t fdsBefore = entriesIn("/proc/self/fd");
        // The emulator is shared by both cases, so its log is emptied to count the close requests
        // of one case alone.
        emulator.board().clearLog();
        ASSERT_EQ(controller->start(emulator.name(), 60), StartResult::Started);
        controller->stop();
        // Done after stop, so no worker is there to notice the loss; the next start finds the
        // stale handle.
        if (c.drop) emulator.endpoint().device().dropConnections();
        if (c.refuse) emulator.board().failNext(1, velk::emu::Fault::Error, proto::kClose);
        ASSERT_EQ(controller->start(emulator.name(), 60), StartResult::Started);
        controller->stop();
        EXPECT_EQ(controller->shutdown(), VELK_SUCCESS);
        EXPECT_EQ(emulator.requestCount(proto::kClose), c.closeRequests);
        EXPECT_TRUE(descriptorsSettleAt(fdsBefore));
    }
}

// The rules of the one lifecycle hold for the window's workers and for a
// service's (first reading at once, an end signal, a log for the board's
// going and coming back) alike.
struct LifecycleCase {
    const char *name;
    FirstReading first;
};

void PrintTo(const LifecycleCase &c, std::ostream *os) { *os << c.name; }

class Lifecycle : public Controller, public ::testing::WithParamInterface<LifecycleCase> {
protected:
    // The base set-up prepares the board time and a plain controller, which is then replaced by
    // one with the policy under test. Its end callback and log refer to members of this class,
    // which are destroyed before the base's controller; the inherited TearDown ends the controller
    // before that matters.
    void SetUp() override {
        Controller::SetUp();
        controller.emplace(shared, WorkerServices{host, privilege, recorder, pauseClock}, std::string{},
                           WorkerPolicy{GetParam().first, log, [this] { ended.bump(); }});
    }
    bool atOnce() const { return GetParam().first == FirstReading::AtOnce; }

    RecordingLog log;
    // Workers ended, counted on their threads.
    struct {
        std::mutex mutex;
        std::condition_variable changed;
        int count = 0;
        void bump() {
            std::lock_guard guard(mutex);
            ++count;
            changed.notify_all();
        }
        int load() {
            std::lock_guard guard(mutex);
            return count;
        }
        // The predicate is checked before waiting, so a worker that has already ended is not
        // missed; false means the time ran out.
        bool await(int n) {
            std::unique_lock lock(mutex);
            return changed.wait_for(lock, kPatience, [&] { return count >= n; });
        }
    } ended;
};

// Open and run are the two halves of start. After a failed open, run reports that failure again; a
// good open returns no result and leaves the worker to run. At the first pause the service policy
// has set the clock once, the window policy not yet.
TEST_P(Lifecycle, OpenThenRunReadsFirstAsThePolicySaysAndTheEndIsSignalled) {
    ::testing::internal::CaptureStdout();  // a failed open prints its "Last error" line
    EXPECT_EQ(controller->open("absent0", 60), StartResult::DeviceOpenFailed);
    ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(controller->run(), StartResult::DeviceOpenFailed);
    ASSERT_FALSE(controller->open(emulator.name(), 60).has_value());
    EXPECT_EQ(shared.running.load(), 0) << "open starts nothing";
    EXPECT_FALSE(controller->hasWorker());
    ASSERT_EQ(controller->run(), StartResult::Started);
    ASSERT_TRUE(pauseClock.awaitPause(1));
    EXPECT_EQ(host.settings().size(), atOnce() ? 1u : 0u);
    EXPECT_EQ(controller->run(), StartResult::AlreadyRunning);
    EXPECT_EQ(ended.load(), 0);
    controller->stop();
    // No wait is needed, since stop joins the worker; the worker further down ends by itself and
    // has to be awaited.
    EXPECT_EQ(ended.load(), 1) << "signalled as the stopped worker ends";

    // A worker whose feeds cannot begin ends by itself, and says so.
    privilege.failAt(FakePrivilege::Raise);
    ASSERT_EQ(controller->start(emulator.name(), 60), StartResult::Started);
    ASSERT_TRUE(recorder.awaitShown(1));
    EXPECT_TRUE(ended.await(2));
    EXPECT_EQ(shared.running.load(), 1) << "running left set, as the window expects";
}

// Traced by pauses: the drop comes during the first, the next cycle finds the board gone and
// clears the shared pointer, and the one after opens it and sets the clock. That makes three
// pauses of 60 s and two opens.
TEST_P(Lifecycle, ABoardDroppedUnderTheWorkerIsOpenedAgainAndReadAfterTheWait) {
    ASSERT_EQ(controller->start(emulator.name(), 60), StartResult::Started);
    ASSERT_TRUE(pauseClock.awaitPause(1));
    // 1 under the service policy, which has read already, and 0 under the window policy, so the
    // later check counts from here.
    const std::size_t setBefore = host.settings().size();
    emulator.endpoint().device().dropConnections();
    ASSERT_TRUE(pauseClock.runCycle());  // the reading finds it gone
    EXPECT_EQ(shared.board, nullptr);
    ASSERT_TRUE(pauseClock.runCycle());  // opened again and read
    EXPECT_NE(shared.board, nullptr);
    EXPECT_EQ(host.settings().size(), setBefore + 1);
    EXPECT_EQ(pauseClock.lengths(), (std::vector<std::chrono::milliseconds>{60s, 60s, 60s}))
        << "no try sooner than the interval";
    EXPECT_EQ(emulator.requestCount(proto::kOpen), 2u);
    EXPECT_EQ(log.count("no answer"), 1) << log.all();
    EXPECT_EQ(log.count("opened again, answering"), 1) << log.all();
    EXPECT_EQ(controller->shutdown(), VELK_SUCCESS);
    // The lost board was let go without a request, so the single close belongs to the second one.
    EXPECT_EQ(emulator.requestCount(proto::kClose), 1u) << "the board opened again is closed at the end";
}

// The shared pointer is cleared even though the close failed, yet the second shutdown sends the
// request again: the controller must keep hold of a refused board apart from the shared state.
TEST_P(Lifecycle, ACloseTheBoardRefusesIsAskedAgainAtTheNextEnd) {
    ASSERT_EQ(controller->start(emulator.name(), 60), StartResult::Started);
    ASSERT_TRUE(pauseClock.awaitPause(1));
    emulator.board().failNext(1, velk::emu::Fault::Error, proto::kClose);
    EXPECT_EQ(controller->shutdown(), VELK_REQUEST_FAILED);
    EXPECT_EQ(shared.board, nullptr);
    EXPECT_EQ(controller->shutdown(), VELK_SUCCESS);
    EXPECT_EQ(emulator.requestCount(proto::kClose), 2u);
    EXPECT_EQ(emulator.requests().back().code, proto::kClose);
}

INSTANTIATE_TEST_SUITE_P(Policies, Lifecycle,
                         ::testing::Values(LifecycleCase{"Window", FirstReading::AfterPause},
                                           LifecycleCase{"Service", FirstReading::AtOnce}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(ControllerCycles, TwoHundredStartsAndStopsLeaveNoWorkerThreadOrDescriptorBehind) {
    // A sanitizer runtime starts a helper thread of its own along with the
    // process's first thread: let that happen before counting.
    std::thread([] {}).join();
    // Taken before the emulator exists; the inner scope destroys it and the controller, so both
    // counts can be compared exactly afterwards.
    const std::size_t fdsBefore = entriesIn("/proc/self/fd");
    const std::size_t threadsBefore = entriesIn("/proc/self/task");
    {
        velk::testing::EmulatorFixture emulator;
        emulator.board().setBoardTime(emulator.clock().now() - std::chrono::seconds(26));  // at :30
        DaemonShared shared;
        FakeHostClock host;
        FakePrivilege privilege;
        RecordingMessages recorder;
        FakePauseClock pauseClock;
        WindowController controller(shared, WorkerServices{host, privilege, recorder, pauseClock});
        constexpr int kCycles = 200;
        int pauses = 0;
        for (int i = 0; i < kCycles; ++i) {
            ASSERT_EQ(controller.start(emulator.name(), 60), StartResult::Started) << "cycle " << i;
            // Pauses are numbered across all workers. Cycle 0 awaits pause 1; cycle 1 awaits pause
            // 2 and its reading leads to pause 3; cycle 2 therefore awaits pause 4.
            ASSERT_TRUE(pauseClock.awaitPause(++pauses)) << "cycle " << i;
            if (i % 2 == 1) {  // every other worker reads the board once
                ASSERT_TRUE(pauseClock.runCycle()) << "cycle " << i;
                ++pauses;
            }
            controller.stop();
            ASSERT_FALSE(controller.hasWorker());
        }
        EXPECT_EQ(controller.shutdown(), VELK_SUCCESS);
        EXPECT_EQ(pauseClock.maxInside(), 1);
        // Odd cycles alone run a reading, 100 of the 200, and each sets the clock once.
        EXPECT_EQ(host.settings().size(), std::size_t{kCycles / 2});
        EXPECT_EQ(emulator.requestCount(proto::kOpen), std::size_t{kCycles});
        // Stop leaves the board open, so 199 are closed by the following start and the last by
        // shutdown.
        EXPECT_EQ(emulator.requestCount(proto::kClose), std::size_t{kCycles}) << "each board closed once";
        EXPECT_EQ(emulator.requests().back().code, proto::kClose) << "nothing used the last board after its close";
    }
    EXPECT_EQ(entriesIn("/proc/self/fd"), fdsBefore);
    EXPECT_EQ(entriesIn("/proc/self/task"), threadsBefore);
}

}  // namespace
