// The wire format of an emulated device on SOCK_SEQPACKET sockets: one
// request and its reply at a time on each connection, one connection for
// each call in progress (see ConnectionPool).
#pragma once

#include <cstdint>

#include <sys/types.h>

#include "connection_pool.h"
#include "velk_protocol.h"

struct VelkDevice;

namespace velk {

// What a socket device keeps beyond its connections: where to make more,
// and the open request that made the first one an open device, replayed on
// each further connection.
struct SocketBoard {
    explicit SocketBoard(int firstFd) : connections(firstFd) {}

    ConnectionPool connections;
    char path[108] = {};  // sockaddr_un's sun_path
    // The socket file at open: a path that names another one later (an
    // emulator started again) is a board other than the one opened.
    dev_t fileDevice = 0;
    ino_t fileInode = 0;
    // The first open request that succeeded, and its reply.
    bool opened = false;
    uint8_t openInput[8] = {};
    uint8_t openReply[8] = {};
};

// Connects to the socket at `path` into `fd`. Returns 0 or an errno value
// (ETIMEDOUT when the server does not take the connection in time).
int connectSocket(const char *path, int *fd);

// A socket board for the connection `fd` made to `path`, or null when out
// of memory (`fd` is then left open).
SocketBoard *newSocketBoard(const char *path, int fd);

// Closes every connection of `board` (waiting for the calls that hold one)
// and frees it. Returns 0 or the errno of the first close that failed.
int deleteSocketBoard(SocketBoard *board);

// One request on a socket device (see deviceRequest).
int socketRequest(VelkDevice &device, const protocol::Request &request, uint8_t *buffer);

}  // namespace velk
