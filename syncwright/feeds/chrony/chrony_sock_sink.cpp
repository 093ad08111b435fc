#include "chrony_sock_sink.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "chrony_socket_path.h"

namespace syncwright {

ChronySockSink::ChronySockSink(std::string socketPath, Log &log) : path_(std::move(socketPath)), log_(log) {}

ChronySockSink::~ChronySockSink() {
    if (fd_ >= 0) close(fd_);
}

bool ChronySockSink::begin() {
    const std::string problem = chronySocketProblem(path_);
    if (problem.empty()) return true;
    log_.error("chrony socket " + path_ + ": " + problem + " (chronyd makes the socket of its `refclock SOCK " + path_ +
               "` line when it starts)");
    return false;
}

int ChronySockSink::send(const ChronyDatagram &datagram) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (path_.empty() || path_.size() >= sizeof address.sun_path) return ENAMETOOLONG;
    std::memcpy(address.sun_path, path_.c_str(), path_.size() + 1);
    if (fd_ < 0) {
        fd_ = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        if (fd_ < 0) return errno;
    }
    // Addressed each time rather than connected once: a chronyd that
    // restarts binds a new socket at the same path.
    for (;;) {
        const ssize_t n = sendto(fd_, datagram.data(), datagram.size(), MSG_DONTWAIT | MSG_NOSIGNAL,
                                 reinterpret_cast<const sockaddr *>(&address), sizeof address);
        if (n == static_cast<ssize_t>(datagram.size())) return 0;
        if (n < 0 && errno == EINTR) continue;
        return n < 0 ? errno : EMSGSIZE;
    }
}

void ChronySockSink::take(const Reading &reading) {
    timeval at{};
    double offset = 0;
    if (!chronySampleOf(reading, at, offset)) return;
    const int error = send(encodeChronySample(at, offset));
    if (error == 0) {
        ++sent_;
        if (failing_ != 0) log_.notice("chrony socket " + path_ + ": samples get through again");
        failing_ = 0;
        return;
    }
    ++failed_;
    const bool reported = failing_ != 0;
    failing_ = error;
    if (reported) return;
    // A chronyd that is stopped, or too busy to read, leaves its socket's
    // queue full: it is there, so asking whether it runs would mislead.
    const std::string hint = error == EAGAIN ? "chronyd is not reading its samples"
                                             : "is chronyd running with `refclock SOCK " + path_ + "`?";
    log_.warning("chrony socket " + path_ + ": " + std::strerror(error) + " (" + hint +
                 "); trying again at each reading");
}

}  // namespace syncwright
