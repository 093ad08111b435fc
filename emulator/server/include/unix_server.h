// A Unix-domain socket endpoint that serves each connection on its own
// thread. Creates its socket mode 0660, refuses to replace anything but a
// stale socket of the same user, and removes its socket when stopped. Out of
// descriptors, it leaves new clients queued and idles until one is free.
#pragma once

#include <atomic>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include <sys/types.h>

namespace velk::emu {

class UnixServer {
public:
    struct Connection {
        int fd = -1;
        // Set when the peer hung up (or the server dropped the connection).
        std::atomic<bool> hungUp{false};
        std::atomic<bool> done{false};
        std::thread worker;
        std::thread watcher;
    };
    using Handler = std::function<void(Connection &)>;

    // `onHangup`, when given, is called from a watcher thread as soon as a
    // connection's peer goes away, even while its handler is busy.
    UnixServer(std::string path, int socketType, Handler handler, std::function<void()> onHangup = {});
    ~UnixServer();
    UnixServer(const UnixServer &) = delete;
    UnixServer &operator=(const UnixServer &) = delete;

    // Throws std::system_error when the socket cannot be made.
    void start();
    void stop();
    // Ends every connection; clients see the device go away.
    void dropConnections();
    std::size_t connectionCount();
    const std::string &path() const { return path_; }

private:
    // How often accepting is tried again while out of descriptors.
    static constexpr int kAcceptRetryMs = 200;

    void acceptLoop();
    void launch(int fd);
    void reap(bool all);
    void watch(Connection &c);
    void signalLoop();

    const std::string path_;
    const int type_;
    Handler handler_;
    std::function<void()> onHangup_;
    int listenFd_ = -1;
    int wakeFd_ = -1;
    dev_t dev_ = 0;
    ino_t ino_ = 0;
    std::atomic<bool> stopping_{false};
    std::thread acceptThread_;
    std::mutex mutex_;
    std::list<std::unique_ptr<Connection>> connections_;
};

}  // namespace velk::emu
