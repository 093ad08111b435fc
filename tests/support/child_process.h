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

// A running child whose stdout and stderr go to a log file, or to pipes that
// this object reads into out() and err() whenever it waits on the child;
// killed (SIGTERM, then SIGKILL after a grace period) when the object goes.
// Between waits nobody reads the pipes: a child that writes more than they
// hold (64 KiB) is held up until the next wait, so a long-running program
// with much to say belongs in a log file.
class ChildProcess {
public:
    // The environment a child starts with in place of this process's own:
    // NAME=value entries.
    struct Environment {
        std::vector<std::string> entries;
    };

    // Starts argv[0] (a path) with stdin from `stdinPath` (/dev/null when
    // empty) and stdout and stderr appended to `logPath`.
    ChildProcess(const std::vector<std::string> &argv, const std::string &logPath, const std::string &stdinPath = {});
    // Starts argv[0] (a path) with stdin from /dev/null and stdout and
    // stderr on pipes, in this process's environment.
    explicit ChildProcess(const std::vector<std::string> &argv);
    // The same in `environment` alone.
    ChildProcess(const std::vector<std::string> &argv, const Environment &environment);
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

    // Its exit status (128 + the signal for a child a signal ended) once it
    // has ended within `patience`, with the output it left on the pipes
    // read; nullopt while it runs.
    std::optional<int> exitWithin(std::chrono::milliseconds patience);

    // With output on pipes only (std::logic_error otherwise): reads until
    // stdout holds `text`; false once stdout has ended without it or after
    // `patience`.
    bool awaitOutput(const std::string &text, std::chrono::milliseconds patience = std::chrono::seconds(10));
    // What the child has written so far on each pipe, as far as read.
    const std::string &out() const { return out_; }
    const std::string &err() const { return err_; }

private:
    void watchExit();
    void waitOnce(std::chrono::steady_clock::time_point until);
    bool readPipe(int which);
    void reaped(int status);

    pid_t pid_ = -1;
    int pidfd_ = -1;
    int pipes_[2] = {-1, -1};  // stdout, stderr; -1 once ended, or with a log file
    bool piped_ = false;
    std::optional<int> status_;
    std::string out_, err_;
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
