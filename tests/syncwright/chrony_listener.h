// Where chronyd would listen for a `refclock SOCK PATH` line: a bound
// datagram socket of the test's own, whose datagrams the test reads, or
// leaves queued to fill it as a chronyd that stopped reading would.
#pragma once

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstddef>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace syncwright::testing {

class ChronyListener {
public:
    explicit ChronyListener(const std::string &path) : path_(path) {
        fd_ = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_un a{};
        a.sun_family = AF_UNIX;
        std::memcpy(a.sun_path, path.c_str(), path.size() + 1);
        if (bind(fd_, reinterpret_cast<const sockaddr *>(&a), sizeof a) != 0) ADD_FAILURE() << "bind " << path;
    }
    ~ChronyListener() { close(fd_); }
    ChronyListener(const ChronyListener &) = delete;
    ChronyListener &operator=(const ChronyListener &) = delete;

    // The datagrams waiting, each whole.
    std::vector<std::vector<std::byte>> received() {
        std::vector<std::vector<std::byte>> all;
        std::byte buffer[256];
        for (;;) {
            const ssize_t n = recv(fd_, buffer, sizeof buffer, MSG_DONTWAIT);
            if (n < 0) return all;
            all.emplace_back(buffer, buffer + n);
        }
    }

private:
    std::string path_;
    int fd_ = -1;
};

}  // namespace syncwright::testing
