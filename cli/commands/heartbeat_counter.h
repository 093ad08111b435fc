// The heartbeat counters whose divider the library wraps rather than
// refuses: on them a frequency no divider gives would be programmed as
// another one, so velkctl checks the frequency itself and says what the
// counter really makes of it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace velk::cli {

struct CounterRange {
    double lowestHz = 0;
    double highestHz = 0;
};

// The frequencies the heartbeat counter of `model` can give with counter
// clock `clockSelect` (0..3: 10MHz, 3MHz, 1MHz, 1kHz); nothing for a model
// whose library rule refuses what it cannot give.
std::optional<CounterRange> wrappingCounterRange(uint16_t model, uint8_t clockSelect);

// The frequency programmed for `hz` on the selectable-clock models (0x7000,
// 0x7100): the counter clock over the whole count the divider leaves.
double programmedSelectableHz(uint8_t clockSelect, double hz);

}  // namespace velk::cli
