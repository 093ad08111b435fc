// syncwright --headless run as a service would run it, in-process against the
// emulated board: the notifications a service manager receives (ready after
// the first reading, the offset as status, watchdog keep-alives that stop
// while a board call hangs, stopping), and the metrics file it rewrites after
// each reading, also from the window's worker.
#include <sys/eventfd.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "board_reading.h"
#include "board_time.h"
#include "child_process.h"
#include "chrony_listener.h"
#include "emulator_fixture.h"
#include "fakes.h"
#include "headless.h"
#include "headless_run_fixture.h"
#include "metrics_sink.h"
#include "notify_socket.h"
#include "scratch_shm_unit.h"
#include "shm_segment.h"
#include "window_worker.h"
#include "velk_protocol.h"
#include "missing_program.h"

namespace {

using namespace std::chrono;
using namespace syncwright;
using syncwright::testing::Datagram;
using syncwright::testing::FakeHostClock;
using syncwright::testing::FakePauseClock;
using syncwright::testing::FakePrivilege;
using syncwright::testing::NotifySocket;
using syncwright::testing::RecordingMessages;
using syncwright::testing::ScratchShmUnit;
using syncwright::testing::utcInstant;
namespace proto = velk::protocol;

// The value of `series` (name and labels as written) in a metrics text.
std::optional<double> valueOf(const std::string &text, const std::string &series) {
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);)
        if (line.size() > series.size() && line.compare(0, series.size(), series) == 0 && line[series.size()] == ' ')
            return std::strtod(line.c_str() + series.size() + 1, nullptr);
    return std::nullopt;
}

const std::string kDevice = "{device=\"velktest0\"}";
std::string failures(const char *reason) {
    return "velk_sync_failures_total{device=\"velktest0\",reason=\"" + std::string(reason) + "\"}";
}

// A headless run on its own thread; the test stops it through an eventfd.
class ServiceRun : public syncwright::testing::HeadlessRunFixture {
protected:
    void SetUp() override {
        unsetenv("WATCHDOG_PID");
        HeadlessRunFixture::SetUp();
        std::ofstream(work.path() + "/daemon.ini") << "velktest0\n1\n0\n";
        ASSERT_EQ(emulator.endpoint().command("offset 0.250000"), "ok");
        ASSERT_EQ(emulator.endpoint().command("satellites 7"), "ok");
    }
    void TearDown() override {
        HeadlessRunFixture::TearDown();
        unsetenv("WATCHDOG_USEC");
    }

    HeadlessOptions options() const {
        HeadlessOptions o;
        o.configPath = work.path() + "/daemon.ini";
        o.configNamed = true;
        o.choice.feeds = {Feed::Chrony};
        o.choice.chronySocket = work.path() + "/chrony.sock";  // nobody listens: reported, never fatal
        o.choice.samples = 1;
        return o;
    }
    // `pause` null: the steady clock, for the watchdog's real time.
    void start(const HeadlessOptions &o, PauseClock *pause) { HeadlessRunFixture::start(o, services(pause)); }
};

// What arrives, with when it arrived.
struct Received {
    std::string text;
    steady_clock::time_point at;
};

// Datagrams until one starting with `prefix` (included), nothing more
// within `silence`, or 10 s in all; the last entry is the awaited one when it
// came.
std::vector<Received> receiveUntil(NotifySocket &manager, const std::string &prefix, milliseconds silence) {
    std::vector<Received> all;
    const auto end = steady_clock::now() + 10s;
    while (steady_clock::now() < end) {
        const std::optional<Datagram> d = manager.receive(silence);
        if (!d) break;
        all.push_back({d->text, steady_clock::now()});
        if (d->text.starts_with(prefix)) break;
    }
    return all;
}

// The longest time between keep-alives in `received` (from `since`).
milliseconds longestKeepAliveGap(const std::vector<Received> &received, steady_clock::time_point since) {
    milliseconds longest{0};
    steady_clock::time_point last = since;
    for (const Received &r : received) {
        if (r.text != "WATCHDOG=1") continue;
        longest = std::max(longest, duration_cast<milliseconds>(r.at - last));
        last = r.at;
    }
    return longest;
}

// WATCHDOG_USEC of 300 ms: keep-alives due every 150 ms.
constexpr milliseconds kWatchdog{300};

