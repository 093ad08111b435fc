// The requests a board received: the last kDepth of them with their input
// bytes, how many came in all, and a mark that tests and the control socket
// read from. A plain value: the board guards it with its lock.
//
// Recording is on every request's path under the board's lock. The requests
// sit in rings of slots reused in turn, each slot one cache line with room
// for any input the wire format carries (a heap allocation per request,
// freed later by whichever thread pushed it out, made every other
// connection wait). Each connection records into a ring of its own: with one
// ring for all, every request wrote a line another CPU wrote last and waited
// for it with the lock held.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

namespace velk::emu {

struct LoggedRequest {
    uint32_t code;
    std::vector<uint8_t> input;
};

// The requests received after the log's mark, as far as the log holds them.
// Requests are numbered from 1 in the order the board received them.
struct LogExcerpt {
    std::size_t firstNumber = 0;          // the number of requests[0]
    std::vector<LoggedRequest> requests;  // oldest first
    std::size_t dropped = 0;              // after the mark, but gone from the log
};

class RequestLog {
public:
    static constexpr std::size_t kDepth = 4096;

    // One connection's ring. The connection keeps it while it lasts; the log
    // frees it once the connection has let go and its requests have left
    // the log.
    class Ring;
    using Source = std::shared_ptr<Ring>;

    RequestLog();
    // Copies would share their rings.
    RequestLog(const RequestLog &) = delete;
    RequestLog &operator=(const RequestLog &) = delete;

    // A ring for a new connection's requests.
    Source newSource();
    // Keeps the request, forgetting the oldest when the log is full; in
    // `source`'s ring, or the log's own for callers without one.
    void record(uint32_t code, std::span<const uint8_t> input, Ring *source = nullptr);
    // The requests held, oldest first.
    std::vector<LoggedRequest> entries() const { return requestsFrom(heldFrom_); }
    // How many requests were recorded in all.
    std::size_t count() const { return count_; }
    // Forgets the requests held; the count and the mark stay.
    void clear();
    // The mark starts at 0, before the first request; mark() moves it to the
    // last request recorded so far.
    void mark() { mark_ = count_; }
    LogExcerpt sinceMark() const;
    // The rings kept, the log's own among them, and the slots (one cache
    // line each) they have taken.
    std::size_t ringsHeld() const { return rings_.size(); }
    std::size_t slotsReserved() const;

private:
    // The requests held from number `first` on, oldest first.
    std::vector<LoggedRequest> requestsFrom(std::size_t first) const;
    // Frees the rings whose connections have gone and that hold nothing
    // the log still holds.
    void dropSpentRings();

    std::size_t count_ = 0;
    std::size_t heldFrom_ = 1;   // the number of the oldest request held
    std::size_t mark_ = 0;       // the number of the last request before the mark
    std::vector<Source> rings_;  // rings_[0] is the log's own
};

}  // namespace velk::emu
