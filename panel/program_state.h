// What velkpanel keeps for the whole run, outside any window: the
// demonstration flag that the About box reads, and the one pseudo-random
// generator that demonstration values are drawn from.
#pragma once

#include <cstdlib>

#include "demo_random.h"
#include "velk_api.h"

namespace velkpanel {

// Set and cleared by the main window in the same steps as its demoMode.
bool isDemonstration();
void setDemonstration(bool on);

// Seeded by the main window when demonstration mode starts; the dialogs of
// the run draw from it.
DemoRandom& demoRandom();

// The demonstration board handle: model 0x9070, no device. Allocated with
// malloc (nullptr when there is no memory) and released with free, never
// with VELK_close.
inline constexpr uint16_t kDemonstrationModel = 0x9070;
VelkBoard* makeDemonstrationBoard();
inline void freeDemonstrationBoard(VelkBoard* board) { std::free(board); }

}  // namespace velkpanel
