// velkctl: the process around run(): its streams, the host's clocks and
// Ctrl-C.
#include <csignal>
#include <iostream>
#include <thread>

#include <unistd.h>

#include "velkctl.h"

namespace {

volatile std::sig_atomic_t stopSignals = 0;

// The first two ask to stop: `timeout` sends its signal twice, to the child
// and then to its process group. A third ends the process at once, as the
// signal would have.
void onStopSignal(int signal) {
    stopSignals = stopSignals + 1;
    if (stopSignals >= 3) {
        std::signal(signal, SIG_DFL);
        std::raise(signal);
    }
}

class ProcessHost final : public velk::cli::Host {
public:
    std::chrono::system_clock::time_point utcNow() override { return std::chrono::system_clock::now(); }
    void sleepUntil(std::chrono::system_clock::time_point t) override { std::this_thread::sleep_until(t); }
    std::chrono::nanoseconds steadyNow() override { return std::chrono::steady_clock::now().time_since_epoch(); }

    void catchStopRequests() override {
        struct sigaction action {};
        action.sa_handler = onStopSignal;
        sigemptyset(&action.sa_mask);
        // Both signals count towards the third.
        sigaddset(&action.sa_mask, SIGINT);
        sigaddset(&action.sa_mask, SIGTERM);
        sigaction(SIGINT, &action, nullptr);
        sigaction(SIGTERM, &action, nullptr);
    }
    bool stopRequested() override { return stopSignals != 0; }
    bool errIsTerminal() override { return isatty(STDERR_FILENO) == 1; }
    velk::cli::RealtimeOutcome enterRealtime() override { return velk::cli::enterRealtime(); }
};

}  // namespace

int main(int argc, char **argv) {
    // Has to come before the first use of the streams, as its effect after earlier output is
    // implementation-defined.
    std::ios::sync_with_stdio(false);
    ProcessHost host;
    const std::vector<std::string> args(argv + 1, argv + argc);
    return velk::cli::run(args, std::cout, std::cerr, host);
}
