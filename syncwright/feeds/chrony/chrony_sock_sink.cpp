#include "chrony_sock_sink.h"

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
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

namespace {

std::string ownerOf(uid_t uid) { return uid == 0 ? "root's" : "uid " + std::to_string(uid) + "'s"; }

// Why this user may not send to the socket, and what to do.
std::string permissionProblem(const std::string &path) {
    const std::string me = "uid " + std::to_string(geteuid());
    struct stat st {};
    if (stat(path.c_str(), &st) != 0)
        return "permission denied: a directory on the way to chronyd's socket is closed to this user (" + me +
               "); run as root, or choose a socket path in a directory " + me + " may enter";
    char mode[8];
    std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(st.st_mode & 07777));
    return "permission denied: chronyd's socket is " + ownerOf(st.st_uid) + " (mode " + mode +
           "); run as root, or as the socket's owner (chronyd makes it anew, as its own user, whenever it starts)";
}

}  // namespace

void ChronySockSink::take(const Reading &reading) {
    timeval at{};
    double offset = 0;
    if (!chronySampleOf(reading, at, offset)) return;
    const int error = send(encodeChronySample(at, offset));
    if (error == 0) {
        ++sent_;
        if (failing_ != 0) log_.notice("chrony socket " + path_ + ": samples get through again");
        failing_ = 0;
        notSocket_.clear();
        return;
    }
    ++failed_;
    const bool reported = failing_ != 0;
    failing_ = error;
    // Something else in the socket's place refuses every sample as if no
    // chronyd were there: what is there is said, whenever it changes.
    if (const std::string there = chronySocketProblem(path_); !there.empty()) {
        if (there != notSocket_)
            log_.error("chrony socket " + path_ + ": " + there +
                       " (chronyd makes its socket there when it starts: something else took its place); trying "
                       "again at each reading");
        notSocket_ = there;
        return;
    }
    if (reported) return;
    if (error == EACCES || error == EPERM) {
        log_.warning("chrony socket " + path_ + ": " + permissionProblem(path_) + "; trying again at each reading");
        return;
    }
    // A chronyd that is stopped, or too busy to read, leaves its socket's
    // queue full: it is there, so asking whether it runs would mislead.
    const std::string hint = error == EAGAIN ? "chronyd is not reading its samples"
                                             : "is chronyd running with `refclock SOCK " + path_ + "`?";
    log_.warning("chrony socket " + path_ + ": " + std::strerror(error) + " (" + hint +
                 "); trying again at each reading");
}

}  // namespace syncwright
