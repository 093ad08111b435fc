// velkctl run in-process against an emulated board on the virtual clock:
// its host clocks follow the test, its output is kept, and faults go to the
// board through its control socket.
#pragma once

#include <atomic>
#include <chrono>
#include <future>
#include <mutex>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "emulator_fixture.h"
#include "velkctl.h"
#include "wire_client.h"

namespace velk::clitest {

using Json = nlohmann::json;
using emutest::ControlClient;
using emutest::kPatience;
using testing::EmulatorFixture;

// The host as velkctl sees it: UTC is whatever the test says, sleeping on
// it moves it, and the steady clock is the board's virtual clock.
class TestHost final : public cli::Host {
public:
    explicit TestHost(emu::VirtualClock &clock) : clock_(clock) {}

    std::chrono::system_clock::time_point utcNow() override;
    void sleepUntil(std::chrono::system_clock::time_point t) override;
    std::chrono::nanoseconds steadyNow() override { return clock_.now().time_since_epoch(); }
    void catchStopRequests() override { catching = true; }
    bool stopRequested() override { return stop.load(); }
    bool errIsTerminal() override { return terminal; }
    // Counts the requests and answers with `realtime`.
    cli::RealtimeOutcome enterRealtime() override {
        ++realtimeRequests;
        return realtime;
    }

    void setUtc(std::chrono::system_clock::time_point t);
    std::vector<std::chrono::system_clock::time_point> sleeps();

    std::atomic<bool> catching{false};
    std::atomic<bool> stop{false};
    bool terminal = false;
    cli::RealtimeOutcome realtime;
    std::atomic<int> realtimeRequests{0};

private:
    emu::VirtualClock &clock_;
    std::mutex mutex_;
    std::chrono::system_clock::time_point utc_{};
    std::vector<std::chrono::system_clock::time_point> sleeps_;
};

struct Result {
    int exit = -1;
    std::string out, err;

    Json json() const;
    // The JSON lines of a stream.
    std::vector<Json> jsonLines() const;
};

std::ostream &operator<<(std::ostream &os, const Result &r);

// An emulated board of one model and velkctl aimed at it.
class Velkctl {
public:
    explicit Velkctl(uint16_t model = 0x9070);

    // velkctl -d BOARD ARGS...
    Result run(std::vector<std::string> args);
    // velkctl ARGS... as typed, without -d.
    Result runAsTyped(const std::vector<std::string> &args);
    // velkctl -d BOARD ARGS... on a thread of its own, for waits the test
    // ends by moving the virtual clock.
    std::future<Result> start(std::vector<std::string> args);

    // A command through the board's control socket; its answer line.
    std::string control(const std::string &line);
    // Every line the control socket answers to `line` (for the request log).
    std::vector<std::string> controlLines(const std::string &line);
    // One value of the board's status line ("fifo", "divider", ...).
    std::string boardState(const std::string &key) { return emutest::statusField(board.board(), key); }

    EmulatorFixture board;
    TestHost host{board.clock()};

private:
    std::string controlPath() const;
};

// Every member of `expected` (recursively) is in `actual` with that value.
::testing::AssertionResult Contains(const Json &actual, const Json &expected);

}  // namespace velk::clitest
