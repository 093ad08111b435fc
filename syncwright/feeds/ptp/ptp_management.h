// linuxptp's management messages, as ptp4l takes them on its Unix socket
// and `pmc -u` sends them: a PTP header, the management fields, one
// management TLV, every field in network byte order. Only what keeping a
// grandmaster's settings needs: SET GRANDMASTER_SETTINGS_NP and its answers.
//
//   0  messageType 0x0D  1 versionPTP 2   2 messageLength   4 domainNumber
//   6  flagField        8 correction     16 reserved        20 sourcePortIdentity
//   30 sequenceId       32 control 4     33 logMessageInterval 0x7F
//   34 targetPortIdentity (all ones: any clock, any port)
//   44 startingBoundaryHops  45 boundaryHops  46 action  47 reserved
//   48 TLV type (1 management, 2 error status)  50 TLV length  52 managementId
//   54 the settings (8 bytes), or for an error status the managed id and 4
//      reserved bytes
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace syncwright {

// What GRANDMASTER_SETTINGS_NP carries: the clock quality ptp4l announces
// as a grandmaster and its time properties.
struct GrandmasterSettings {
    uint8_t clockClass = 248;
    uint8_t clockAccuracy = 0xFE;
    uint16_t offsetScaledLogVariance = 0xFFFF;
    int16_t currentUtcOffset = 0;
    bool leap61 = false;
    bool leap59 = false;
    bool currentUtcOffsetValid = false;
    bool ptpTimescale = false;
    bool timeTraceable = false;
    bool frequencyTraceable = false;
    uint8_t timeSource = 0xA0;

    bool operator==(const GrandmasterSettings &) const = default;
};

// The settings in the words `pmc` prints and takes: "clockClass 6
// clockAccuracy 0x23 ... timeSource 0x20".
std::string pmcWordsOf(const GrandmasterSettings &settings);

struct PtpPortIdentity {
    std::array<uint8_t, 8> clockIdentity{};
    uint16_t portNumber = 0;

    bool operator==(const PtpPortIdentity &) const = default;
};

inline constexpr uint16_t kGrandmasterSettingsId = 0xC001;
inline constexpr std::size_t kSetGrandmasterSettingsSize = 62;

// The SET request from `source`, reaching only the clock it is sent to
// (boundary hops 0), in `domain`.
std::vector<uint8_t> encodeSetGrandmasterSettings(const GrandmasterSettings &settings, const PtpPortIdentity &source,
                                                  uint16_t sequenceId, uint8_t domain = 0);

struct ManagementReply {
    enum class Kind {
        Settings,  // a response carrying GRANDMASTER_SETTINGS_NP: `settings`
        Refused,   // a management error status: `errorId`
        Other,     // well formed, but an answer to another request or for another port
        Garbage,   // not a management response at all: `problem` says why
    };
    Kind kind = Kind::Garbage;
    GrandmasterSettings settings;
    uint16_t errorId = 0;
    std::string problem;
};

// What `bytes` (one whole datagram) answers to the request `sequenceId`
// made by `us`. Never reads past the datagram, whatever its fields claim.
ManagementReply decodeGrandmasterSettingsReply(std::span<const uint8_t> bytes, const PtpPortIdentity &us,
                                               uint16_t sequenceId);

// "NOT_SUPPORTED", "WRONG_LENGTH", ... or the number in hexadecimal.
std::string managementErrorName(uint16_t errorId);

}  // namespace syncwright
