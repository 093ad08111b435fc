/*
 * Joins one emulated board to its two sockets: the device socket for programs and a control socket
 * for text commands. Control bytes are gathered into lines, each line runs through
 * runControlCommand on the shared board, and the answer goes back on the same connection.
 */
#include "board_endpoint.h"

#include <cerrno>

#include <sys/socket.h>

namespace velk::emu {
namespace {

constexpr std::size_t kMaxLine = 1024;

bool sendLine(int fd, const std::string &text) {
    const std::string line = text + "\n";
    std::size_t sent = 0;
    // send may accept part of the line, so the rest is sent from where it stopped.
    while (sent < line.size()) {
        const ssize_t n = send(fd, line.data() + sent, line.size() - sent, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        sent += static_cast<std::size_t>(n);
    }
    return true;
}

}  // namespace

// context_ refers to board_ and the callbacks use members through `this`, so the endpoint must
// stay at its address.
BoardEndpoint::BoardEndpoint(Clock &clock, uint16_t model, const std::string &dir, const std::string &name)
    : board_(clock, model),
      devicePath_(dir + "/" + name),
      device_(board_, devicePath_),
      context_{board_, [this] { device_.dropConnections(); }},
      control_(devicePath_ + ".control", SOCK_STREAM, [this](UnixServer::Connection &c) { serveControl(c); }) {}

BoardEndpoint::~BoardEndpoint() { stop(); }

void BoardEndpoint::start() {
    device_.start();
    try {
        control_.start();
    } catch (...) {
        // Both sockets serve or neither does: a failed control start takes the device socket down
        // again.
        device_.stop();
        throw;
    }
}

void BoardEndpoint::stop() {
    // Control goes first, because its commands can still call into device_.
    control_.stop();
    device_.stop();
}

// One command per line, one answer line each, until the client hangs up.
void BoardEndpoint::serveControl(UnixServer::Connection &c) {
    std::string pending;
    char chunk[512];
    for (;;) {
        const ssize_t n = recv(c.fd, chunk, sizeof chunk, 0);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        pending.append(chunk, static_cast<std::size_t>(n));
        std::size_t newline;
        while ((newline = pending.find('\n')) != std::string::npos) {
            const std::string line = pending.substr(0, newline);
            pending.erase(0, newline + 1);
            if (!sendLine(c.fd, runControlCommand(context_, line))) return;
        }
        // Complete lines are already gone from `pending`, so this bounds an unfinished line.
        if (pending.size() > kMaxLine) {
            sendLine(c.fd, "error: line too long");
            return;
        }
    }
}

}  // namespace velk::emu
