/*
 * Writes the request that sets ptp4l's grandmaster settings as raw bytes, and sorts a reply
 * datagram into settings, a refusal, an answer to something else, or garbage with its reason.
 * Encoder and decoder share the byte offsets, the flag bits and the 16-bit helpers, so a change to
 * the layout has to be made on both sides. The decoder works from the header inwards, and each
 * size check makes the reads after it stay inside the datagram. No state is kept here: the caller
 * supplies its port identity and sequence number to both calls, and they must match for a reply to
 * be taken as its own.
 */
#include "ptp_management.h"

#include <cstdio>

namespace syncwright {
namespace {

constexpr uint8_t kManagementType = 0x0D;
constexpr uint8_t kPtpVersion = 2;
constexpr uint8_t kControlManagement = 4;
constexpr uint8_t kActionSet = 1;
constexpr uint8_t kActionResponse = 2;
constexpr uint16_t kTlvManagement = 0x0001;
constexpr uint16_t kTlvManagementErrorStatus = 0x0002;
constexpr std::size_t kManagementHeaderSize = 48;  // up to the TLV
// Class 1, accuracy 1, variance 2, UTC offset 2, flags 1 and time source 1 byte. With the 48
// header bytes, 4 of TLV type and length and 2 of management id, that makes the 62 of a whole
// request.
constexpr std::size_t kSettingsSize = 8;

// The time properties' bits, as in an announce message's second flag octet.
constexpr uint8_t kLeap61 = 1 << 0;
constexpr uint8_t kLeap59 = 1 << 1;
constexpr uint8_t kUtcOffsetValid = 1 << 2;
constexpr uint8_t kPtpTimescale = 1 << 3;
constexpr uint8_t kTimeTraceable = 1 << 4;
constexpr uint8_t kFrequencyTraceable = 1 << 5;

// High byte first whatever the host's order: 62 goes out as 0x00 0x3E. The buffer must already
// reach at + 1, as nothing is grown or checked here.
void put16(std::vector<uint8_t> &out, std::size_t at, uint16_t value) {
    out[at] = static_cast<uint8_t>(value >> 8);
    out[at + 1] = static_cast<uint8_t>(value);
}

// The caller must have checked that at + 1 lies inside the datagram, since indexing a span is not
// checked.
uint16_t get16(std::span<const uint8_t> in, std::size_t at) {
    return static_cast<uint16_t>(uint16_t{in[at]} << 8 | in[at + 1]);
}

void putPort(std::vector<uint8_t> &out, std::size_t at, const PtpPortIdentity &port) {
    for (std::size_t i = 0; i < port.clockIdentity.size(); ++i) out[at + i] = port.clockIdentity[i];
    put16(out, at + 8, port.portNumber);
}

// Takes ten bytes from `at`: the eight of the clock identity, then the port number.
PtpPortIdentity getPort(std::span<const uint8_t> in, std::size_t at) {
    PtpPortIdentity port;
    for (std::size_t i = 0; i < port.clockIdentity.size(); ++i) port.clockIdentity[i] = in[at + i];
    port.portNumber = get16(in, at + 8);
    return port;
}

uint8_t flagsOf(const GrandmasterSettings &s) {
    return static_cast<uint8_t>((s.leap61 ? kLeap61 : 0) | (s.leap59 ? kLeap59 : 0) |
                                (s.currentUtcOffsetValid ? kUtcOffsetValid : 0) | (s.ptpTimescale ? kPtpTimescale : 0) |
                                (s.timeTraceable ? kTimeTraceable : 0) |
                                (s.frequencyTraceable ? kFrequencyTraceable : 0));
}

// The width pads with zeros and does not cut: hex(6, 2) is "0x06", while a value with more digits
// than asked for is written in full.
std::string hex(unsigned value, int digits) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%0*x", digits, value);
    return text;
}

ManagementReply garbage(std::string problem) {
    ManagementReply reply;
    reply.kind = ManagementReply::Kind::Garbage;
    reply.problem = std::move(problem);
    return reply;
}

ManagementReply ofKind(ManagementReply::Kind kind) {
    ManagementReply reply;
    reply.kind = kind;
    return reply;
}

}  // namespace

std::string pmcWordsOf(const GrandmasterSettings &s) {
    auto flag = [](bool b) { return b ? " 1" : " 0"; };
    return "clockClass " + std::to_string(s.clockClass) + " clockAccuracy " + hex(s.clockAccuracy, 2) +
           " offsetScaledLogVariance " + hex(s.offsetScaledLogVariance, 4) + " currentUtcOffset " +
           std::to_string(s.currentUtcOffset) + " leap61" + flag(s.leap61) + " leap59" + flag(s.leap59) +
           " currentUtcOffsetValid" + flag(s.currentUtcOffsetValid) + " ptpTimescale" + flag(s.ptpTimescale) +
           " timeTraceable" + flag(s.timeTraceable) + " frequencyTraceable" + flag(s.frequencyTraceable) +
           " timeSource " + hex(s.timeSource, 2);
}