TEST_F(ServiceRun, ReadyAfterTheFirstReadingThenStatusKeepAlivesAndStopping) {
    NotifySocket manager(false);
    setenv("WATCHDOG_USEC", std::to_string(duration_cast<microseconds>(kWatchdog).count()).c_str(), 1);
    start(options(), nullptr);

    const auto ready = manager.receive(5s);
    ASSERT_TRUE(ready) << log();
    EXPECT_EQ(ready->text, "READY=1\nSTATUS=locked, error bound 100 ns; offset +0.250000 s, delay 0 us");
    EXPECT_EQ(emulator.requestCount(proto::kTime), 1u) << "ready only once a reading is taken";
    const auto readyAt = steady_clock::now();

    // The one-second pause, fed by keep-alives, then the next reading's status.
    const auto received = receiveUntil(manager, "STATUS=", 3s);
    ASSERT_FALSE(received.empty());
    EXPECT_EQ(received.back().text, "STATUS=locked, error bound 100 ns; offset +0.250000 s, delay 0 us");
    int keepAlives = 0;
    for (const Received &r : received) keepAlives += r.text == "WATCHDOG=1" ? 1 : 0;
    EXPECT_GE(keepAlives, 5) << "a 1 s pause at 150 ms";
    EXPECT_LT(longestKeepAliveGap(received, readyAt), kWatchdog);

    EXPECT_EQ(stop(), kHeadlessStopped);
    const auto rest = receiveUntil(manager, "STOPPING=1", 2s);
    ASSERT_FALSE(rest.empty());
    EXPECT_EQ(rest.back().text, "STOPPING=1\nSTATUS=stopping");
}

TEST_F(ServiceRun, ABoardCallThatHangsStopsTheKeepAlivesUntilItReturns) {
    NotifySocket manager(false);
    setenv("WATCHDOG_USEC", std::to_string(duration_cast<microseconds>(kWatchdog).count()).c_str(), 1);
    start(options(), nullptr);
    ASSERT_TRUE(manager.receive(5s)) << log();
    const std::size_t requestsBefore = emulator.requests().size();

    // Every reply now waits a second of the emulated board's clock, which
    // stands still: the next reading's first board call hangs.
    ASSERT_EQ(emulator.endpoint().command("delay 1000"), "ok");
    const auto delaySetAt = steady_clock::now();
    const auto quiet = receiveUntil(manager, "STATUS=", 4 * kWatchdog);
    const auto lastHeard = quiet.empty() ? delaySetAt : quiet.back().at;
    EXPECT_GE(steady_clock::now() - lastHeard, 4 * kWatchdog) << "keep-alives went on during the hanging call";
    ASSERT_TRUE(quiet.empty() || !quiet.back().text.starts_with("STATUS=")) << "the reading went through";
    EXPECT_GT(emulator.requests().size(), requestsBefore) << "the silence is the hanging call's";
    for (const Received &r : quiet) EXPECT_EQ(r.text, "WATCHDOG=1");

    // The call returns: readings and keep-alives go on.
    ASSERT_EQ(emulator.endpoint().command("clear-faults"), "ok");
    emulator.clock().advance(seconds(1));
    const auto after = receiveUntil(manager, "WATCHDOG=1", 5s);
    ASSERT_FALSE(after.empty());
    EXPECT_EQ(after.back().text, "WATCHDOG=1");
    EXPECT_EQ(stop(), kHeadlessStopped);
}

TEST_F(ServiceRun, OutsideAServiceManagerThePauseIsNotCut) {
    unsetenv("NOTIFY_SOCKET");
    setenv("WATCHDOG_USEC", "300000", 1);  // meaningless without a socket
    FakePauseClock pause;
    start(options(), &pause);
    ASSERT_TRUE(pause.runCycle());
    EXPECT_EQ(stop(), kHeadlessStopped);
    EXPECT_EQ(pause.lengths(), (std::vector<milliseconds>{1000ms, 1000ms}));
}

// The metrics file of a run, read back after each reading.
class MetricsRun : public ServiceRun {
protected:
    std::string metricsPath() const { return work.path() + "/run/syncwright.prom"; }
    HeadlessOptions withMetrics() const {
        HeadlessOptions o = options();
        o.choice.metricsFile = metricsPath();
        return o;
    }
    std::string metrics() const { return velk::testing::readFile(metricsPath()).value_or(""); }

    void SetUp() override {
        ServiceRun::SetUp();
        ASSERT_EQ(mkdir((work.path() + "/run").c_str(), 0755), 0);
    }
    FakePauseClock pause;
};

