/*
 * Sends one command line over a Unix stream socket and collects the reply until its first newline.
 * Connecting and sending are limited by a socket timeout, receiving by a deadline with poll. Any
 * failure on the way gives nullopt, and the socket is closed on every return.
 */
#include "control_client.h"

#include <cerrno>
#include <cstring>

#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <sys/un.h>
#include <unistd.h>

#include "watchdog.h"

namespace velk::soak {
namespace {

// Owns the descriptor; copying is disabled because two owners would close it twice.
class Socket {
public:
    explicit Socket(int fd) : fd_(fd) {}
    ~Socket() {
        if (fd_ >= 0) close(fd_);
    }
    Socket(const Socket &) = delete;
    Socket &operator=(const Socket &) = delete;
    int fd() const { return fd_; }

private:
    int fd_;
};

}  // namespace

std::optional<std::string> controlCommand(const std::string &path, const std::string &command,
                                          std::chrono::milliseconds patience) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The path must leave room for its terminating zero, which the copy below includes.
    if (path.size() >= sizeof address.sun_path) return std::nullopt;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    Socket s(socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (s.fd() < 0) return std::nullopt;
    // Bounds a connect to a server whose queue is full, and the send.
    const auto ms = patience.count();
    // 2500 ms becomes 2 s and 500000 µs.
    const timeval limit{static_cast<time_t>(ms / 1000), static_cast<suseconds_t>(ms % 1000) * 1000};
    setsockopt(s.fd(), SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
    if (connect(s.fd(), reinterpret_cast<const sockaddr *>(&address), sizeof address) != 0) return std::nullopt;
    const std::string line = command + "\n";
    if (send(s.fd(), line.data(), line.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(line.size())) return std::nullopt;

    const int64_t until = monotonicNs() + std::chrono::nanoseconds(patience).count();
    std::string answer;
    while (answer.find('\n') == std::string::npos) {
        // Recomputed on every pass, so a reply trickling in cannot extend the wait.
        const int64_t left = (until - monotonicNs()) / 1000000;
        if (left <= 0) return std::nullopt;
        pollfd p{s.fd(), POLLIN, 0};
        const int ready = poll(&p, 1, static_cast<int>(left));
        if (ready < 0 && errno == EINTR) continue;
        if (ready != 1) return std::nullopt;
        char buffer[256];
        const ssize_t n = recv(s.fd(), buffer, sizeof buffer, 0);
        // Zero means the peer closed before sending a newline; a partial line is discarded.
        if (n <= 0) return std::nullopt;
        answer.append(buffer, static_cast<std::size_t>(n));
    }
    return answer.substr(0, answer.find('\n'));
}

}  // namespace velk::soak
