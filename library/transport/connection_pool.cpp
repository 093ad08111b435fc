#include "connection_pool.h"

#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <new>

#include <sys/socket.h>
#include <unistd.h>

namespace velk {
namespace {

enum State : int { kEmpty, kIdle, kBusy };

// The slot a thread held last, tried first: with as many connections as
// threads, each thread keeps finding its own, and no call reads the lines
// that the other calls write. An index, not a pointer, so that a hint left
// by a pool that was freed is merely a poor guess in the next one.
struct Hint {
    const void *pool = nullptr;
    std::size_t index = 0;
};
thread_local Hint hint;

// Holds a pthread mutex for its scope.
class Locked {
public:
    explicit Locked(pthread_mutex_t &m) : m_(m) { pthread_mutex_lock(&m_); }
    ~Locked() { pthread_mutex_unlock(&m_); }
    Locked(const Locked &) = delete;
    Locked &operator=(const Locked &) = delete;

private:
    pthread_mutex_t &m_;
};

bool claim(Connection *c, int from) {
    int expected = from;
    return c->state.load(std::memory_order_relaxed) == from &&
           c->state.compare_exchange_strong(expected, kBusy, std::memory_order_acquire);
}

}  // namespace

ConnectionPool::ConnectionPool(int firstFd) {
    chunks_[0].store(&first_, std::memory_order_relaxed);
    first_[0].fd.store(firstFd, std::memory_order_relaxed);
    first_[0].state.store(kIdle, std::memory_order_relaxed);
    slots_.store(1, std::memory_order_release);
}

ConnectionPool::~ConnectionPool() {
    closeAll();
    for (std::size_t i = 1; i < kChunks; ++i)
        if (Chunk *chunk = chunks_[i].load(std::memory_order_relaxed)) {
            chunk->~Chunk();
            std::free(chunk);
        }
    pthread_mutex_destroy(&mutex_);
}

Connection *ConnectionPool::slot(std::size_t index) const {
    return &(*chunks_[index / kChunkSlots].load(std::memory_order_acquire))[index % kChunkSlots];
}

Connection *ConnectionPool::take() {
    const std::size_t count = slots_.load(std::memory_order_acquire);
    if (hint.pool == this && hint.index < count) {
        Connection *c = slot(hint.index);
        if (claim(c, kIdle)) return c;
    }
    for (std::size_t i = 0; i < count; ++i) {
        Connection *c = slot(i);
        if (claim(c, kIdle)) {
            hint = {this, i};
            return c;
        }
    }
    return nullptr;
}

Connection *ConnectionPool::addSlot() {
    const Locked guard(mutex_);
    const std::size_t count = slots_.load(std::memory_order_relaxed);
    for (std::size_t i = 0; i < count; ++i) {
        Connection *c = slot(i);
        if (claim(c, kEmpty)) {
            hint = {this, i};
            return c;
        }
    }
    if (count == kChunks * kChunkSlots) return nullptr;
    if (count % kChunkSlots == 0) {
        void *memory = std::aligned_alloc(alignof(Chunk), sizeof(Chunk));
        if (memory == nullptr) return nullptr;
        Chunk *chunk = new (memory) Chunk;
        chunks_[count / kChunkSlots].store(chunk, std::memory_order_release);
    }
    Connection *c = slot(count);
    c->state.store(kBusy, std::memory_order_relaxed);
    slots_.store(count + 1, std::memory_order_release);
    hint = {this, count};
    return c;
}

void ConnectionPool::put(Connection *connection) { connection->state.store(kIdle, std::memory_order_release); }

void ConnectionPool::discard(Connection *connection) {
    const Locked guard(mutex_);
    const int fd = connection->fd.exchange(-1);
    if (fd >= 0) close(fd);
    connection->receiveTimeoutMs = 0;
    connection->state.store(kEmpty, std::memory_order_release);
}

void ConnectionPool::shutdownAll() {
    const Locked guard(mutex_);
    const std::size_t count = slots_.load(std::memory_order_relaxed);
    for (std::size_t i = 0; i < count; ++i)
        if (const int fd = slot(i)->fd.load(); fd >= 0) shutdown(fd, SHUT_RDWR);
}

int ConnectionPool::closeAll() {
    // Calls still in progress hold their connections: they are the caller's
    // to end (shutdownAll); their descriptors are never closed under them.
    for (bool busy = true; busy;) {
        busy = false;
        const std::size_t count = slots_.load(std::memory_order_acquire);
        for (std::size_t i = 0; i < count && !busy; ++i) busy = slot(i)->state.load(std::memory_order_acquire) == kBusy;
        if (busy) {
            const timespec millisecond{0, 1000000};
            nanosleep(&millisecond, nullptr);
        }
    }
    const Locked guard(mutex_);
    int error = 0;
    const std::size_t count = slots_.load(std::memory_order_relaxed);
    for (std::size_t i = 0; i < count; ++i) {
        Connection *c = slot(i);
        const int fd = c->fd.exchange(-1);
        // Linux releases the descriptor even when close reports an error.
        if (fd >= 0 && close(fd) != 0 && error == 0) error = errno;
        c->receiveTimeoutMs = 0;
        c->state.store(kEmpty, std::memory_order_relaxed);
    }
    return error;
}

std::size_t ConnectionPool::size() const {
    const Locked guard(mutex_);
    std::size_t open = 0;
    const std::size_t count = slots_.load(std::memory_order_relaxed);
    for (std::size_t i = 0; i < count; ++i) open += slot(i)->fd.load() >= 0 ? 1 : 0;
    return open;
}

}  // namespace velk