TEST_F(MetricsRun, EachReadingRewritesTheFileWithItsValues) {
    start(withMetrics(), &pause);
    ASSERT_TRUE(pause.awaitPause(1));
    std::string text = metrics();
    EXPECT_EQ(valueOf(text, "velk_board_synchronized" + kDevice), 1.0) << text;
    EXPECT_EQ(valueOf(text, "velk_board_offset_seconds" + kDevice), 0.25);
    EXPECT_EQ(valueOf(text, "velk_board_read_delay_seconds" + kDevice), 0.0);
    EXPECT_EQ(valueOf(text, "velk_board_satellites_tracked" + kDevice), 7.0);
    EXPECT_EQ(valueOf(text, "velk_sync_readings_total" + kDevice), 1.0);
    EXPECT_EQ(valueOf(text, failures("unsynchronized")), 0.0);
    EXPECT_EQ(valueOf(text, failures("board_error")), 0.0);
    const double hostNow = static_cast<double>(emulator.clock().now().time_since_epoch() / 1ns) / 1e9;
    EXPECT_EQ(valueOf(text, "velk_sync_last_success_timestamp_seconds" + kDevice), hostNow);
    EXPECT_EQ(text.find("seconds_refused"), std::string::npos) << "the chrony feed never refuses seconds";

    ASSERT_TRUE(pause.runCycle());
    EXPECT_EQ(valueOf(metrics(), "velk_sync_readings_total" + kDevice), 2.0);

    // The board loses its reference: the last offset stays, the failure is counted.
    ASSERT_EQ(emulator.endpoint().command("reference off"), "ok");
    ASSERT_TRUE(pause.runCycle());
    text = metrics();
    EXPECT_EQ(valueOf(text, "velk_board_synchronized" + kDevice), 0.0) << text;
    EXPECT_EQ(valueOf(text, "velk_sync_readings_total" + kDevice), 3.0);
    EXPECT_EQ(valueOf(text, failures("unsynchronized")), 1.0);
    EXPECT_EQ(valueOf(text, failures("board_error")), 0.0);
    EXPECT_EQ(valueOf(text, "velk_board_offset_seconds" + kDevice), 0.25);
    EXPECT_EQ(valueOf(text, "velk_sync_last_success_timestamp_seconds" + kDevice), hostNow);

    // A failed board call.
    ASSERT_EQ(emulator.endpoint().command("reference on"), "ok");
    ASSERT_EQ(emulator.endpoint().command("fail 1 error sync-status"), "ok") << emulator.endpoint().command("help");
    ASSERT_TRUE(pause.runCycle());
    text = metrics();
    EXPECT_EQ(valueOf(text, failures("board_error")), 1.0) << text;
    EXPECT_EQ(valueOf(text, "velk_sync_readings_total" + kDevice), 4.0);
    EXPECT_EQ(stop(), kHeadlessStopped);
}

TEST_F(MetricsRun, TheChronyFeedsSamplesAreCountedSentOrFailed) {
    const std::string sent = "velk_feed_samples_sent_total{device=\"velktest0\",feed=\"chrony\"}";
    const std::string failed = "velk_feed_samples_failed_total{device=\"velktest0\",feed=\"chrony\"}";
    start(withMetrics(), &pause);  // before chronyd listens
    ASSERT_TRUE(pause.awaitPause(1));
    std::string text = metrics();
    EXPECT_EQ(valueOf(text, sent), 0.0) << text;
    EXPECT_EQ(valueOf(text, failed), 1.0);
    {
        syncwright::testing::ChronyListener chronyd(options().choice.chronySocket);
        ASSERT_TRUE(pause.runCycle());
        ASSERT_TRUE(pause.runCycle());
        text = metrics();
        EXPECT_EQ(valueOf(text, sent), 2.0) << text;
        EXPECT_EQ(valueOf(text, failed), 1.0);
        EXPECT_EQ(chronyd.received().size(), 2u);
    }
    // A reading without an instant gives no sample: neither count moves.
    ASSERT_EQ(emulator.endpoint().command("reference off"), "ok");
    ASSERT_TRUE(pause.runCycle());
    text = metrics();
    EXPECT_EQ(valueOf(text, "velk_sync_readings_total" + kDevice), 4.0) << text;
    EXPECT_EQ(valueOf(text, sent), 2.0);
    EXPECT_EQ(valueOf(text, failed), 1.0);
    EXPECT_EQ(stop(), kHeadlessStopped);
}

TEST_F(MetricsRun, PromtoolAcceptsTheFileBeforeAndAfterFailures) {
    const std::string promtool = velk::testing::findProgram("promtool");
    if (promtool.empty()) VELK_SKIP_MISSING("promtool (Debian package prometheus)");
    start(withMetrics(), &pause);
    ASSERT_TRUE(pause.awaitPause(1));
    for (int round = 0; round < 2; ++round) {
        const auto checked = velk::testing::runProgram({promtool, "check", "metrics"}, work.path(), metricsPath());
        EXPECT_EQ(checked.exitCode, 0) << checked.output << metrics();
        EXPECT_EQ(checked.output, "") << metrics();
        ASSERT_EQ(emulator.endpoint().command("reference off"), "ok");
        ASSERT_TRUE(pause.runCycle());
    }
    EXPECT_EQ(stop(), kHeadlessStopped);
}

