// What each board model allows and which rules apply to it: one table that
// every model-dependent operation consults. The heartbeat family of each
// model is in heartbeat_rules.h, which velkctl shares.
#pragma once

#include <cstdint>

namespace velk {

struct ModelTraits {
    uint16_t code;
    bool position;     // altitude, latitude, longitude, satellites
    bool fpga;         // FPGA version
    bool oscillator;   // oscillator setting
    bool flush;        // event FIFO flush
    uint8_t timeFlag;  // byte 0 of the set-time request
    bool carriesYear;  // year in set-time and in the event reply
    int32_t delayMin;  // accepted propagation delay correction, microseconds
    int32_t delayMax;
};

// The traits of a model code; codes outside the table get the defaults row.
const ModelTraits &modelTraits(uint16_t code);

}  // namespace velk
