// The requests a board received: the last kDepth of them with their input
// bytes, how many came in all, and a mark that tests and the control socket
// read from. A plain value: the board guards it with its lock.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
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

    // Keeps the request, forgetting the oldest when the log is full.
    void record(uint32_t code, std::span<const uint8_t> input);
    // The requests held, oldest first.
    std::vector<LoggedRequest> entries() const { return {held_.begin(), held_.end()}; }
    // How many requests were recorded in all.
    std::size_t count() const { return count_; }
    // Forgets the requests held; the count and the mark stay.
    void clear() { held_.clear(); }
    // The mark starts at 0, before the first request; mark() moves it to the
    // last request recorded so far.
    void mark() { mark_ = count_; }
    LogExcerpt sinceMark() const;

private:
    std::deque<LoggedRequest> held_;
    std::size_t count_ = 0;
    std::size_t mark_ = 0;  // the number of the last request before the mark
};

}  // namespace velk::emu
