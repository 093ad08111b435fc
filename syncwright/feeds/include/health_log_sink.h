// The board's health told in the run's log, once per change of state:
// a warning into holdover, an error into unlocked or failed, a notice back
// to locked, each saying what happened and for how long: "board VELKpci0:
// reference lost 1 s ago, in holdover for up to 600 s, error bound 4.3 us".
// With a maximal error, the holdover's line says the bound ends it too
// ("in holdover until the error bound passes 100 us, for up to 604800 s").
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
    // `budget`: the run's holdover budget, `maxError` its maximal error
    // (none: no such limit), for the words of the lines.
    HealthLogSink(const DaemonShared &shared, Log &log, std::chrono::seconds budget,
                  std::optional<std::chrono::nanoseconds> maxError = {})
        : shared_(shared), log_(log), budget_(budget), maxError_(maxError) {}

    // Takes the device name; the next reading is told whatever its state.
    bool begin() override;
    void take(const Reading &reading) override;

private:
    const DaemonShared &shared_;
    Log &log_;
    std::chrono::seconds budget_;
    std::optional<std::chrono::nanoseconds> maxError_;
    std::string device_;
    std::optional<BoardState> last_;
    std::chrono::nanoseconds lastLost_{};
};

}  // namespace syncwright
