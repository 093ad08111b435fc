// A point on the monotonic clock by which a request must be answered, and
// the wait for a descriptor to become ready before it.
#pragma once

#include <cstdint>
#include <ctime>

namespace velk {

class Deadline {
public:
    // `milliseconds` from now.
    static Deadline after(uint64_t milliseconds);

    // Waits until `fd` reports one of `events` (POLLIN, POLLOUT) or an error
    // or hang-up. Returns 0 when it did, ETIMEDOUT once the deadline has
    // passed, or the errno of poll.
    int waitFor(int fd, short events) const;

    // Milliseconds left, 0 once passed.
    uint64_t remainingMs() const;

private:
    timespec at_{};
};

}  // namespace velk
