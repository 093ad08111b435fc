// The state the window and the worker share, one instance per process.
//
// The window writes pauseMs, board and deviceName before it sets running to
// 1 and starts a worker, and writes useLocalTime only before any worker
// exists; the worker writes privilegeToken once, at its start, and the
// window reads it only after that worker has been joined. running is the
// one field both sides touch while a worker runs.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "clock_privilege.h"
#include "velk_api.h"

namespace syncwright {

struct DaemonShared {
    static constexpr std::size_t kDeviceNameSize = 32;  // at most 31 characters and the NUL

    // 1 while the daemon runs: set just before a worker is started, cleared
    // by Stop and when a worker cannot be started. A worker whose privilege
    // set-up failed ends with it still 1.
    std::atomic<int> running{0};
    // Length of each pause in milliseconds. Held in 64 bits, not 32, so
    // that every interval the window accepts (up to 2147483647 s) fits.
    uint64_t pauseMs = 0;
    // The open timing board, null until opened. Owned by the window side.
    VelkBoard *board = nullptr;
    // The name the board was opened under, NUL-terminated.
    char deviceName[kDeviceNameSize] = {};
    // 1: the board keeps local time and the host's local clock is set;
    // 0: the board keeps UTC and the host's UTC clock is set.
    int useLocalTime = 0;
    // The capability state the last worker raised the clock privilege on.
    CapToken privilegeToken;
};

// Whether `name` fits deviceName: at most 31 characters, no NUL.
bool fitsDeviceName(std::string_view name);

// Copies `name` into shared.deviceName. false, with deviceName unchanged,
// when it does not fit.
bool setDeviceName(DaemonShared &shared, std::string_view name);

// At the end of the program, once no worker runs: clears the effective
// capability set through privilegeToken and frees the token. 0 when there
// was no token; otherwise 0 or the errno of the failure.
int releasePrivilege(DaemonShared &shared, ClockPrivilege &privilege);

}  // namespace syncwright
