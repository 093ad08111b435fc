#include "heartbeat_counter.h"

#include <cmath>

#include "board.h"

namespace velk::cli {
namespace {

constexpr double kSelectableClocksHz[] = {10000000.0, 3000000.0, 1000000.0, 1000.0};
constexpr double kCounterSpan = 65536.0;
// Model 0x9054 divides a 1.28 MHz clock by a 16-bit divider.
constexpr uint16_t kDividedModel = 0x9054;
constexpr double kDividedClockHz = 1280000.0;

}  // namespace

std::optional<CounterRange> wrappingCounterRange(uint16_t model, uint8_t clockSelect) {
    if (selectableClockModel(model) && clockSelect < 4) {
        // The counter counts from the divider up to 65536: 2 to 65536
        // ticks, or 4 to 65533 on the 3 MHz clock (its divider a multiple
        // of 3 from 3 to 65532).
        const double clock = kSelectableClocksHz[clockSelect];
        const double fewest = clockSelect == 1 ? 4 : 2;
        const double most = clockSelect == 1 ? 65533 : kCounterSpan;
        return CounterRange{clock / most, clock / fewest};
    }
    if (model == kDividedModel) return CounterRange{kDividedClockHz / 65535.0, kDividedClockHz};
    return std::nullopt;
}

double programmedSelectableHz(uint8_t clockSelect, double hz) {
    const double clock = kSelectableClocksHz[clockSelect & 3];
    // The library's divider: 65536 less the ticks of one period, truncated.
    const double divider = std::trunc(kCounterSpan - clock / hz);
    return clock / (kCounterSpan - divider);
}

}  // namespace velk::cli
