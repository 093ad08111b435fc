// What each board model allows and which rules apply to it: one table that
// every model-dependent operation consults.
#pragma once

#include <cstdint>

namespace velk {

enum class HeartbeatRule : uint8_t {
    ThreeMHz,         // 3,000,000 / f
    OneKHz,           // 1000 / f
    OnePoint28MHz,    // 1,280,000 / f
    SelectableClock,  // 65536 - clock / f
};

struct ModelTraits {
    uint16_t code;
    bool position;     // altitude, latitude, longitude, satellites
    bool fpga;         // FPGA version
    bool oscillator;   // oscillator setting
    bool flush;        // event FIFO flush
    uint8_t timeFlag;  // byte 0 of the set-time request
    bool carriesYear;  // year in set-time and in the event reply
    HeartbeatRule heartbeat;
    int32_t delayMin;  // accepted propagation delay correction, microseconds
    int32_t delayMax;
};

// The traits of a model code; codes outside the table get the defaults row.
const ModelTraits &modelTraits(uint16_t code);

}  // namespace velk
