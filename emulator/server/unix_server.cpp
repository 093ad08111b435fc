#include "unix_server.h"

#include <cerrno>
#include <cstring>
#include <system_error>

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace velk::emu {
namespace {

[[noreturn]] void fail(const std::string &what, int error) {
    throw std::system_error(error, std::generic_category(), what);
}

sockaddr_un addressOf(const std::string &path) {
    sockaddr_un a{};
    a.sun_family = AF_UNIX;
    if (path.size() >= sizeof a.sun_path) fail(path + ": path too long for a socket", ENAMETOOLONG);
    std::memcpy(a.sun_path, path.c_str(), path.size() + 1);
    return a;
}

// A socket of ours that nobody serves any more may be replaced; anything
// else at the path is left alone.
void clearStalePath(const std::string &path, int type) {
    struct stat st {};
    if (lstat(path.c_str(), &st) != 0) {
        if (errno == ENOENT) return;
        fail(path, errno);
    }
    if (!S_ISSOCK(st.st_mode)) fail(path + ": exists and is not a socket; not replacing it", EEXIST);
    if (st.st_uid != geteuid()) fail(path + ": socket belongs to another user; not replacing it", EEXIST);
    const sockaddr_un a = addressOf(path);
    const int probe = socket(AF_UNIX, type | SOCK_CLOEXEC, 0);
    if (probe < 0) fail("socket", errno);
    const int r = connect(probe, reinterpret_cast<const sockaddr *>(&a), sizeof a);
    const int err = errno;
    close(probe);
    if (r == 0) fail(path + ": already served by another emulator", EADDRINUSE);
    // A socket of another type bound there is alive too: only a socket that
    // refuses the connection is stale.
    if (err == EPROTOTYPE) fail(path + ": a socket of another kind is in use there; not replacing it", EADDRINUSE);
    if (err != ECONNREFUSED) fail(path, err);
    if (unlink(path.c_str()) != 0 && errno != ENOENT) fail(path, errno);
}

// Failures of accept that last until something is released. The others
// (an aborted connection, a signal) concern one attempt only.
bool acceptShouldWait(int error) {
    return error != EINTR && error != EAGAIN && error != ECONNABORTED && error != EPROTO;
}

}  // namespace

UnixServer::UnixServer(std::string path, int socketType, Handler handler, std::function<void()> onHangup)
    : path_(std::move(path)), type_(socketType), handler_(std::move(handler)), onHangup_(std::move(onHangup)) {}

UnixServer::~UnixServer() { stop(); }

void UnixServer::start() {
    clearStalePath(path_, type_);
    const sockaddr_un a = addressOf(path_);
    listenFd_ = socket(AF_UNIX, type_ | SOCK_CLOEXEC, 0);
    if (listenFd_ < 0) fail("socket", errno);
    if (bind(listenFd_, reinterpret_cast<const sockaddr *>(&a), sizeof a) != 0 || chmod(path_.c_str(), 0660) != 0 ||
        listen(listenFd_, 16) != 0) {
        const int err = errno;
        close(listenFd_);
        listenFd_ = -1;
        fail(path_, err);
    }
    struct stat st {};
    if (stat(path_.c_str(), &st) == 0) {
        dev_ = st.st_dev;
        ino_ = st.st_ino;
    }
    wakeFd_ = eventfd(0, EFD_CLOEXEC);
    if (wakeFd_ < 0) fail("eventfd", errno);
    stopping_ = false;
    acceptThread_ = std::thread([this] { acceptLoop(); });
}

void UnixServer::stop() {
    if (!acceptThread_.joinable()) return;
    stopping_ = true;
    signalLoop();
    acceptThread_.join();
    dropConnections();
    reap(true);
    close(listenFd_);
    close(wakeFd_);
    listenFd_ = wakeFd_ = -1;
    // Remove the path only while it is still the socket this server made.
    struct stat st {};
    if (stat(path_.c_str(), &st) == 0 && st.st_dev == dev_ && st.st_ino == ino_) unlink(path_.c_str());
}

void UnixServer::signalLoop() {
    const uint64_t one = 1;
    [[maybe_unused]] const ssize_t n = write(wakeFd_, &one, sizeof one);
}

void UnixServer::dropConnections() {
    std::lock_guard guard(mutex_);
    for (auto &c : connections_) {
        c->hungUp = true;
        shutdown(c->fd, SHUT_RDWR);
    }
    if (onHangup_) onHangup_();
}

std::size_t UnixServer::connectionCount() {
    std::lock_guard guard(mutex_);
    std::size_t n = 0;
    for (auto &c : connections_) n += c->done ? 0 : 1;
    return n;
}

void UnixServer::acceptLoop() {
    pollfd fds[2] = {{listenFd_, POLLIN, 0}, {wakeFd_, POLLIN, 0}};
    // While accepting fails for want of descriptors or memory the listening
    // socket stays ready, so polling it would spin. It is left out until one
    // of our connections ends (its descriptor is free again) or the retry
    // interval passes (another part of the process may have freed one); the
    // waiting client stays queued and is served then.
    bool backingOff = false;
    while (!stopping_) {
        fds[0].fd = backingOff ? -1 : listenFd_;
        const int ready = poll(fds, 2, backingOff ? kAcceptRetryMs : -1);
        if (ready < 0) {
            if (errno == EINTR) continue;
            break;
        }
        if (ready == 0) backingOff = false;
        if (fds[1].revents & POLLIN) {
            uint64_t count;
            [[maybe_unused]] const ssize_t n = read(wakeFd_, &count, sizeof count);
            reap(false);
            backingOff = false;
        }
        if (!backingOff && (fds[0].revents & POLLIN)) {
            const int fd = accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd >= 0)
                launch(fd);
            else
                backingOff = acceptShouldWait(errno);
        }
    }
}

void UnixServer::launch(int fd) {
    auto c = std::make_unique<Connection>();
    c->fd = fd;
    Connection &conn = *c;
    std::lock_guard guard(mutex_);
    try {
        conn.worker = std::thread([this, &conn] {
            handler_(conn);
            conn.hungUp = true;
            shutdown(conn.fd, SHUT_RDWR);  // releases the watcher
            conn.done = true;
            signalLoop();
        });
        if (onHangup_) conn.watcher = std::thread([this, &conn] { watch(conn); });
    } catch (const std::system_error &) {
        // Out of threads: refuse this connection, keep serving the others.
        shutdown(fd, SHUT_RDWR);
        if (conn.worker.joinable()) conn.worker.join();
        close(fd);
        return;
    }
    connections_.push_back(std::move(c));
}

void UnixServer::watch(Connection &c) {
    pollfd p{c.fd, POLLRDHUP, 0};
    while (poll(&p, 1, -1) < 0 && errno == EINTR) {}
    c.hungUp = true;
    onHangup_();
}

void UnixServer::reap(bool all) {
    std::list<std::unique_ptr<Connection>> finished;
    {
        std::lock_guard guard(mutex_);
        for (auto it = connections_.begin(); it != connections_.end();) {
            if (all || (*it)->done) {
                finished.push_back(std::move(*it));
                it = connections_.erase(it);
            } else {
                ++it;
            }
        }
    }
    for (auto &c : finished) {
        if (c->worker.joinable()) c->worker.join();
        if (c->watcher.joinable()) c->watcher.join();
        close(c->fd);
    }
}

}  // namespace velk::emu
