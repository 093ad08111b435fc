// A notification socket of the test's own: a datagram socket that receives
// what a service manager would, with the sender's credentials as the
// manager checks them.
#pragma once

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "emulator_fixture.h"

namespace syncwright::testing {

using namespace std::chrono_literals;

struct Datagram {
    std::string text;
    pid_t senderPid = 0;
};

// A notification socket, named in NOTIFY_SOCKET while the object lives;
// `abstract` binds it in the abstract namespace ("@name"), as a service
// manager may.
class NotifySocket {
public:
    explicit NotifySocket(bool abstract) {
        fd_ = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        const int on = 1;
        setsockopt(fd_, SOL_SOCKET, SO_PASSCRED, &on, sizeof on);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::string path = dir_.path() + "/notify";
        if (abstract) path = "@velk-notify-test-" + std::to_string(getpid());
        std::memcpy(address.sun_path, path.c_str(), path.size());
        if (abstract) address.sun_path[0] = '\0';
        const auto length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + path.size() + (abstract ? 0 : 1));
        if (bind(fd_, reinterpret_cast<sockaddr *>(&address), length) != 0) ADD_FAILURE() << "bind " << path;
        setenv("NOTIFY_SOCKET", path.c_str(), 1);
    }
    ~NotifySocket() {
        unsetenv("NOTIFY_SOCKET");
        close(fd_);
    }

    // The next datagram, or nullopt when none comes within `timeout`.
    std::optional<Datagram> receive(std::chrono::milliseconds timeout = 2000ms) {
        pollfd p{fd_, POLLIN, 0};
        if (::poll(&p, 1, static_cast<int>(timeout.count())) != 1) return std::nullopt;
        char buffer[4096];
        alignas(cmsghdr) char control[CMSG_SPACE(sizeof(ucred))];
        iovec io{buffer, sizeof buffer};
        msghdr message{};
        message.msg_iov = &io;
        message.msg_iovlen = 1;
        message.msg_control = control;
        message.msg_controllen = sizeof control;
        const ssize_t n = recvmsg(fd_, &message, 0);
        if (n < 0) return std::nullopt;
        Datagram datagram{std::string(buffer, static_cast<std::size_t>(n)), 0};
        for (cmsghdr *c = CMSG_FIRSTHDR(&message); c != nullptr; c = CMSG_NXTHDR(&message, c)) {
            if (c->cmsg_level == SOL_SOCKET && c->cmsg_type == SCM_CREDENTIALS) {
                ucred credentials{};
                std::memcpy(&credentials, CMSG_DATA(c), sizeof credentials);
                datagram.senderPid = credentials.pid;
            }
        }
        return datagram;
    }

private:
    velk::testing::TempDir dir_;
    int fd_ = -1;
};

}  // namespace syncwright::testing
