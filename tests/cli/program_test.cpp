// The velkctl program itself, linked to libvelk.so, as a child process:
// stop signals ending a drain, exit statuses, and standard output holding nothing
// but velkctl's own output.
#include <csignal>
#include <fstream>
#include <sstream>

#include "child_process.h"
#include "cli_harness.h"

namespace {

using namespace velk::clitest;
using std::chrono::milliseconds;
using velk::testing::ChildProcess;

// Whether `pid` is alive with `signal` pending, not yet handled.
bool pending(pid_t pid, int signal) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    const uint64_t bit = uint64_t{1} << (signal - 1);
    for (std::string line; std::getline(status, line);)
        if (line.starts_with("State:") && line.find("zombie") != std::string::npos)
            return false;
        else if (line.starts_with("SigPnd:") || line.starts_with("ShdPnd:"))
            if (std::stoull(line.substr(7), nullptr, 16) & bit) return true;
    return false;
}

// Sends each signal once the one before has been handled, so that none
// merges with the next.
void sendHandled(ChildProcess &child, const std::vector<int> &signals) {
    for (int signal : signals) {
        child.kill(signal);
        ASSERT_TRUE(velk::emutest::eventually([&] { return !pending(child.pid(), signal); }));
    }
}

// Ctrl-C, SIGTERM, or both of `timeout`'s (to the child, then to its
// group) end a drain with its summary; a third signal ends it at once.
TEST(VelkctlProgram, OneOrTwoStopSignalsEndADrainWithItsSummaryAThirdAtOnce) {
    const struct {
        std::vector<int> signals;
        int exit;
    } cases[] = {
        {{SIGINT}, 0},
        {{SIGTERM, SIGTERM}, 0},
        {{SIGINT, SIGTERM}, 0},
        {{SIGINT, SIGINT, SIGINT}, 128 + SIGINT},
        {{SIGTERM, SIGTERM, SIGTERM}, 128 + SIGTERM},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.signals.size());
        SCOPED_TRACE(c.signals.back());
        Velkctl velkctl;
        for (int i = 0; i < 3; ++i) ASSERT_EQ(velkctl.control("event"), "ok");
        ChildProcess child({VELKCTL_PATH, "-d", velkctl.board.name(), "--json", "events", "drain"});
        ASSERT_TRUE(child.awaitOutput("\"event\":3")) << child.out() << child.err();
        // Waiting for a fourth, where a stop is noticed at the wait's end.
        ASSERT_TRUE(velk::emutest::eventually([&] { return velkctl.boardState("waiters") == "1"; }));
        sendHandled(child, c.signals);
        // The wait under way ends at its 100 ms on the board's clock.
        std::optional<int> exit = child.exitWithin(milliseconds(0));
        for (int i = 0; i < 100 && !exit; ++i) {
            velkctl.board.clock().advance(milliseconds(100));
            exit = child.exitWithin(milliseconds(100));
        }
        ASSERT_EQ(exit, c.exit) << child.err();
        std::istringstream lines(child.out());
        std::string line, last;
        int events = 0;
        while (std::getline(lines, line)) {
            events += line.starts_with("{\"event\":");
            last = line;
        }
        EXPECT_EQ(events, 3);
        if (c.exit == 0)
            EXPECT_TRUE(Contains(Json::parse(last), {{"summary", {{"events", 3}, {"end", "interrupt"}}}})) << last;
        else
            EXPECT_TRUE(last.starts_with("{\"event\":3")) << last;
    }
}

TEST(VelkctlProgram, ExitStatusesAndCleanStandardOutput) {
    const struct {
        const char *what;
        const char *control;
        const char *device;  // nullptr: the emulated board
        std::vector<std::string> args;
        int exit;
        bool jsonOut;
        std::string err;
    } cases[] = {
        {"synchronized", nullptr, nullptr, {"--json"}, 0, true, ""},
        {"not synchronized", "reference off", nullptr, {"--json", "status"}, 3, true, ""},
        {"no such board", nullptr, "nosuch0", {"--json", "time"}, 1, false, "No such file or directory"},
        {"refused", nullptr, nullptr, {"--json", "year", "set", "3000"}, 2, false, "YEAR must be"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        Velkctl velkctl;
        if (c.control) {
            ASSERT_EQ(velkctl.control(c.control), "ok");
        }
        std::vector<std::string> args{VELKCTL_PATH, "-d", c.device ? c.device : velkctl.board.name()};
        args.insert(args.end(), c.args.begin(), c.args.end());
        ChildProcess child(args);
        ASSERT_EQ(child.exitWithin(kPatience), c.exit) << child.err();
        if (c.jsonOut)
            EXPECT_NO_THROW(Json::parse(child.out())) << child.out();
        else
            EXPECT_EQ(child.out(), "");
        EXPECT_NE(child.err().find(c.err), std::string::npos) << child.err();
    }
}

TEST(VelkctlProgram, TellsItsVersion) {
    ChildProcess child({VELKCTL_PATH, "--version"});
    ASSERT_EQ(child.exitWithin(kPatience), 0);
    EXPECT_EQ(child.out(), "velkctl " VELK_VERSION_STRING "\n");
}

}  // namespace
