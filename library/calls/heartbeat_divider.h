// The heartbeat divider each model family's counter needs for a frequency.
#pragma once

#include <cstdint>
#include <optional>

#include "models.h"

namespace velk {

// The divider for `frequency`, or nothing when a range test of the family
// refuses it. `clockSelect` matters for the selectable-clock family only.
std::optional<uint16_t> heartbeatDivider(HeartbeatRule rule, uint8_t clockSelect, double frequency);

// Counter clock in hertz of the selectable-clock family (0..3), or 0.
double selectableClockHz(uint8_t clockSelect);

}  // namespace velk
