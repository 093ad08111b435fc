// Helpers shared by the library tests: an opened board on the in-process
// emulator, the three request faults and the statuses they map to, and a way
// to run a blocking call on its own thread without ever hanging the suite.
#pragma once

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <future>
#include <iomanip>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "device.h"
#include "emulator_fixture.h"
#include "velk_api.h"
#include "velk_protocol.h"

namespace velk::libtest {

using Bytes = std::vector<uint8_t>;
using emu::Fault;
using testing::EmulatorFixture;

// A request fault the emulated board can inject and the status the library
// must turn it into.
struct FaultCase {
    Fault fault;
    VelkStatus status;
    const char *name;
};

inline constexpr FaultCase kFaults[] = {
    {Fault::Busy, VELK_BUSY, "busy"},
    {Fault::NotReady, VELK_NOT_READY, "not ready"},
    {Fault::Error, VELK_REQUEST_FAILED, "error"},
};

inline std::string hex16(uint16_t v) {
    std::ostringstream s;
    s << "0x" << std::hex << std::uppercase << std::setw(4) << std::setfill('0') << v;
    return s.str();
}

// Closes a handle. A board that refuses the close request leaves the handle
// the caller's, so it is released by hand (one whose device is gone is
// released by VELK_close itself).
inline void release(VelkBoard *board) {
    if (board == nullptr || VELK_close(board) == VELK_SUCCESS) return;
    velk::closeDevice(board->device);
    std::free(board);
}

// An emulated board of one model, opened with VELK_open (request log cleared
// afterwards) and closed at the end.
class OpenBoard {
public:
    explicit OpenBoard(uint16_t model = 0x9070, const std::string &name = "velktest0")
        : emulator_(model, name), handle_(emulator_.open()) {}
    ~OpenBoard() { release(handle_); }
    OpenBoard(const OpenBoard &) = delete;
    OpenBoard &operator=(const OpenBoard &) = delete;

    VelkBoard *handle() const { return handle_; }
    EmulatorFixture &emulator() { return emulator_; }
    emu::EmulatedBoard &emulated() { return emulator_.board(); }
    emu::VirtualClock &clock() { return emulator_.clock(); }

    std::vector<emu::LoggedRequest> requests() { return emulator_.requests(); }
    void clearLog() { emulator_.board().clearLog(); }

    // The input bytes of the one request logged since the last clear, which
    // must carry `code`; empty (and a test failure) otherwise.
    Bytes sentOnce(uint32_t code) {
        const auto log = requests();
        EXPECT_EQ(log.size(), 1u) << "expected exactly one request";
        if (log.size() != 1) return {};
        EXPECT_EQ(log[0].code, code);
        return log[0].input;
    }

    // Whether the board has received nothing since the last clear.
    bool nothingSent() { return requests().empty(); }

private:
    EmulatorFixture emulator_;
    VelkBoard *handle_;
};

// Runs one blocking library call on a thread of its own. Its result is
// awaited with a bound in real time, so a call that never returns fails the
// test instead of hanging it: `unblock` (dropping the connections, say) then
// releases the call. A call whose result was never taken is released the
// same way before the thread is joined.
class BackgroundCall {
public:
    BackgroundCall(std::function<VelkStatus()> call, std::function<void()> unblock) : unblock_(std::move(unblock)) {
        std::packaged_task<VelkStatus()> task(std::move(call));
        result_ = task.get_future();
        thread_ = std::thread(std::move(task));
    }
    // The usual case: a call on the board of `emulator`.
    BackgroundCall(EmulatorFixture &emulator, std::function<VelkStatus()> call)
        : BackgroundCall(std::move(call), [&emulator] { emulator.endpoint().device().dropConnections(); }) {}

    ~BackgroundCall() {
        if (result_.valid()) {
            unblock_();
            result_.wait();
        }
        if (thread_.joinable()) thread_.join();
    }
    BackgroundCall(const BackgroundCall &) = delete;
    BackgroundCall &operator=(const BackgroundCall &) = delete;

    // Whether the call has returned, without waiting.
    bool finished() const { return result_.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }

    // The call's status, waiting at most `bound` of real time for it.
    VelkStatus result(std::chrono::milliseconds bound = std::chrono::seconds(10)) {
        if (result_.wait_for(bound) != std::future_status::ready) {
            ADD_FAILURE() << "the call did not return within " << bound.count() << " ms";
            unblock_();
        }
        const VelkStatus s = result_.get();
        thread_.join();
        return s;
    }

private:
    std::function<void()> unblock_;
    std::future<VelkStatus> result_;
    std::thread thread_;
};

// The bytes of an object, to compare records against a snapshot.
template <typename T>
Bytes bytesOf(const T &object) {
    const auto *p = reinterpret_cast<const uint8_t *>(&object);
    return Bytes(p, p + sizeof object);
}

// A byte-for-byte copy, padding included (a plain copy may skip padding).
template <typename T>
T byteCopy(const T &object) {
    T copy;
    std::memcpy(static_cast<void *>(&copy), static_cast<const void *>(&object), sizeof object);
    return copy;
}

// Whether two objects hold the same bytes; the message lists the bytes that differ.
template <typename T>
::testing::AssertionResult sameBytes(const T &actual, const T &expected) {
    const Bytes a = bytesOf(actual), e = bytesOf(expected);
    std::ostringstream differences;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (a[i] != e[i])
            differences << " byte " << i << ": 0x" << std::hex << int(a[i]) << " instead of 0x" << int(e[i]) << std::dec
                        << ";";
    if (differences.str().empty()) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "changed:" << differences.str();
}

// Fills an object with a recognisable pattern, so that any write shows.
template <typename T>
void fillSentinel(T &object, uint8_t pattern = 0xA5) {
    std::memset(static_cast<void *>(&object), pattern, sizeof object);
}

}  // namespace velk::libtest