TEST_F(MetricsRun, AFileThatCannotBeWrittenIsReportedOnceAndTheRunGoesOn) {
    HeadlessOptions o = withMetrics();
    o.choice.metricsFile = work.path() + "/missing/syncwright.prom";
    start(o, &pause);
    ASSERT_TRUE(pause.runCycle());
    ASSERT_TRUE(pause.runCycle());
    EXPECT_EQ(stop(), kHeadlessStopped);
    const std::string text = log();
    const auto first = text.find("metrics file " + o.choice.metricsFile + ": No such file or directory");
    ASSERT_NE(first, std::string::npos) << text;
    EXPECT_EQ(text.find("metrics file", first + 1), std::string::npos) << text;
}

// The board goes away under the run, its connection dropped and then its
// emulator restarted: the run goes on, failed in the metrics and the status
// while the board is away, and every feed takes its readings again once it
// is back.
TEST_F(MetricsRun, ABoardThatGoesAwayIsOpenedAgainAndEveryFeedResumes) {
    NotifySocket manager(false);
    syncwright::testing::ChronyListener chronyd(options().choice.chronySocket);
    ScratchShmUnit unit(186);
    HeadlessOptions o = withMetrics();
    o.choice.feeds.push_back(Feed::Shm);
    o.choice.shmUnit = unit.unit();
    start(o, &pause);
    ASSERT_TRUE(pause.awaitPause(1));
    std::string problem;
    const auto segment = ShmSegment::attach(unit.unit(), problem);
    ASSERT_TRUE(segment) << problem;
    const std::string failed = "velk_board_state{device=\"velktest0\",state=\"failed\"}";
    const std::string locked = "velk_board_state{device=\"velktest0\",state=\"locked\"}";
    auto statuses = [&] {
        std::vector<std::string> all;
        while (const auto d = manager.receive(100ms)) all.push_back(d->text);
        return all;
    };
    EXPECT_EQ(statuses(),
              (std::vector<std::string>{"READY=1\nSTATUS=locked, error bound 100 ns; offset +0.250000 s, delay 0 us"}));

    emulator.endpoint().device().dropConnections();
    ASSERT_TRUE(pause.runCycle());  // the reading finds the board gone
    EXPECT_EQ(valueOf(metrics(), failed), 1.0) << metrics();
    ASSERT_TRUE(pause.runCycle());  // a second later the board, still served, is opened and read
    EXPECT_EQ(valueOf(metrics(), locked), 1.0) << metrics();
    EXPECT_EQ(chronyd.received().size(), 2u) << "the first reading's sample and the one after the drop";

    emulator.endpoint().stop();
    ::testing::internal::CaptureStdout();  // each failed open prints its "Last error" line
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(pause.runCycle()) << i;
        EXPECT_EQ(valueOf(metrics(), failed), 1.0) << metrics();
    }
    ::testing::internal::GetCapturedStdout();
    const int shmCountAway = segment->fields().count;
    EXPECT_TRUE(chronyd.received().empty()) << "nothing served while the board is away";
    emulator.endpoint().start();
    ASSERT_TRUE(pause.runCycle());

    const std::string text = metrics();
    EXPECT_EQ(valueOf(text, locked), 1.0) << text;
    EXPECT_EQ(valueOf(text, "velk_sync_readings_total" + kDevice), 7.0);
    EXPECT_EQ(valueOf(text, failures("board_error")), 4.0);
    EXPECT_EQ(chronyd.received().size(), 1u) << "the chrony feed resumes";
    EXPECT_EQ(segment->fields().count, shmCountAway + 2) << "and the shared-memory one";
    EXPECT_EQ(pause.lengths(), (std::vector<milliseconds>{1s, 1s, 1s, 1s, 2s, 4s, 1s}));
    const std::vector<std::string> told = statuses();
    ASSERT_EQ(told.size(), 6u);
    for (std::size_t i : {0u, 2u, 3u, 4u}) EXPECT_TRUE(told[i].starts_with("STATUS=failed")) << i << ": " << told[i];
    EXPECT_EQ(told[1], "STATUS=locked, error bound 100 ns; offset +0.250000 s, delay 0 us");
    EXPECT_EQ(told[5], "STATUS=locked, error bound 100 ns; offset +0.250000 s, delay 0 us");
    EXPECT_EQ(stop(), kHeadlessStopped);

    const std::string lines = log();
    std::size_t gone = 0;
    for (auto at = lines.find("no answer; its handle is closed"); at != std::string::npos;
         at = lines.find("no answer; its handle is closed", at + 1))
        ++gone;
    EXPECT_EQ(gone, 2u) << "told once each time it goes:\n" << lines;
    for (const char *once : {"syncwright: board velktest0: opened again, answering after 1 s\n",
                             "syncwright: board velktest0: opened again, answering after 3 s\n"})
        EXPECT_NE(lines.find(once), std::string::npos) << lines;
}

