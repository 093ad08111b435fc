// The one path every operation's request takes: look the code up in the
// request table, send it on the board's device, map the outcome to a status.
#pragma once

#include <cstdint>

#include "models.h"
#include "velk_api.h"
#include "velk_protocol.h"

namespace velk {

// Sends `code` with `buffer` (at least the table's max(in, out) bytes, used
// for input and output). Returns the errno of a failed request, 0 on success.
// A board without a device fails as a bad handle would (EBADF).
int sendRaw(VelkBoard *board, uint32_t code, uint8_t *buffer);

// Status of a failed request: not ready 13, busy 15, anything else 14.
VelkStatus statusOf(int error);

// sendRaw followed by statusOf.
VelkStatus send(VelkBoard *board, uint32_t code, uint8_t *buffer);

// A board handle without a record cannot be used: status 14, nothing sent.
inline bool unusable(const VelkBoard *board) { return board == nullptr; }

inline const ModelTraits &traitsOf(const VelkBoard *board) { return modelTraits(board->model); }

}  // namespace velk
