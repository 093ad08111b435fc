// Serves an emulated board on a SOCK_SEQPACKET socket in the wire format of
// an emulated device: one connection is one open device.
#pragma once

#include <atomic>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "emulated_board.h"
#include "unix_server.h"

namespace velk::emu {

// Checks one request message and lets the board answer it. Returns the
// reply message. Malformed messages get EPROTO, unknown codes or sizes that
// do not match the request table get EINVAL; neither reaches the board.
// `source` is the connection's own in the board's request log, if it has one.
std::vector<uint8_t> answerMessage(EmulatedBoard &board, std::span<const uint8_t> message,
                                   const std::atomic<bool> *cancelled, RequestLog::Ring *source = nullptr);

class DeviceServer {
public:
    DeviceServer(EmulatedBoard &board, std::string path);
    void start() { server_.start(); }
    void stop() { server_.stop(); }
    void dropConnections() { server_.dropConnections(); }
    std::size_t connectionCount() { return server_.connectionCount(); }

private:
    void serve(UnixServer::Connection &c);

    EmulatedBoard &board_;
    UnixServer server_;
};

}  // namespace velk::emu
