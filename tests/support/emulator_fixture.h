// An emulated board served in-process through the real socket transport,
// on a virtual clock, in a private device directory that VELK_DEVICE_DIR
// points at for the test's lifetime.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "board_endpoint.h"
#include "clock.h"
#include "temp_dir.h"
#include "velk_api.h"

namespace velk::testing {

// 2024-03-01 12:34:56 UTC: day 61 of a leap year.
inline const emu::TimePoint kStartTime{std::chrono::seconds(1709296496)};

// A fresh directory under $TMPDIR, removed with everything in it at the end.
class EmulatorFixture {
public:
    explicit EmulatorFixture(uint16_t model = 0x9070, const std::string &name = "velktest0");
    ~EmulatorFixture();

    emu::VirtualClock &clock() { return clock_; }
    emu::EmulatedBoard &board() { return boards_.front()->board(); }
    emu::BoardEndpoint &endpoint() { return *boards_.front(); }
    const std::string &name() const { return names_.front(); }
    const std::string &dir() const { return dir_.path(); }

    // Serves another board in the same directory.
    emu::BoardEndpoint &addBoard(uint16_t model, const std::string &name);

    // Opens the first board with VELK_open; null (and a test failure) when
    // that fails. The board's request log is cleared afterwards, so tests
    // see only what they send.
    VelkBoard *open();

    // The requests the first board received, as (code, input) pairs.
    std::vector<emu::LoggedRequest> requests() { return board().log(); }
    // How many of them carry `code`.
    std::size_t requestCount(uint32_t code);
    // The codes of the requests the first board received, in order.
    std::vector<uint32_t> requestCodes();

private:
    TempDir dir_;
    emu::VirtualClock clock_{kStartTime};
    std::vector<std::unique_ptr<emu::BoardEndpoint>> boards_;
    std::vector<std::string> names_;
    std::string previousDeviceDir_;
    bool hadDeviceDir_ = false;
};

}  // namespace velk::testing
