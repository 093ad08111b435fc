// What the PTP feed reads from outside: ptp4l's answers on its management
// socket, and the host's leap-second table. The first byte chooses which the
// rest is. An answer taken for settings must hold, at their places, the
// bytes of those settings as we encode them; a table that parses must be in
// order and give each entry's offset from its instant on.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "leap_second_table.h"
#include "ptp_management.h"

namespace {

using namespace syncwright;

void require(bool condition) {
    if (!condition) __builtin_trap();
}

const PtpPortIdentity kUs{{}, 0x1234};
constexpr uint16_t kSequence = 0x0102;

void answer(std::span<const uint8_t> bytes) {
    const ManagementReply reply = decodeGrandmasterSettingsReply(bytes, kUs, kSequence);
    if (reply.kind != ManagementReply::Kind::Settings) return;
    const std::vector<uint8_t> ours = encodeSetGrandmasterSettings(reply.settings, kUs, kSequence);
    // What follows the settings' TLV is left alone, as ptp4l leaves it.
    require(bytes.size() >= ours.size());
    // The settings, save the flag bits no field holds.
    for (std::size_t i = 54; i < 60; ++i) require(bytes[i] == ours[i]);
    require((bytes[60] & 0x3F) == ours[60]);
    require(bytes[61] == ours[61]);
}

void table(std::string_view text) {
    std::string problem;
    const auto parsed = parseLeapSecondTable(text, problem);
    require(parsed.has_value() == problem.empty());
    if (!parsed) return;
    for (std::size_t i = 0; i < parsed->entries.size(); ++i) {
        if (i > 0) require(parsed->entries[i - 1].from < parsed->entries[i].from);
        const UtcOffset at = utcOffsetAt(*parsed, parsed->entries[i].from);
        require(at.seconds == parsed->entries[i].offset);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, std::size_t size) {
    if (size == 0) return 0;
    const std::span<const uint8_t> rest(data + 1, size - 1);
    if (data[0] % 2 == 0)
        answer(rest);
    else
        table(std::string_view(reinterpret_cast<const char *>(rest.data()), rest.size()));
    return 0;
}
