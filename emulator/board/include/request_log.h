// The requests a board received: the last kDepth of them with their input
// bytes, how many came in all, and a mark that tests and the control socket
// read from. A plain value: the board guards it with its lock.
//
// Recording is on every request's path under the board's lock, where a
// heap allocation per request (freed later by whichever connection's thread
// pushed it out) made every other connection wait: the requests sit in a
// ring of slots reused in turn, allocated once, each with room for any input
// the wire format carries.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <unordered_map>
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

    // Keeps the request, forgetting the oldest when the log is full.
    void record(uint32_t code, std::span<const uint8_t> input);
    // The requests held, oldest first.
    std::vector<LoggedRequest> entries() const { return requestsFrom(heldFrom_); }
    // How many requests were recorded in all.
    std::size_t count() const { return count_; }
    // Forgets the requests held; the count and the mark stay.
    void clear() { heldFrom_ = count_ + 1; }
    // The mark starts at 0, before the first request; mark() moves it to the
    // last request recorded so far.
    void mark() { mark_ = count_; }
    LogExcerpt sinceMark() const;

private:
    // A slot is one cache line, the one line a request's record writes: room
    // for the input of any message the device socket takes. A longer input
    // (only a direct caller can give one) waits in `longer_` under its slot.
    static constexpr std::size_t kInline = 56;
    struct alignas(64) Slot {
        uint32_t code = 0;
        uint32_t size = 0;
        std::array<uint8_t, kInline> bytes{};
    };

    // The requests held from number `first` on, oldest first.
    std::vector<LoggedRequest> requestsFrom(std::size_t first) const;

    // What a record reads and writes first, on one cache line.
    std::size_t count_ = 0;
    std::size_t heldFrom_ = 1;  // the number of the oldest request held
    std::size_t mark_ = 0;      // the number of the last request before the mark
    std::vector<Slot> slots_;   // grows to kDepth, then request n sits in slot (n - 1) % kDepth
    std::unordered_map<std::size_t, std::vector<uint8_t>> longer_;  // by slot
};

}  // namespace velk::emu
