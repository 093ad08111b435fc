// The velkctl program itself, linked to libvelk.so, as a child process:
// Ctrl-C ending a drain, exit statuses, and standard output holding nothing
// but velkctl's own output.
#include <csignal>
#include <sstream>

#include "child_process.h"
#include "cli_harness.h"

namespace {

using namespace velk::clitest;
using std::chrono::milliseconds;
using velk::testing::ChildProcess;

TEST(VelkctlProgram, CtrlCEndsADrainWithItsSummary) {
    Velkctl velkctl;
    for (int i = 0; i < 3; ++i) ASSERT_EQ(velkctl.control("event"), "ok");
    ChildProcess child({VELKCTL_PATH, "-d", velkctl.board.name(), "--json", "events", "drain"});
    ASSERT_TRUE(child.awaitOutput("\"event\":3")) << child.out() << child.err();
    child.kill(SIGINT);
    // The wait under way ends at its 100 ms on the board's clock.
    std::optional<int> exit;
    for (int i = 0; i < 100 && !exit; ++i) {
        velkctl.board.clock().advance(milliseconds(100));
        exit = child.exitWithin(milliseconds(100));
    }
    ASSERT_EQ(exit, 0) << child.err();
    std::istringstream lines(child.out());
    std::string line, last;
    int events = 0;
    while (std::getline(lines, line)) {
        events += line.starts_with("{\"event\":");
        last = line;
    }
    EXPECT_EQ(events, 3);
    EXPECT_TRUE(Contains(Json::parse(last), {{"summary", {{"events", 3}, {"end", "interrupt"}}}})) << last;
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
