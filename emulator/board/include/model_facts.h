// What the hardware of each board model has: one table, looked up by model
// code. The counter clock and the set-time year shape the emulated board's
// answers; the receiver and the FPGA are shown in its status line only (the
// board answers position and FPGA requests whatever its model, as the
// library never sends them to a model without).
#pragma once

#include <cstdint>

namespace velk::emu {

// The clock the heartbeat counter runs on.
enum class CounterClock : uint8_t {
    ThreeMHz,       // 3 MHz; a period is `divider` counts
    OneKHz,         // 1 kHz; a period is `divider` counts
    OnePoint28MHz,  // 1.28 MHz; a period is `divider` counts
    Selectable,     // 10 MHz, 3 MHz, 1 MHz or 1 kHz by clock select; the
                    // counter runs from `divider` up to 65536
};

struct ModelFacts {
    uint16_t code;
    CounterClock counter;
    bool yearInSetTime;  // set-time carries the year (bytes 12..13)
    bool receiver;       // a satellite receiver: position and satellites
    bool fpga;           // an FPGA that reports its version
};

// The facts of a model code; codes outside the table are a board of the
// 3 MHz family without a receiver or an FPGA.
const ModelFacts &modelFacts(uint16_t code);

// The counter clock in hertz with `clockSelect` (which only the selectable
// clock heeds); 0 for a clock select the board does not have.
double counterClockHz(const ModelFacts &facts, uint8_t clockSelect);

// Counter clock ticks in one heartbeat period of `divider`.
double heartbeatCounts(const ModelFacts &facts, uint16_t divider);

}  // namespace velk::emu
