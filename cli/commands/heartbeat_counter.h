// What the library and the board make of a heartbeat frequency, by the
// library's own rules (heartbeat_rules.h): velkctl refuses, before anything
// is sent, every frequency the library would refuse and every one whose
// divider would wrap into another frequency altogether, and it says what
// the board really makes of the others.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "heartbeat_rules.h"

namespace velk::cli {

class HeartbeatCounter {
public:
    // The counter of `model` with counter clock `clockSelect` (0..3:
    // 10MHz, 3MHz, 1MHz, 1kHz; the selectable-clock models only).
    HeartbeatCounter(uint16_t model, uint8_t clockSelect);

    // The divider the library sends for `hz`; nothing when the library
    // refuses `hz` or its quotient falls outside the divider's 16 bits.
    std::optional<uint16_t> divider(double hz) const;
    // The frequency the board makes with `divider`.
    double madeHz(uint16_t divider) const { return heartbeatHz(rule_, clockSelect_, divider); }

    // The frequencies the counter makes, as the shortest decimal text that
    // reads back as a frequency of the same divider.
    struct Choices {
        std::string lowest, highest;       // the least and the greatest
        std::optional<std::string> below;  // the nearest under and over the one asked
        std::optional<std::string> above;
    };
    Choices around(double hz) const;

private:
    // A frequency at (or a hair from) the one `divider` makes that gets
    // that divider; nothing when no frequency does.
    std::optional<double> reaching(uint16_t divider) const;
    // The frequency of a divider some frequency reaches, as text.
    std::string typable(uint16_t divider) const;

    HeartbeatRule rule_;
    uint8_t clockSelect_;
};

}  // namespace velk::cli
