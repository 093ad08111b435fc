// The emulator's control commands: one text line in, one line out
// ("ok ..." or "error: ..."). Used by the control socket and by the
// command-line options, which are control commands given at start.
//
// One answer is longer: an answer whose first line is "ok lines=N ..."
// goes on for N more lines (the request log). Readers of the control socket
// read the first line, and then as many more as it says.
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
