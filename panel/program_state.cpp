/*
 * Holds the run-wide demonstration flag and random generator behind accessor functions, and
 * allocates the board handle used without a device.
 */
#include "program_state.h"

namespace velkpanel {
namespace {

bool demonstration = false;
DemoRandom generator;

}  // namespace

bool isDemonstration() { return demonstration; }

void setDemonstration(bool on) { demonstration = on; }

DemoRandom& demoRandom() { return generator; }

VelkBoard* makeDemonstrationBoard() {
    auto* board = static_cast<VelkBoard*>(std::malloc(sizeof(VelkBoard)));
    // When memory runs out the null pointer is passed on, so the caller has to test for it.
    if (board != nullptr) {
        board->device = nullptr;
        board->model = kDemonstrationModel;
    }
    return board;
}

}  // namespace velkpanel
