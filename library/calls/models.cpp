/*
 * Maps a model code to the row of limits and abilities that the board calls consult before they
 * send. A lookup walks a constant table and falls back to a defaults row, so callers get a valid
 * reference for any code and need no null check.
 */
#include "models.h"

namespace velk {
namespace {

//                      code  pos    fpga   osc    flush  flag year   delay
constexpr ModelTraits kModels[] = {
    {0x7000, false, true, true, false, 0, true, -999, 999},
    {0x7100, true, true, true, false, 0, true, -999, 999},
    {0x9051, false, false, false, true, 1, false, -1000, 8999},
    {0x9052, false, false, false, true, 0, false, -1000, 8999},
    {0x9053, false, false, false, true, 1, false, -1000, 8999},
    {0x9054, false, false, false, true, 0, false, -1000, 8999},
    {0x9070, true, false, false, true, 0, false, -1000, 8999},
    {0x9072, true, false, false, true, 0, false, -1000, 8999},
    {0x9150, false, true, false, true, 0, false, -1000, 8999},
    {0x9151, false, true, false, true, 1, false, -1000, 8999},
    {0x9152, false, true, false, true, 0, false, -1000, 8999},
    {0x9153, false, true, false, true, 1, false, -1000, 8999},
    {0x9170, true, true, false, true, 0, false, -1000, 8999},
    {0x9172, true, true, false, true, 0, false, -1000, 8999},
};

// Refuses position, FPGA and oscillator calls but allows the FIFO flush, with the same limits as
// 0x9052.
constexpr ModelTraits kOtherModel = {0, false, false, false, true, 0, false, -1000, 8999};

}  // namespace

const ModelTraits &modelTraits(uint16_t code) {
    // Codes are unique in the table, so the order of rows does not affect the result.
    for (const ModelTraits &m : kModels)
        if (m.code == code) return m;
    return kOtherModel;
}

}  // namespace velk
