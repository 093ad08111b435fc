// One emulated board as a process serves it: the board, its device socket
// DIR/NAME and its control socket DIR/NAME.control.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "control.h"
#include "device_server.h"
#include "emulated_board.h"
#include "unix_server.h"

namespace velk::emu {

class BoardEndpoint {
public:
    BoardEndpoint(Clock &clock, uint16_t model, const std::string &dir, const std::string &name);
    ~BoardEndpoint();

    // Throws std::system_error when a socket cannot be made.
    void start();
    void stop();

    EmulatedBoard &board() { return board_; }
    DeviceServer &device() { return device_; }
    std::string command(std::string_view line) { return runControlCommand(context_, line); }
    const std::string &devicePath() const { return devicePath_; }

private:
    void serveControl(UnixServer::Connection &c);

    EmulatedBoard board_;
    std::string devicePath_;
    DeviceServer device_;
    ControlContext context_;
    UnixServer control_;
};

}  // namespace velk::emu
