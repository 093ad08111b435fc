// The child processes tests start: output on pipes or in a log file, exit
// statuses, waits that end with the output or the child, and a child never
// left running.
#include <signal.h>
#include <sys/wait.h>

#include <cerrno>
#include <chrono>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "child_process.h"
#include "temp_dir.h"

namespace {

using namespace std::chrono_literals;
using velk::testing::ChildProcess;
using velk::testing::readFile;
using velk::testing::runProgram;
using velk::testing::TempDir;

std::vector<std::string> shell(const std::string &script) { return {"/bin/sh", "-c", script}; }

TEST(ChildProcess, OnPipesKeepsEachStreamAndTellsHowTheChildEnded) {
    const struct {
        const char *what;
        std::string script;
        int exit;
        std::string out, err;
    } cases[] = {
        {"exit status", "echo out; echo err >&2; exit 3", 3, "out\n", "err\n"},
        {"ended by a signal", "echo before; kill -TERM $$", 128 + SIGTERM, "before\n", ""},
        {"stdin is empty", "cat; echo done", 0, "done\n", ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        ChildProcess child(shell(c.script));
        EXPECT_EQ(child.exitWithin(10s), c.exit);
        EXPECT_EQ(child.out(), c.out);
        EXPECT_EQ(child.err(), c.err);
    }
}

TEST(ChildProcess, AChildWritingMoreThanAPipeHoldsIsReadWhileItIsWaitedFor) {
    ChildProcess child({"/usr/bin/head", "-c", "1000000", "/dev/zero"});
    ASSERT_TRUE(child.waitFor(10s));
    EXPECT_TRUE(WIFEXITED(*child.poll()));
    EXPECT_EQ(child.out().size(), 1000000u);
}

TEST(ChildProcess, AwaitOutputEndsWithTheTextOrWithStdout) {
    ChildProcess running(shell("echo ready; exec sleep 30"));
    EXPECT_TRUE(running.awaitOutput("ready"));
    EXPECT_FALSE(running.poll()) << "still running";
    EXPECT_TRUE(WIFSIGNALED(running.stop()));

    ChildProcess ended(shell("echo something else"));
    const auto before = std::chrono::steady_clock::now();
    EXPECT_FALSE(ended.awaitOutput("ready", 60s));
    EXPECT_LT(std::chrono::steady_clock::now() - before, 30s) << "waited for output after stdout ended";
}

TEST(ChildProcess, AnEnvironmentOfItsOwnReplacesThisProcesssOne) {
    ChildProcess child(shell("echo $ONLY ${HOME-unset}"), ChildProcess::Environment{{"ONLY=yes"}});
    EXPECT_EQ(child.exitWithin(10s), 0);
    EXPECT_EQ(child.out(), "yes unset\n");
}

TEST(ChildProcess, ToALogFileBothStreamsAreAppendedAndStdinComesFromAFile) {
    TempDir dir;
    const std::string log = dir.path() + "/child.log", input = dir.path() + "/input";
    std::ofstream(log) << "before\n";
    std::ofstream(input) << "typed\n";
    ChildProcess child(shell("cat; echo err >&2"), log, input);
    const auto status = child.waitFor(10s);
    ASSERT_TRUE(status);
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0);
    EXPECT_EQ(readFile(log), "before\ntyped\nerr\n");
    EXPECT_EQ(child.out(), "");
    EXPECT_THROW(child.awaitOutput("typed"), std::logic_error);
}

TEST(ChildProcess, StopEndsAChildThatIgnoresSigtermAndGoingAwayEndsAnyChild) {
    ChildProcess stubborn(shell("trap '' TERM; echo trapped; while :; do sleep 1; done"));
    ASSERT_TRUE(stubborn.awaitOutput("trapped"));
    const int status = stubborn.stop(200ms);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);

    pid_t pid = -1;
    {
        ChildProcess left(shell("exec sleep 30"));
        pid = left.pid();
    }
    EXPECT_EQ(::kill(pid, 0), -1) << "still running, or never reaped";
    EXPECT_EQ(errno, ESRCH);
}

TEST(RunProgram, GivesTheExitCodeAndTheOutputOrMinusOneAfterTheTimeOut) {
    TempDir dir;
    const auto done = runProgram(shell("echo out; echo err >&2; exit 4"), dir.path());
    EXPECT_EQ(done.exitCode, 4);
    EXPECT_EQ(done.output, "out\nerr\n");
    const auto late = runProgram(shell("exec sleep 30"), dir.path(), {}, 100ms);
    EXPECT_EQ(late.exitCode, -1);
}

}  // namespace