std::vector<uint8_t> encodeSetGrandmasterSettings(const GrandmasterSettings &s, const PtpPortIdentity &source,
                                                  uint16_t sequenceId, uint8_t domain) {
    // Zeros stand for whatever is not written below: flagField, correction, the reserved bytes and
    // both boundary hop counts.
    std::vector<uint8_t> out(kSetGrandmasterSettingsSize, 0);
    out[0] = kManagementType;
    out[1] = kPtpVersion;
    put16(out, 2, static_cast<uint16_t>(out.size()));
    out[4] = domain;
    putPort(out, 20, source);
    put16(out, 30, sequenceId);
    out[32] = kControlManagement;
    out[33] = 0x7F;
    // Ten bytes, 34 to 43: eight of clock identity and two of port number.
    for (std::size_t i = 34; i < 44; ++i) out[i] = 0xFF;
    out[46] = kActionSet;
    put16(out, 48, kTlvManagement);
    // A TLV's length counts what follows the length field: 2 bytes of id and 8 of settings, so 10.
    put16(out, 50, 2 + kSettingsSize);
    put16(out, 52, kGrandmasterSettingsId);
    out[54] = s.clockClass;
    out[55] = s.clockAccuracy;
    put16(out, 56, s.offsetScaledLogVariance);
    // The cast keeps the two's complement bits: -1 is sent as 0xFFFF, and the decoder's cast to
    // int16_t makes it -1 again.
    put16(out, 58, static_cast<uint16_t>(s.currentUtcOffset));
    out[60] = flagsOf(s);
    out[61] = s.timeSource;
    return out;
}

ManagementReply decodeGrandmasterSettingsReply(std::span<const uint8_t> in, const PtpPortIdentity &us,
                                               uint16_t sequenceId) {
    // Has to come first: the header checks below read as far as byte 46.
    if (in.size() < kManagementHeaderSize)
        return garbage(std::to_string(in.size()) + " bytes, shorter than a management message");
    // The type is the low half of the octet; the high half belongs to another field and is
    // ignored. The same goes for the version below, where 0x12 still counts as version 2.
    if ((in[0] & 0x0F) != kManagementType) return garbage("message type " + hex(in[0] & 0x0Fu, 1) + ", not management");
    if ((in[1] & 0x0F) != kPtpVersion) return garbage("PTP version " + std::to_string(in[1] & 0x0F) + ", not 2");
    if (get16(in, 2) != in.size())
        return garbage("messageLength " + std::to_string(get16(in, 2)) + " in a datagram of " +
                       std::to_string(in.size()) + " bytes");
    if ((in[46] & 0x0F) != kActionResponse)
        return garbage("management action " + std::to_string(in[46] & 0x0F) + ", not a response");
    // Decided before the TLV is looked at, so a late answer to an earlier request, or one for
    // another port, is passed over as Other even if its TLV is malformed. An answer is addressed
    // to the port the request came from, hence the target identity is compared with ours.
    if (get16(in, 30) != sequenceId || getPort(in, 34) != us) return ofKind(ManagementReply::Kind::Other);

    // 54 bytes hold the TLV's type, its length and the first two bytes of its body, which both
    // branches read at 52.
    if (in.size() < kManagementHeaderSize + 6) return garbage("a response without a TLV");
    const uint16_t type = get16(in, 48);
    const std::size_t length = get16(in, 50);
    // The body starts at byte 52, so a 62-byte datagram can hold a length of 10 at most. The
    // subtraction cannot wrap, as at least 54 bytes are there by now.
    if (length % 2 != 0 || length > in.size() - (kManagementHeaderSize + 4))
        return garbage("a TLV of length " + std::to_string(length) + " in " + std::to_string(in.size()) + " bytes");
    if (type == kTlvManagementErrorStatus) {
        // The error id, the managed id and 4 reserved bytes. The managed id sits at 54 here,
        // because the error id takes the place at 52 where a management TLV has its own id.
        if (length < 8) return garbage("an error status TLV of length " + std::to_string(length));
        if (get16(in, 54) != kGrandmasterSettingsId)
            return garbage("an error status about management id " + hex(get16(in, 54), 4));
        ManagementReply reply = ofKind(ManagementReply::Kind::Refused);
        reply.errorId = get16(in, 52);
        return reply;
    }
    if (type != kTlvManagement) return garbage("TLV type " + hex(type, 4) + ", not management");
    if (get16(in, 52) != kGrandmasterSettingsId)
        return garbage("management id " + hex(get16(in, 52), 4) + ", not GRANDMASTER_SETTINGS_NP");
    // With exactly 10 the last setting is byte 61, inside the datagram by the length check above.
    if (length != 2 + kSettingsSize)
        return garbage("GRANDMASTER_SETTINGS_NP of length " + std::to_string(length) + ", not 10");

    ManagementReply reply = ofKind(ManagementReply::Kind::Settings);
    GrandmasterSettings &s = reply.settings;
    s.clockClass = in[54];
    s.clockAccuracy = in[55];
    s.offsetScaledLogVariance = get16(in, 56);
    s.currentUtcOffset = static_cast<int16_t>(get16(in, 58));
    // The two high bits have no meaning here and are dropped.
    const uint8_t flags = in[60];
    s.leap61 = (flags & kLeap61) != 0;
    s.leap59 = (flags & kLeap59) != 0;
    s.currentUtcOffsetValid = (flags & kUtcOffsetValid) != 0;
    s.ptpTimescale = (flags & kPtpTimescale) != 0;
    s.timeTraceable = (flags & kTimeTraceable) != 0;
    s.frequencyTraceable = (flags & kFrequencyTraceable) != 0;
    s.timeSource = in[61];
    return reply;
}

std::string managementErrorName(uint16_t errorId) {
    switch (errorId) {
    case 0x0001: return "RESPONSE_TOO_BIG";
    case 0x0002: return "NO_SUCH_ID";
    case 0x0003: return "WRONG_LENGTH";
    case 0x0004: return "WRONG_VALUE";
    case 0x0005: return "NOT_SETABLE";
    case 0x0006: return "NOT_SUPPORTED";
    case 0xFFFE: return "GENERAL_ERROR";
    }
    return hex(errorId, 4);
}

}  // namespace syncwright
