// The configuration lines that make chronyd or ntpd read a feed: chrony's
// `refclock SOCK PATH` or `refclock SHM N`, ntpd's `refclock shm unit N`,
// each with a poll and a filter that suit one sample every interval, and a
// precision. Pure: what to say is decided here, the measuring is the
// caller's.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

#include "feed_choice.h"

namespace syncwright {

enum class TimeServer { Chrony, Ntpd };

inline constexpr const char *kRefclockRefid = "VELK";
// A poll holds this many readings: chrony 4.3 uses a poll's samples only when
// there are min(4, filter) of them, so half of them may go missing.
inline constexpr int kReadingsPerPoll = 8;
// ntpd's longest poll, 2^17 s; chrony takes it too.
inline constexpr int kMaxRefclockPoll = 17;
// Without a board to measure: a bracketed read over PCI is a few
// microseconds wide.
inline constexpr double kDefaultPrecisionSeconds = 1e-5;

struct RefclockPoll {
    int poll = 0;        // log2 of the poll's seconds
    int filter = 0;      // readings a poll holds: the median filter's length
    int driverPoll = 0;  // log2 of chrony's SHM read period: twice a reading or more often
};

// The poll for one reading every `intervalSeconds`: the shortest that holds
// kReadingsPerPoll readings; none when it would pass kMaxRefclockPoll.
std::optional<RefclockPoll> refclockPollFor(uint32_t intervalSeconds);
// The longest interval refclockPollFor takes.
uint32_t maxRefclockInterval();

// `seconds` rounded up to one significant digit, as chrony's precision
// reads it: 2.3e-05 gives "3e-05".
std::string precisionText(double seconds);

// The precision a read delay gives: the 1-2-5 step at or above it (1e-06,
// 2e-06, 5e-06, 1e-05, ...), at least 1 ns. A step is two to two and a half
// times the one below, wider than a board's delay varies between runs, so
// the configuration written for one board stays the same from run to run
// (unless its delay lies right at a step).
double precisionOf(std::chrono::nanoseconds delay);

// The refclock line of `feed` (Chrony or Shm) for `server`, without a line
// break. ntpd takes Shm only; ntpd's precision comes with every sample, so
// its line has none. Chrony's SHM line of a unit from 2 on asks for mode
// 0666, as ntpd makes those units.
std::string refclockLine(TimeServer server, Feed feed, const FeedChoice &choice, const RefclockPoll &poll,
                         double precisionSeconds);

}  // namespace syncwright
