// The board's health told in the run's log, once per change of state:
// a warning into holdover, an error into unlocked or failed, a notice back
// to locked, each saying what happened and for how long: "board VELKpci0:
// reference lost 1 s ago, in holdover for up to 600 s, error bound 4.3 us".
// A bound past the run's maximal error tells that it unlocked the board.
#pragma once

#include <chrono>
#include <optional>
#include <string>

#include "daemon_shared.h"
#include "log.h"
#include "reading_sink.h"

namespace syncwright {

class HealthLogSink final : public ReadingSink {
public:
    // `budget`: the run's holdover budget, for the words of the lines.
    HealthLogSink(const DaemonShared &shared, Log &log, std::chrono::seconds budget)
        : shared_(shared), log_(log), budget_(budget) {}

    // Takes the device name; the next reading is told whatever its state.
    bool begin() override;
    void take(const Reading &reading) override;

private:
    const DaemonShared &shared_;
    Log &log_;
    std::chrono::seconds budget_;
    std::string device_;
    std::optional<BoardState> last_;
    std::chrono::nanoseconds lastLost_{};
};

}  // namespace syncwright