// A board that refuses its close at the end is asked again, as the
// window's is, so the run leaves none open.
TEST_F(ServiceRun, ACloseTheBoardRefusesAtTheEndIsAskedAgain) {
    FakePauseClock pause;
    start(options(), &pause);
    ASSERT_TRUE(pause.awaitPause(1));
    emulator.board().failNext(1, velk::emu::Fault::Error, proto::kClose);
    EXPECT_EQ(stop(), kHeadlessStopped);
    EXPECT_EQ(emulator.requestCount(proto::kClose), 2u);
    EXPECT_EQ(emulator.requests().back().code, proto::kClose);
    EXPECT_NE(log().find("syncwright: closing the board failed (status 14)\n"), std::string::npos) << log();
}

// While the board is away the watchdog is still fed: the waits between the
// tries are pauses like the others.
TEST_F(ServiceRun, TheWatchdogIsFedWhileTheBoardIsAway) {
    NotifySocket manager(false);
    setenv("WATCHDOG_USEC", std::to_string(duration_cast<microseconds>(kWatchdog).count()).c_str(), 1);
    start(options(), nullptr);
    ASSERT_TRUE(manager.receive(5s)) << log();
    emulator.endpoint().device().dropConnections();
    const auto droppedAt = steady_clock::now();
    // The failed reading, the one-second wait fed by keep-alives, and the
    // reading of the board opened again.
    auto received = receiveUntil(manager, "STATUS=failed", 3s);
    ASSERT_FALSE(received.empty());
    EXPECT_TRUE(received.back().text.starts_with("STATUS=failed")) << received.back().text;
    const auto away = receiveUntil(manager, "STATUS=locked", 4s);
    ASSERT_FALSE(away.empty());
    EXPECT_EQ(away.back().text, "STATUS=locked, error bound 100 ns; offset +0.250000 s, delay 0 us");
    received.insert(received.end(), away.begin(), away.end());
    EXPECT_LT(longestKeepAliveGap(received, droppedAt), kWatchdog);
    EXPECT_EQ(stop(), kHeadlessStopped);
}

// The window's worker writes the same file beside setting the clock.
TEST(WindowWorkerMetrics, TheSteppingWorkerCountsItsReadings) {
    velk::testing::EmulatorFixture emulator;
    velk::testing::TempDir work;
    FakeHostClock host;
    FakePrivilege privilege;
    RecordingMessages messages;
    FakePauseClock pause;
    DaemonShared shared;
    shared.board = emulator.open();
    ASSERT_NE(shared.board, nullptr);
    ASSERT_TRUE(setDeviceName(shared, "velktest0"));
    shared.pauseMs = 1000;
    shared.running.store(1);
    // Seconds the stepping reading accepts at once.
    emulator.board().setBoardTime(utcInstant(2024, 3, 1, 10, 20, 30'500'000));
    const std::string path = work.path() + "/syncwright.prom";
    WorkerServices services{host, privilege, messages, pause};
    {
        std::jthread worker(
            [&](std::stop_token stop) { syncwright::testing::runWindowWorker(shared, services, stop, path); });
        ASSERT_TRUE(pause.runCycle());
        ASSERT_TRUE(pause.runCycle());
        shared.running.store(0);
        worker.request_stop();
    }
    EXPECT_EQ(host.settings().size(), 2u) << "the clock is still set";
    const std::string text = velk::testing::readFile(path).value_or("");
    EXPECT_EQ(valueOf(text, "velk_sync_readings_total" + kDevice), 2.0) << text;
    EXPECT_EQ(valueOf(text, "velk_board_synchronized" + kDevice), 1.0);
    EXPECT_EQ(valueOf(text, failures("seconds_refused")), 0.0) << "the stepping reading can refuse seconds";
    releasePrivilege(shared, privilege);
    VELK_close(shared.board);
}

}  // namespace
