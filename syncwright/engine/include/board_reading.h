// A reading of the timing board as a pure step. What was read from the board
// goes in: its synchronization, its time of year read between two reads of
// the host clock (once or several times), its date. What comes out: the
// board's instant in UTC to the microsecond, how far it is from the host
// clock (the offset) and how long the read took (the delay), or why there is
// no reading. No I/O here; board_sampler.h makes the reads.
#pragma once

#include <chrono>
#include <cstdint>
#include <ctime>
#include <optional>
#include <vector>

#include "board_state.h"
#include "hostclock/host_time.h"
#include "time_error_bound.h"
#include "velk_api.h"

namespace syncwright {

// An instant of the host's CLOCK_REALTIME or of the board, in UTC.
using Instant = std::chrono::sys_time<std::chrono::nanoseconds>;

// How far the board's instant may lie from the host clock's for its reading
// to be served: wide enough for a host that started at the 1970 epoch with
// no clock of its own, narrow enough that every offset served fits a
// nanosecond count many times over (it holds 292 years) and a double to the
// microsecond.
inline constexpr std::chrono::years kServedBoardSpan{100};

Instant instantOf(const timespec &ts);
timespec timespecOf(Instant t);

// One VELK_getTime with the host clock read just before the request and just
// after its reply.
struct BracketedTime {
    VelkTime board{};
    Instant before{};
    Instant after{};

    std::chrono::nanoseconds width() const { return after - before; }
    Instant midpoint() const { return before + width() / 2; }
};

// The board's satellite receiver, as a reading tells of it.
enum class BoardReceiver {
    Unknown,     // not asked, or the board did not answer yet
    Satellites,  // a model with a satellite receiver (GPS)
    None,        // a model without one (a time-code board)
};

enum class ReadingResult {
    Made,             // a reading
    NotSynchronized,  // the board says it is not synchronized
    StatusFailed,     // the status request failed
    TimeFailed,       // no time request succeeded
    DateFailed,       // the date request failed
    SecondsRefused,   // the seconds stayed outside the window for the whole bound
    Stopped,          // running was cleared or a stop requested while retrying
};

// A few words for a log line: "board not synchronized", ...
const char *describe(ReadingResult result);

// What the sampler read, in the order it read it.
struct BoardReads {
    // Made when every read needed was made; otherwise where it stopped.
    ReadingResult ended = ReadingResult::Made;
    // The time reads that succeeded, in order.
    std::vector<BracketedTime> samples;
    // Time reads that failed among them and were skipped.
    int failedSamples = 0;
    // What the last status read said; false also when the status could not
    // be read.
    bool boardSynchronized = true;
    // Read after the last time read.
    VelkDate date{};
    // The host's current year on the clock the board keeps (local or UTC):
    // stands in for a board year no clock can be set to.
    uint16_t hostYear = 0;
};

struct Reading {
    ReadingResult result = ReadingResult::Made;

    // The rest holds only when result is Made.
    //
    // The board's date and time as the stepping worker sets the host clock
    // from them: the date's month and day, the time's hours and minutes, the
    // seconds and milliseconds truncated, the year made settable.
    hostclock::HostTime record{};
    // The board's instant in UTC, to the microsecond. None when its fields
    // name no instant (a day past the year's end, hours above 23, a local
    // time the zone cannot place) or one outside the years 1678 to 2261,
    // and none when it lies more than kServedBoardSpan from the host clock.
    std::optional<Instant> boardUtc;
    // The board's instant when it lies more than kServedBoardSpan from the
    // host clock (a faulty board, a board year of 1700): the reading is
    // served to no feed, and this says what the board said.
    std::optional<Instant> farBoardUtc;
    // The host clock around the kept time read: the narrowest bracket.
    Instant hostBefore{};
    Instant hostAfter{};
    // boardUtc minus the bracket's midpoint (zero without boardUtc), and the
    // bracket's width.
    std::chrono::nanoseconds offset{};
    std::chrono::nanoseconds delay{};
    int samples = 0;
    int failedSamples = 0;

    // The board's health after this reading, as the worker keeps it, and
    // how long ago the board last reported itself synchronized (zero while
    // locked, and while it never was). A reading made in holdover has
    // boardSynchronized false.
    BoardState state = BoardState::Locked;
    std::chrono::nanoseconds sinceReferenceLost{};
    bool boardSynchronized = true;
    // How far the board's time can be from UTC, as the worker's bound
    // (run_bound.h) judged it with this reading; unknown when nothing can
    // be promised. A bound past the run's maxError has left state Unlocked.
    TimeErrorBound bound;

    // The board's receiver, when the run's feeds ask (SamplingPlan::receiver):
    // read after the reading, failed or not, by the worker, never by a feed.
    // satellitesTracked: as the board's receiver answered for this reading.
    BoardReceiver receiver = BoardReceiver::Unknown;
    std::optional<uint32_t> satellitesTracked;

    bool made() const { return result == ReadingResult::Made; }
    // What a time server may take: a reading made while locked or in
    // holdover. Every feed of a time server asks this and nothing else.
    bool servesTime() const { return made() && syncwright::servesTime(state); }
    Instant hostMidpoint() const { return hostBefore + (hostAfter - hostBefore) / 2; }
};

// The retry rule: seconds within the minute that a stepping read accepts,
// more than 0 and at most 55, so that the date read after them is still of
// the same day.
bool inSecondsWindow(double seconds);

// Whether the host clock can be set to a time in `year`: 1601..30827.
bool isSettableYear(uint16_t year);

// A board year the host clock can be set to is kept; any other is replaced
// by the host's current year.
uint16_t settableYear(uint16_t boardYear, uint16_t hostYear);

// The year rule: the year of a time of year read just before a date of
// `dateYear`-`dateMonth`-`dateDay`. A time from the last days of December
// whose date was read after New Year belongs to the year before (and, the
// other way round, a date read before New Year to a time in the year after).
// A date that names no day keeps dateYear.
int yearOfTimeRead(int dateYear, unsigned dateMonth, unsigned dateDay, unsigned timeDayOfYear);

// The read with the narrowest bracket; the first of equals. `samples` must
// not be empty.
const BracketedTime &narrowestBracket(const std::vector<BracketedTime> &samples);

// The instant the board's time of year names in `year`: UTC, or when
// `local`, a local time of the host's zone (TZ) turned into UTC.
std::optional<Instant> boardInstant(int year, const VelkTime &time, bool local);

// The whole step.
Reading makeReading(const BoardReads &reads, bool boardKeepsLocalTime);

}  // namespace syncwright
