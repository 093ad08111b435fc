// One command to an emulated board's control socket, bounded in time.
#pragma once

#include <chrono>
#include <optional>
#include <string>

namespace velk::soak {

// Sends `command` to the control socket at `path` and returns the first
// line of the answer; nullopt when there is no emulator to answer (it was
// killed, say) or no answer came within `patience`.
std::optional<std::string> controlCommand(const std::string &path, const std::string &command,
                                          std::chrono::milliseconds patience = std::chrono::seconds(2));

}  // namespace velk::soak
