/*
 * Works out the numbers a time server's refclock line needs and writes the line for ntpd or
 * chronyd. The reading interval gives the poll exponents and filter length, the delay gives a
 * precision in coarse steps, and refclockLine() puts them together with the chosen feed. Results
 * depend on the arguments alone.
 */
#include "refclock_config.h"

#include <cmath>
#include <cstdint>
#include <cstdio>

#include "shm_sample.h"

namespace syncwright {

std::optional<RefclockPoll> refclockPollFor(uint32_t intervalSeconds) {
    // Zero is refused here, ahead of the division by the interval below.
    if (intervalSeconds == 0) return std::nullopt;
    // In 64 bits, as the product may not fit in 32. The loop then finds the smallest power of two
    // that covers it: a span of 48 s gives poll 6, which is 64 s.
    const uint64_t span = uint64_t{intervalSeconds} * kReadingsPerPoll;
    int poll = 0;
    while ((uint64_t{1} << poll) < span) ++poll;
    if (poll > kMaxRefclockPoll) return std::nullopt;
    RefclockPoll p;
    p.poll = poll;
    // The readings that fit into one poll, rounded down: 64 s at one every 3 s is 21.
    p.filter = static_cast<int>((uint64_t{1} << poll) / intervalSeconds);
    // The largest period no longer than half an interval.
    int driverPoll = 0;
    while ((uint64_t{1} << (driverPoll + 1)) <= intervalSeconds) ++driverPoll;
    // The loop stops at the largest power of two within the interval, and one less halves it: 5 s
    // gives 2, then 1, a period of 2 s. An interval of 1 s gives -1, half a second.
    p.driverPoll = driverPoll - 1;
    return p;
}

// Rounded down, so this interval still passes refclockPollFor() and one second more does not.
uint32_t maxRefclockInterval() { return (uint32_t{1} << kMaxRefclockPoll) / kReadingsPerPoll; }

std::string precisionText(double seconds) {
    // Written as a negation so that NaN is caught along with zero and negatives, before the
    // logarithm.
    if (!(seconds > 0)) seconds = 1e-9;
    int exponent = static_cast<int>(std::floor(std::log10(seconds)));
    // The digit, rounded up; a millionth over a whole digit (float noise) is that digit.
    int digit = static_cast<int>(std::ceil(seconds / std::pow(10.0, exponent) - 1e-6));
    if (digit < 1) digit = 1;
    // Rounding up can reach ten, which is carried into the exponent: 9.5e-7 becomes "1e-06".
    if (digit >= 10) {
        digit = 1;
        ++exponent;
    }
    char text[32];
    std::snprintf(text, sizeof text, "%de%s%02d", digit, exponent < 0 ? "-" : "+", exponent < 0 ? -exponent : exponent);
    return text;
}

// Picks from the steps 1, 2, 5, 10, 20, 50 and so on the first that is not below the delay: 2300
// ns gives 5 µs.
double precisionOf(std::chrono::nanoseconds delay) {
    const int64_t ns = delay.count() > 1 ? delay.count() : 1;
    // In whole nanoseconds, so that a delay right at a step is that step.
    for (int64_t decade = 1;; decade *= 10)
        for (const int64_t step : {1, 2, 5})
            if (ns <= step * decade || decade > INT64_MAX / 100) return static_cast<double>(step * decade) * 1e-9;
}

std::string refclockLine(TimeServer server, Feed feed, const FeedChoice &choice, const RefclockPoll &poll,
                         double precisionSeconds) {
    const std::string refid = kRefclockRefid;
    if (server == TimeServer::Ntpd) {
        const std::string p = std::to_string(poll.poll);
        // flag4: a clockstats record of the segment's counts at every poll.
        return "refclock shm unit " + std::to_string(choice.shmUnit) + " refid " + refid + " minpoll " + p +
               " maxpoll " + p + " time1 0.0 flag4 1";
    }
    const std::string tail = " poll " + std::to_string(poll.poll);
    const std::string filter =
        " filter " + std::to_string(poll.filter) + " precision " + precisionText(precisionSeconds);
    if (feed == Feed::Shm)
        return "refclock SHM " + std::to_string(choice.shmUnit) +
               (choice.shmUnit >= kFirstPublicShmUnit ? ":perm=0666" : "") + " refid " + refid + tail + " dpoll " +
               std::to_string(poll.driverPoll) + filter;
    return "refclock SOCK " + choice.chronySocket + " refid " + refid + tail + filter;
}

}  // namespace syncwright
