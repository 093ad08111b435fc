// Requests a second from 1 to 16 clients at once on one emulated board, each
// client a thread with its own connection, against as many clients of the
// raw socket echo, run side by side. Prints its part of the report.
#pragma once

namespace velk::bench {

// `board`: the name of a board served in $VELK_DEVICE_DIR.
void clientThroughput(const char *board);

}  // namespace velk::bench
