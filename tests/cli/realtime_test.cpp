// --realtime of events drain and events wait: the host is asked for a
// real-time priority and locked memory; what it refuses is said on standard
// error and the command goes on as without the option. In-process with a
// host that answers as told, and as a child process that the kernel grants
// (as root) or refuses (without CAP_SYS_NICE and with an RLIMIT_RTPRIO of 0).
#include <cerrno>
#include <fstream>
#include <sstream>

#include <sched.h>
#include <unistd.h>

#include "child_process.h"
#include "cli_harness.h"

namespace {

using namespace velk::clitest;
using std::chrono::milliseconds;
using velk::testing::ChildProcess;

const std::string kPriorityRefused =
    "--realtime: no real-time priority (Operation not permitted): it needs CAP_SYS_NICE or an RLIMIT_RTPRIO of at "
    "least 10; going on at normal priority";
const std::string kLockingRefused =
    "--realtime: memory not locked (Cannot allocate memory): it needs CAP_IPC_LOCK or a larger RLIMIT_MEMLOCK; "
    "going on with memory that can be paged out";

// Two events recorded 250 us apart, and the command run with `args`.
Result runAfterTwoEvents(Velkctl &velkctl, const std::vector<std::string> &args) {
    EXPECT_EQ(velkctl.control("event"), "ok");
    velkctl.board.clock().advance(std::chrono::microseconds(250));
    EXPECT_EQ(velkctl.control("event"), "ok");
    return velkctl.run(args);
}

TEST(VelkctlRealtime, RefusalsAreToldAndTheCommandGoesOnAsWithout) {
    const struct {
        const char *what;
        velk::cli::RealtimeOutcome outcome;
        std::vector<std::string> told;
    } outcomes[] = {
        {"granted", {0, 0}, {}},
        {"priority refused", {EPERM, 0}, {kPriorityRefused}},
        {"memory locking refused", {0, ENOMEM}, {kLockingRefused}},
    };
    const struct {
        const char *name;
        std::vector<std::string> args;
    } commands[] = {
        {"events drain", {"--json", "events", "drain", "--count", "2"}},
        {"events wait", {"events", "wait"}},
    };
    for (const auto &command : commands) {
        SCOPED_TRACE(command.name);
        Velkctl plain;
        const Result without = runAfterTwoEvents(plain, command.args);
        ASSERT_EQ(without.exit, 0) << without;
        EXPECT_EQ(plain.host.realtimeRequests, 0) << "asked without --realtime";
        for (const auto &o : outcomes) {
            SCOPED_TRACE(o.what);
            Velkctl velkctl;
            velkctl.host.realtime = o.outcome;
            std::vector<std::string> args = command.args;
            args.push_back("--realtime");
            const Result r = runAfterTwoEvents(velkctl, args);
            EXPECT_EQ(velkctl.host.realtimeRequests, 1);
            EXPECT_EQ(r.exit, without.exit) << r;
            EXPECT_EQ(r.out, without.out);
            std::string told;
            for (const std::string &line : o.told) told += "velkctl: " + std::string(command.name) + ": " + line + "\n";
            EXPECT_EQ(r.err, told);
        }
    }
}

TEST(VelkctlRealtime, OnlyTheCommandsThatTakeEventsAsTheyComeHaveIt) {
    for (const std::vector<std::string> &args : {std::vector<std::string>{"heartbeat", "wait", "--realtime"},
                                                 {"match", "wait", "--realtime"},
                                                 {"events", "simulate", "--realtime"},
                                                 {"--realtime", "status"}}) {
        SCOPED_TRACE(args[0] + " " + args[1]);
        Velkctl velkctl;
        const Result r = velkctl.run(args);
        EXPECT_EQ(r.exit, 2) << r;
        EXPECT_EQ(velkctl.host.realtimeRequests, 0);
    }
}

// Whether this process holds capability `bit` in its effective set.
bool holdsCapability(int bit) {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("CapEff:", 0) == 0) return (std::stoull(line.substr(7), nullptr, 16) >> bit & 1) != 0;
    return false;
}

// A field of /proc/PID/status in kB ("VmLck:").
[[maybe_unused]] long statusKb(pid_t pid, const std::string &field) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind(field, 0) == 0) return std::stol(line.substr(field.size()));
    return -1;
}

TEST(VelkctlRealtimeProgram, GrantedTheDrainWaitsAtRealTimePriorityWithItsMemoryLocked) {
    constexpr int kSysNice = 23, kIpcLock = 14;
    if (!holdsCapability(kSysNice) || !holdsCapability(kIpcLock))
        GTEST_SKIP() << "needs CAP_SYS_NICE and CAP_IPC_LOCK (root)";
    Velkctl velkctl;
    ChildProcess child({VELKCTL_PATH, "-d", velkctl.board.name(), "--json", "events", "drain", "--realtime"});
    ASSERT_TRUE(velk::emutest::eventually([&] { return velkctl.boardState("waiters") == "1"; })) << child.err();
    // Its children would not inherit the priority.
    EXPECT_EQ(sched_getscheduler(child.pid()), SCHED_FIFO | SCHED_RESET_ON_FORK);
    sched_param param{};
    ASSERT_EQ(sched_getparam(child.pid(), &param), 0);
    EXPECT_EQ(param.sched_priority, 10);
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
    // (A sanitizer's shadow memory is too large to lock: the drain then says
    // so and goes on, as for any refused lock.)
    EXPECT_GT(statusKb(child.pid(), "VmLck:"), 0);
#endif

    ASSERT_EQ(velkctl.control("event"), "ok");
    ASSERT_TRUE(child.awaitOutput("\"event\":1")) << child.err();
    child.kill(SIGINT);
    std::optional<int> exit;
    for (int i = 0; i < 100 && !exit; ++i) {
        velkctl.board.clock().advance(milliseconds(100));
        exit = child.exitWithin(milliseconds(100));
    }
    EXPECT_EQ(exit, 0);
    EXPECT_EQ(child.err(), "");
}

TEST(VelkctlRealtimeProgram, RefusedTheDrainSaysSoAndTakesEveryEventAsBefore) {
    Velkctl velkctl;
    for (int i = 0; i < 3; ++i) ASSERT_EQ(velkctl.control("event"), "ok");
    // No CAP_SYS_NICE (root drops it from the bounding set, so that the
    // program does not get it) and no real-time priority allowed by limit.
    std::vector<std::string> command{"/usr/bin/prlimit", "--rtprio=0", VELKCTL_PATH, "-d",      velkctl.board.name(),
                                     "--json",           "events",     "drain",      "--count", "3",
                                     "--realtime"};
    if (geteuid() == 0)
        command.insert(command.begin(), {"/usr/bin/setpriv", "--inh-caps=-all", "--bounding-set=-sys_nice"});
    ChildProcess child(command);
    ASSERT_EQ(child.exitWithin(kPatience), 0) << child.err();
    EXPECT_EQ(child.err(), "velkctl: events drain: " + kPriorityRefused + "\n");
    std::istringstream lines(child.out());
    int events = 0;
    for (std::string line; std::getline(lines, line);) events += line.starts_with("{\"event\":");
    EXPECT_EQ(events, 3);
}

}  // namespace
