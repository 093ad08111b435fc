// A program run as a child process with its output on pipes, waited for
// with a bound, and killed by its pid if still running at the end.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include <sys/types.h>

namespace velk::clitest {

class Child {
public:
    // Runs `program` with `args` in this process's environment.
    Child(const std::string &program, std::vector<std::string> args);
    ~Child();
    Child(const Child &) = delete;
    Child &operator=(const Child &) = delete;

    pid_t pid() const { return pid_; }
    void signal(int sig);
    // Reads the output until stdout holds `text`; false after `patience`.
    bool awaitOutput(const std::string &text, std::chrono::milliseconds patience = std::chrono::seconds(10));
    // The exit status (128 + the signal for a killed child) once the child
    // has exited within `patience`, with all its output read.
    std::optional<int> exitWithin(std::chrono::milliseconds patience);

    std::string out, err;

private:
    bool readFor(std::chrono::steady_clock::time_point until, bool exitToo);

    pid_t pid_ = -1;
    int fds_[2] = {-1, -1};
    int pidfd_ = -1;
    std::optional<int> status_;
};

}  // namespace velk::clitest
