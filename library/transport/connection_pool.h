// The connections of one handle to an emulated board. Each call in progress
// holds a connection of its own, so a reply always reaches the call that
// asked for it, and a call that waits holds up no other: a call takes an
// idle connection, or a slot for a new one when every connection is busy.
// Connections stay open until the handle is closed; a handle used from one
// thread at a time keeps the one it was opened with.
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>

#include <pthread.h>

namespace velk {

// One connection. Only the call holding it touches receiveTimeoutMs; fd is
// read by the thread that ends every connection at once.
struct alignas(64) Connection {
    // The receive time-out set on the socket, in ms (0: none). Kept so that
    // it is set only when a request needs another one.
    uint64_t receiveTimeoutMs = 0;
    std::atomic<int> fd{-1};
    // kEmpty (no connection), kIdle or kBusy (held by a call).
    std::atomic<int> state{0};
};

class ConnectionPool {
public:
    // With `firstFd` as its first connection, idle.
    explicit ConnectionPool(int firstFd);
    ~ConnectionPool();
    ConnectionPool(const ConnectionPool &) = delete;
    ConnectionPool &operator=(const ConnectionPool &) = delete;

    // An idle connection, now held by the caller; null when all are busy.
    Connection *take();
    // A slot held by the caller for a new connection (fd -1), to be filled
    // and handed back with put(), or given up with discard(); null when out
    // of memory or slots.
    Connection *addSlot();
    // Hands a connection back, idle.
    void put(Connection *connection);
    // Gives up a slot from addSlot(), closing its connection if one was
    // made.
    void discard(Connection *connection);

    // Shuts every connection down: calls in progress end (their peer seems
    // gone) and later ones fail. Safe while calls are in progress.
    void shutdownAll();
    // Waits until no call holds a connection, then closes them all. Returns
    // 0 or the errno of the first close that failed (every descriptor is
    // released all the same).
    int closeAll();

    // How many connections are open.
    std::size_t size() const;

private:
    static constexpr std::size_t kChunkSlots = 16;
    static constexpr std::size_t kChunks = 64;  // 1024 calls in progress at once
    using Chunk = std::array<Connection, kChunkSlots>;

    Connection *slot(std::size_t index) const;

    // Chunks are added under the lock and freed only by the destructor, so
    // a call looks through them without it. The lock also keeps a
    // descriptor from being closed while shutdownAll() ends it.
    Chunk first_;
    std::array<std::atomic<Chunk *>, kChunks> chunks_{};
    std::atomic<std::size_t> slots_{0};  // slots in the chunks made so far
    // pthread's own, as the rest of the library takes nothing from the C++
    // runtime: libvelk needs the C library alone.
    mutable pthread_mutex_t mutex_ = PTHREAD_MUTEX_INITIALIZER;
};

}  // namespace velk
