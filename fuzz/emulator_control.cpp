// The emulated board's control commands, one line at a time as the control
// socket takes them, then every request of the table once (the waits with
// no time-out) on the state the commands left.
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "control.h"
#include "device_server.h"
#include "emulated_board.h"
#include "emulator_checks.h"
#include "jumping_clock.h"
#include "velk_protocol.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, std::size_t size) {
    using namespace velk::protocol;
    velk::fuzz::JumpingClock clock(velk::fuzz::kStartTime);
    // The model with every feature: receiver, FPGA, selectable clock, year.
    velk::emu::EmulatedBoard board(clock, 0x7100);
    velk::emu::ControlContext control{board, [] {}};

    std::string_view text(reinterpret_cast<const char *>(data), size);
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        velk::fuzz::checkControlAnswer(velk::emu::runControlCommand(control, text.substr(0, end)));
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    }

    for (const Request &request : kRequests) {
        std::vector<uint8_t> message(kRequestHeader + request.inSize, 0);
        putU32(message.data(), request.code);
        putU32(message.data() + 4, request.inSize);
        putU32(message.data() + 8, request.outSize);
        velk::fuzz::checkReply(message, velk::emu::answerMessage(board, message, nullptr));
    }
    return 0;
}
