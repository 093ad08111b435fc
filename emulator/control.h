// The emulator's control commands: one text line in, one line out
// ("ok ..." or "error: ..."). Used by the control socket and by the
// command-line options, which are control commands given at start.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "emulated_board.h"

namespace velk::emu {

struct ControlContext {
    EmulatedBoard &board;
    std::function<void()> dropConnections;
};

std::string runControlCommand(ControlContext &context, std::string_view line);

// The help text listing every command, one per line.
const char *controlHelp();

}  // namespace velk::emu
