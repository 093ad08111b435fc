// velkctl: the process around run(): its streams, the host's clocks and
// Ctrl-C.
#include <csignal>
#include <iostream>
#include <thread>

#include "velkctl.h"

namespace {

// Holds the number of the signal last caught, 0 until one comes; a volatile sig_atomic_t is a type
// that a handler may write while ordinary code reads it.
volatile std::sig_atomic_t stopSignal = 0;

void onStopSignal(int signal) { stopSignal = signal; }

class ProcessHost final : public velk::cli::Host {
public:
    std::chrono::system_clock::time_point utcNow() override { return std::chrono::system_clock::now(); }
    void sleepUntil(std::chrono::system_clock::time_point t) override { std::this_thread::sleep_until(t); }
    std::chrono::nanoseconds steadyNow() override { return std::chrono::steady_clock::now().time_since_epoch(); }

    void catchStopRequests() override {
        // A second Ctrl-C ends the process as usual.
        struct sigaction action {};
        action.sa_handler = onStopSignal;
        // SA_RESETHAND restores the default action as the handler starts, separately for each
        // signal: after one SIGINT a further SIGINT ends the process, but a first SIGTERM is still
        // caught.
        action.sa_flags = SA_RESETHAND;
        sigemptyset(&action.sa_mask);
        sigaction(SIGINT, &action, nullptr);
        sigaction(SIGTERM, &action, nullptr);
    }
    bool stopRequested() override { return stopSignal != 0; }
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
