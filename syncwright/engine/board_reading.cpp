/*
 * Turns the samples and date collected from the board into one Reading, computing from its
 * arguments alone except for the zone conversion of local time. makeReading drives the rest: it
 * settles failed reads first, keeps one sample, fills the record a clock can be set from, then
 * derives a UTC instant and compares it with the middle of the host bracket. Record and instant
 * take separate paths. The record copies its fields with few checks, while boardInstant validates
 * them and may give nothing, so a Reading can be Made and still have no boardUtc.
 */
#include "board_reading.h"

#include <cmath>

#include "hostclock/host_clock.h"

namespace syncwright {
namespace {

using namespace std::chrono;

constexpr uint16_t kFirstYear = 1601;
constexpr uint16_t kLastYear = 30827;
constexpr double kLastAcceptedSecond = 55.0;
// More days apart than this, a time of year and a date read just after it
// lie on either side of New Year.
constexpr int kHalfYearDays = 183;

// Counts from 1, by subtracting 1 January from the date: 1 March is 61 in 2024 (31 + 29 + 1) and
// 60 in 2023. A date such as 30 February gives nothing.
std::optional<unsigned> dayOfYear(int y, unsigned m, unsigned d) {
    const year_month_day date{year{y} / month{m} / day{d}};
    if (!date.ok()) return std::nullopt;
    return static_cast<unsigned>((sys_days{date} - sys_days{year{y} / January / 1}).count()) + 1;
}

// An instant in microseconds as an Instant, when it lies within an
// Instant's span (the years 1678 to 2261).
std::optional<Instant> fitting(sys_time<microseconds> t) {
    // Both ends are rounded inwards to whole microseconds, so a value that passes the check can be
    // converted to nanoseconds without overflow.
    constexpr auto first = ceil<microseconds>(Instant::min());
    constexpr auto last = floor<microseconds>(Instant::max());
    if (t < first || t > last) return std::nullopt;
    return time_point_cast<nanoseconds>(t);
}

}  // namespace

Instant instantOf(const timespec &ts) { return Instant(seconds(ts.tv_sec) + nanoseconds(ts.tv_nsec)); }

timespec timespecOf(Instant t) {
    // Rounding down, not towards zero, keeps tv_nsec within 0 to 999999999 before 1970 too: -0.25
    // s becomes tv_sec -1 and tv_nsec 750000000.
    const auto s = floor<seconds>(t);
    timespec ts{};
    ts.tv_sec = static_cast<time_t>(s.time_since_epoch().count());
    ts.tv_nsec = static_cast<long>((t - s).count());
    return ts;
}

const char *describe(ReadingResult result) {
    switch (result) {
    case ReadingResult::Made: return "reading made";
    case ReadingResult::NotSynchronized: return "board not synchronized";
    case ReadingResult::StatusFailed: return "status request failed";
    case ReadingResult::TimeFailed: return "time request failed";
    case ReadingResult::DateFailed: return "date request failed";
    case ReadingResult::SecondsRefused: return "board seconds never entered the accepted window";
    case ReadingResult::Stopped: return "stopped";
    }
    return "unknown";
}

// Exactly 0.0 is refused and exactly 55.0 accepted; a NaN fails both comparisons and is refused.
bool inSecondsWindow(double s) { return s > 0.0 && s <= kLastAcceptedSecond; }

bool isSettableYear(uint16_t y) { return y >= kFirstYear && y <= kLastYear; }

// hostYear is returned unchecked, so it must be filled in whenever boardYear is out of range.
uint16_t settableYear(uint16_t boardYear, uint16_t hostYear) {
    return isSettableYear(boardYear) ? boardYear : hostYear;
}

int yearOfTimeRead(int dateYear, unsigned dateMonth, unsigned dateDay, unsigned timeDayOfYear) {
    const auto dateDay0 = dayOfYear(dateYear, dateMonth, dateDay);
    if (!dateDay0) return dateYear;
    // With a date of 1 January 2025 (day 1) and a time on day 366, apart is 365 and the time
    // belongs to 2024. With a date of 31 December 2024 (day 366) and a time on day 1, apart is
    // -365 and it belongs to 2025.
    const int apart = static_cast<int>(timeDayOfYear) - static_cast<int>(*dateDay0);
    if (apart > kHalfYearDays) return dateYear - 1;
    if (apart < -kHalfYearDays) return dateYear + 1;
    return dateYear;
}

// The result refers into `samples` and is valid only while that vector lives unchanged.
const BracketedTime &narrowestBracket(const std::vector<BracketedTime> &samples) {
    const BracketedTime *best = &samples.front();
    for (const BracketedTime &s : samples)
        if (s.width() < best->width()) best = &s;
    return *best;
}

std::optional<Instant> boardInstant(int y, const VelkTime &time, bool local) {
    // Written as a negated range so that a NaN is refused too and never reaches llround.
    if (!(time.secsDouble >= 0.0 && time.secsDouble < 60.0)) return std::nullopt;
    if (time.hours > 23 || time.minutes > 59 || time.days < 1) return std::nullopt;
    const year_month_day first{year{y} / January / 1};
    if (!first.ok()) return std::nullopt;
    const sys_days day = sys_days{first} + days{time.days - 1};
    // Day 366 of 2023 lands on 1 January 2024 and is refused here; in 2024 it is 31 December and
    // passes.
    if (year_month_day{day}.year() != year{y}) return std::nullopt;
    // The board counts microseconds; secsDouble holds them exactly enough
    // to round back.
    const auto micros = microseconds(std::llround(time.secsDouble * 1e6));
    const auto withinDay = hours{time.hours} + minutes{time.minutes} + micros;
    if (!local) return fitting(sys_time<microseconds>(day.time_since_epoch() + withinDay));

    const year_month_day date{day};
    // The zone conversion gets whole seconds and the fraction is added back to its result, so
    // microseconds survive: 12.345678 s goes in as 12, and 345678 µs are added afterwards.
    const auto wholeSeconds = floor<seconds>(micros);
    hostclock::HostTime t{};
    t.wYear = static_cast<uint16_t>(y);
    t.wMonth = static_cast<uint16_t>(static_cast<unsigned>(date.month()));
    t.wDay = static_cast<uint16_t>(static_cast<unsigned>(date.day()));
    t.wHour = time.hours;
    t.wMinute = time.minutes;
    t.wSecond = static_cast<uint16_t>(wholeSeconds.count());
    // The New Year adjustment can move a settable year one past either end, for instance 1601 to
    // 1600, so the range is checked again before the conversion.
    if (y < kFirstYear || y > kLastYear) return std::nullopt;
    timespec ts{};
    if (hostclock::localToTimespec(t, ts) != 0) return std::nullopt;
    return fitting(sys_time<microseconds>(seconds(ts.tv_sec)) + (micros - wholeSeconds));
}

Reading makeReading(const BoardReads &reads, bool boardKeepsLocalTime) {
    Reading r;
    r.failedSamples = reads.failedSamples;
    // These two endings force false whatever the flag in the reads says, because that flag starts
    // out true.
    r.boardSynchronized = reads.boardSynchronized && reads.ended != ReadingResult::NotSynchronized &&
                          reads.ended != ReadingResult::StatusFailed;
    if (reads.ended != ReadingResult::Made) {
        r.result = reads.ended;
        return r;
    }
    // narrowestBracket needs at least one sample, so an empty list ends here as a failed time
    // read.
    if (reads.samples.empty()) {
        r.result = ReadingResult::TimeFailed;
        return r;
    }
    const BracketedTime &kept = narrowestBracket(reads.samples);
    const VelkTime &time = kept.board;
    const VelkDate &date = reads.date;

    // As the stepping worker has always set the clock: fields copied
    // unchecked (the clock call refuses what it cannot take), seconds and
    // milliseconds truncated, never carried.
    const double s = time.secsDouble;
    hostclock::HostTime t{};
    t.wYear = settableYear(date.year, reads.hostYear);
    t.wMonth = date.month;
    t.wDayOfWeek = 0;  // not known from the board; the clock setting ignores it
    t.wDay = date.day;
    t.wHour = time.hours;
    t.wMinute = time.minutes;
    t.wSecond = static_cast<uint16_t>(s);
    // Seconds of 12.3456 give wSecond 12 and 345 ms.
    const auto ms = static_cast<uint16_t>((s - t.wSecond) * 1000.0);
    t.wMilliseconds = ms > 999 ? 999 : ms;
    r.record = t;

    // Starts from the year already made settable, so a replaced board year gets the New Year
    // adjustment as well. The result serves only the instant; the record keeps its own year.
    const int y = yearOfTimeRead(t.wYear, date.month, date.day, time.days);
    const std::optional<Instant> board = boardInstant(y, time, boardKeepsLocalTime);
    r.hostBefore = kept.before;
    r.hostAfter = kept.after;
    r.delay = kept.width();
    if (board) {
        // In microseconds, which hold the distance between any two Instants;
        // nanoseconds do not (1700 against 2027 wraps them).
        const microseconds apart =
            time_point_cast<microseconds>(*board) - time_point_cast<microseconds>(kept.midpoint());
        // A chrono year is 365.2425 days, so the limit is 36524.25 days either way. Beyond it the
        // result stays Made, but boardUtc stays empty and offset zero.
        if (abs(apart) > kServedBoardSpan) {
            r.farBoardUtc = board;
        } else {
            r.boardUtc = board;
            // Positive when the board is ahead: with host reads at 10.000 s and 10.002 s and the
            // board at 10.004 s, the offset is 3 ms and the delay 2 ms.
            r.offset = *board - kept.midpoint();
        }
    }
    r.samples = static_cast<int>(reads.samples.size());
    return r;
}

}  // namespace syncwright
