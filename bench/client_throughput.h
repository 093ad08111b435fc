// Requests a second from 1 to 16 clients at once on one emulated board: each
// client a thread with its own connection against as many clients of the
// raw socket echo, and threads sharing one handle against as many with a
// handle each, run side by side. Each prints its part of the report.
#pragma once

namespace velk::bench {

// `board`: the name of a board served in $VELK_DEVICE_DIR.
void clientThroughput(const char *board);

// Calls a second from 1 to 16 threads sharing one handle, against as many
// threads with a handle each, side by side likewise.
void sharedHandleThroughput(const char *board);

}  // namespace velk::bench
