// velk-emulator run as a child process serving boards in a directory: started,
// watched for its "serving" line, measured through /proc, and killed by its
// pid. For tests and the fault soak, which need the real program (its
// process-wide limits, or killing it under its clients).
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include <sys/types.h>

namespace velk::testing {

class EmulatorProcess {
public:
    // Runs `program` --dir DIR ARGS... with its standard output read here
    // and its standard error discarded. Throws std::runtime_error when it
    // cannot be started.
    EmulatorProcess(const std::string &program, const std::string &dir, const std::vector<std::string> &args);
    // Kills it (SIGKILL) if it still runs, and reaps it.
    ~EmulatorProcess();
    EmulatorProcess(const EmulatorProcess &) = delete;
    EmulatorProcess &operator=(const EmulatorProcess &) = delete;

    pid_t pid() const { return pid_; }

    // Reads its output until it says it serves DIR/NAME; false when it ended
    // or `patience` went by first.
    bool awaitServing(const std::string &name, std::chrono::milliseconds patience = std::chrono::seconds(10));

    // Its wait status when it has ended by itself, without waiting; nullopt
    // while it runs.
    std::optional<int> endedBy();

    // SIGKILL, then reaps it.
    void kill();

    // The numbers of the descriptors it holds, in order.
    std::vector<int> descriptors() const;
    // Its user plus system CPU time so far, in clock ticks.
    long cpuTicks() const;

private:
    std::string dir_;
    pid_t pid_ = -1;
    int out_ = -1;
    bool reaped_ = false;
    std::string output_;
};

}  // namespace velk::testing
