// The board's request table and the byte helpers every request layout uses.
// Shared by the library (which sends requests) and the emulator (which
// answers them), so both always agree on codes and buffer sizes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace velk::protocol {

// Request codes: 0x80812000 + 4n.
enum Code : uint32_t {
    kOpen = 0x80812000,
    kAltitude = 0x80812004,
    kDate = 0x80812008,
    kDriverVersion = 0x8081200C,
    kFirmwareVersion = 0x80812010,
    kFpgaVersion = 0x80812014,
    kLatitude = 0x80812018,
    kLongitude = 0x8081201C,
    kSatInfo = 0x80812020,
    kTime = 0x80812024,
    kFirmwareReset = 0x80812028,
    kHeartbeat = 0x8081202C,
    kMatchTime = 0x80812030,
    kOscillator = 0x80812034,
    kPropDelay = 0x80812038,
    kSetTime = 0x8081203C,
    kSetYear = 0x80812040,
    kSimEvent = 0x80812044,
    kSyncControl = 0x80812048,
    kSyncStatus = 0x8081204C,
    kWaitEvent = 0x80812050,
    kWaitHeartbeat = 0x80812054,
    kWaitMatch = 0x80812058,
    kPeek = 0x8081205C,
    kPoke = 0x80812060,
    kClose = 0x80812064,
    kFlushFifo = 0x80812068,
};

struct Request {
    uint32_t code;
    uint8_t inSize;
    uint8_t outSize;
    const char *name;
};

inline constexpr uint32_t kCodeBase = 0x80812000;
inline constexpr std::size_t kRequestCount = 27;

// Indexed by n = (code - kCodeBase) / 4.
inline constexpr Request kRequests[kRequestCount] = {
    {kOpen, 8, 8, "open"},
    {kAltitude, 4, 4, "altitude"},
    {kDate, 4, 4, "date"},
    {kDriverVersion, 7, 7, "driver-version"},
    {kFirmwareVersion, 4, 4, "firmware-version"},
    {kFpgaVersion, 4, 4, "fpga-version"},
    {kLatitude, 8, 8, "latitude"},
    {kLongitude, 8, 8, "longitude"},
    {kSatInfo, 2, 2, "sat-info"},
    {kTime, 16, 16, "time"},
    {kFirmwareReset, 0, 0, "firmware-reset"},
    {kHeartbeat, 6, 0, "heartbeat"},
    {kMatchTime, 12, 0, "match-time"},
    {kOscillator, 4, 0, "oscillator"},
    {kPropDelay, 4, 0, "prop-delay"},
    {kSetTime, 16, 0, "set-time"},
    {kSetYear, 4, 0, "set-year"},
    {kSimEvent, 0, 0, "sim-event"},
    {kSyncControl, 4, 4, "sync-control"},
    {kSyncStatus, 4, 4, "sync-status"},
    {kWaitEvent, 16, 16, "wait-event"},
    {kWaitHeartbeat, 4, 0, "wait-heartbeat"},
    {kWaitMatch, 4, 0, "wait-match"},
    {kPeek, 8, 8, "peek"},
    {kPoke, 8, 0, "poke"},
    {kClose, 0, 0, "close"},
    {kFlushFifo, 0, 0, "flush-fifo"},
};

// The largest buffer any request uses.
inline constexpr std::size_t kMaxBuffer = 16;

// The table entry of a code, or null for an unknown code.
constexpr const Request *findRequest(uint32_t code) {
    if (code < kCodeBase || (code - kCodeBase) % 4 != 0) return nullptr;
    const uint32_t n = (code - kCodeBase) / 4;
    return n < kRequestCount ? &kRequests[n] : nullptr;
}

// Wire format of an emulated device (SOCK_SEQPACKET, little-endian):
//   request: u32 code, u32 in_len, u32 out_len, in_len bytes
//   reply:   u32 error (0 or errno), u32 out_len, out_len bytes
inline constexpr std::size_t kRequestHeader = 12;
inline constexpr std::size_t kReplyHeader = 8;
inline constexpr std::size_t kMaxMessage = 64;

// Little-endian field access on byte buffers.
inline uint16_t getU16(const uint8_t *p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
inline uint32_t getU32(const uint8_t *p) {
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
           (static_cast<uint32_t>(p[3]) << 24);
}
inline void putU16(uint8_t *p, uint16_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}
inline void putU32(uint8_t *p, uint32_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
    p[2] = static_cast<uint8_t>(v >> 16);
    p[3] = static_cast<uint8_t>(v >> 24);
}

}  // namespace velk::protocol
