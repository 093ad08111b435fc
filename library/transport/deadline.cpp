#include "deadline.h"

#include <cerrno>
#include <climits>

#include <poll.h>

namespace velk {
namespace {

constexpr int64_t kNanosPerMs = 1000000;

int64_t nowNanos() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<int64_t>(t.tv_sec) * 1000000000 + t.tv_nsec;
}

}  // namespace

Deadline Deadline::after(uint64_t milliseconds) {
    // 2^32 ms of time-out plus a margin is far from overflowing 64 bits.
    const int64_t at = nowNanos() + static_cast<int64_t>(milliseconds) * kNanosPerMs;
    Deadline d;
    d.at_.tv_sec = static_cast<time_t>(at / 1000000000);
    d.at_.tv_nsec = static_cast<long>(at % 1000000000);
    return d;
}

uint64_t Deadline::remainingMs() const {
    const int64_t left = static_cast<int64_t>(at_.tv_sec) * 1000000000 + at_.tv_nsec - nowNanos();
    // Rounded up, so a wait never ends a little before the deadline.
    return left <= 0 ? 0 : static_cast<uint64_t>((left + kNanosPerMs - 1) / kNanosPerMs);
}

int Deadline::waitFor(int fd, short events) const {
    for (;;) {
        const uint64_t left = remainingMs();
        if (left == 0) return ETIMEDOUT;
        pollfd p{fd, events, 0};
        const int r = poll(&p, 1, left > INT_MAX ? INT_MAX : static_cast<int>(left));
        if (r > 0) return 0;
        if (r < 0 && errno != EINTR) return errno;
    }
}

}  // namespace velk
