/*
 * Sets up emulated boards inside the test process and points VELK_DEVICE_DIR at their directory,
 * so that the library finds them there. The earlier value of the variable is saved first and put
 * back once the boards have stopped.
 */
#include "emulator_fixture.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>

#include <gtest/gtest.h>

namespace velk::testing {

EmulatorFixture::EmulatorFixture(uint16_t model, const std::string &name) {
    if (const char *previous = std::getenv("VELK_DEVICE_DIR")) {
        hadDeviceDir_ = true;
        previousDeviceDir_ = previous;
    }
    setenv("VELK_DEVICE_DIR", dir_.path().c_str(), 1);
    addBoard(model, name);
}

EmulatorFixture::~EmulatorFixture() {
    for (auto &b : boards_) b->stop();
    if (hadDeviceDir_)
        setenv("VELK_DEVICE_DIR", previousDeviceDir_.c_str(), 1);
    else
        unsetenv("VELK_DEVICE_DIR");
}

// The endpoint is started before it is stored. It lives on the heap, so the returned reference
// stays valid when more boards are added.
emu::BoardEndpoint &EmulatorFixture::addBoard(uint16_t model, const std::string &name) {
    auto endpoint = std::make_unique<emu::BoardEndpoint>(clock_, model, dir_.path(), name);
    endpoint->start();
    boards_.push_back(std::move(endpoint));
    names_.push_back(name);
    return *boards_.back();
}

// EXPECT_EQ does not end the test, so a failed open is reported and the handle is still returned.
// Clearing the log keeps the open's own requests out of later counts.
VelkBoard *EmulatorFixture::open() {
    VelkBoard *handle = nullptr;
    const VelkStatus status = VELK_open(&handle, name().c_str());
    EXPECT_EQ(status, VELK_SUCCESS) << "VELK_open(" << name() << ")";
    board().clearLog();
    return handle;
}

std::size_t EmulatorFixture::requestCount(uint32_t code) {
    const auto log = requests();
    return static_cast<std::size_t>(
        std::count_if(log.begin(), log.end(), [code](const emu::LoggedRequest &r) { return r.code == code; }));
}

std::vector<uint32_t> EmulatorFixture::requestCodes() {
    std::vector<uint32_t> codes;
    for (const auto &r : requests()) codes.push_back(r.code);
    return codes;
}

}  // namespace velk::testing
