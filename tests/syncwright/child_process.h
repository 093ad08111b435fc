// Programs a test starts: always bounded in time and stopped by their pid.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace velk::testing {

// The path of `name` found on PATH, or empty.
std::string findProgram(const std::string &name);

// A running child whose stdout and stderr go to a log file; killed (SIGTERM,
// then SIGKILL after a grace period) when the object goes.
class ChildProcess {
public:
    // Starts argv[0] (a path) with stdin from `stdinPath` (/dev/null when
    // empty) and stdout and stderr appended to `logPath`.
    ChildProcess(const std::vector<std::string> &argv, const std::string &logPath, const std::string &stdinPath = {});
    ~ChildProcess();
    ChildProcess(const ChildProcess &) = delete;
    ChildProcess &operator=(const ChildProcess &) = delete;

    pid_t pid() const { return pid_; }
    // The wait status once the child has ended; nullopt while it runs.
    std::optional<int> poll();
    // Waits up to `timeout` for the child to end on its own.
    std::optional<int> waitFor(std::chrono::milliseconds timeout);
    // SIGTERM, then SIGKILL if it is still there after `grace`. Returns the
    // wait status.
    int stop(std::chrono::milliseconds grace = std::chrono::milliseconds(3000));
    void kill(int signal);

private:
    pid_t pid_ = -1;
    std::optional<int> status_;
};

struct RunResult {
    int exitCode = -1;   // -1: killed by a signal or timed out
    std::string output;  // stdout and stderr together
};

// Runs argv to its end, at most `timeout`, stdin from `stdinPath` if given.
RunResult runProgram(const std::vector<std::string> &argv, const std::string &workDir,
                     const std::string &stdinPath = {},
                     std::chrono::milliseconds timeout = std::chrono::milliseconds(30000));

// The body of GET http://127.0.0.1:port/path, or nullopt when the
// connection or the request fails. Bounded by a few seconds.
std::optional<std::string> httpGet(unsigned short port, const std::string &path);

// A loopback TCP port nobody listened on a moment ago.
unsigned short unusedLoopbackPort();

// The whole of a file, or nullopt when it cannot be read.
std::optional<std::string> readFile(const std::string &path);

}  // namespace velk::testing
