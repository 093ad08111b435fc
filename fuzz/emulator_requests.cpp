// The emulated board's request handling, fed as its device server feeds it:
// one wire message at a time through answerMessage, with control command
// lines in between, on one board per input.
//
// Input: one byte choosing the board model, then records. A record is a
// length byte n and n bytes: below 0x80, a wire message of n bytes; from
// 0x80 on, a control line of n - 0x80 bytes (up to any '\n').
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "control.h"
#include "device_server.h"
#include "emulated_board.h"
#include "emulator_checks.h"
#include "jumping_clock.h"
#include "velk_protocol.h"

namespace {

// Every model the board knows, and one it does not.
constexpr uint16_t kModels[] = {0x7000, 0x7100, 0x9051, 0x9052, 0x9053, 0x9054, 0x9070, 0x9072,
                                0x9150, 0x9151, 0x9152, 0x9153, 0x9170, 0x9172, 0x1234};

// The device server receives into a buffer one byte longer than the longest
// message, and hands on at most that much (the length tells a longer one).
constexpr std::size_t kReceived = velk::protocol::kMaxMessage + 1;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, std::size_t size) {
    if (size == 0) return 0;
    velk::fuzz::JumpingClock clock(velk::fuzz::kStartTime);
    velk::emu::EmulatedBoard board(clock, kModels[data[0] % std::size(kModels)]);
    velk::emu::ControlContext control{board, [] {}};

    std::size_t at = 1;
    while (at < size) {
        const uint8_t head = data[at++];
        const std::size_t length = std::min<std::size_t>(head & 0x7F, size - at);
        const std::span<const uint8_t> record(data + at, length);
        at += length;
        if (head < 0x80) {
            const auto message = record.first(std::min(length, kReceived));
            velk::fuzz::checkReply(message, velk::emu::answerMessage(board, message, nullptr));
        } else {
            // The control socket splits its input into lines at '\n'.
            std::string_view line(reinterpret_cast<const char *>(record.data()), record.size());
            line = line.substr(0, line.find('\n'));
            velk::fuzz::checkControlAnswer(velk::emu::runControlCommand(control, line));
        }
    }
    return 0;
}
