/*
 * Plays the part of a timing board: request codes with byte payloads go in, and replies laid out
 * at fixed byte offsets come out. One mutex guards all the state; handle() takes it, logs the
 * request, applies the delay and faults, and lets answer() pick the work by code. The three waits
 * sleep on one condition variable with the mutex released, so whatever could change their outcome
 * notifies it and they look again. Time comes from a timeline laid over the clock, and generated
 * events are made lazily, so code that alters the timeline first makes the events already due.
 */
#include "emulated_board.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <sstream>

#include "calendar.h"
#include "model_facts.h"
#include "velk_protocol.h"

namespace velk::emu {
namespace {

using namespace velk::protocol;
using std::chrono::milliseconds;

Reply failure(int error) {
    Reply r;
    r.error = error;
    return r;
}

// Sets the length only; callers fill in the data bytes, and those they skip keep what a new Reply
// holds.
Reply success(std::size_t length) {
    Reply r;
    r.length = length;
    return r;
}

// A request holds the board's lock for a fraction of a microsecond, and with
// many connections busy at once it often finds the lock taken. Sleeping on
// it and being woken costs each of them two system calls and a switch, far
// more than waiting out the holder: a request tries a little while first.
constexpr int kLockTries = 200;

// Tells the processor that this is a spin, so that it backs off.
inline void spinPause() {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#elif defined(__aarch64__) || defined(__arm__)
    asm volatile("yield");
#endif
}

// After the last failed try it blocks in the ordinary way, so a long holder costs a bounded spin.
// adopt_lock is needed because try_lock() has already taken the mutex.
std::unique_lock<std::mutex> lockForRequest(std::mutex &mutex) {
    for (int i = 0; i < kLockTries; ++i) {
        if (mutex.try_lock()) return std::unique_lock(mutex, std::adopt_lock);
        spinPause();
    }
    return std::unique_lock(mutex);
}

// Fills bytes 4 to 13 and leaves 14 and 15 to the caller: timeReply() puts the synchronized flag
// there, waitEvent() the tag's sequence number. The year is cut to 16 bits.
void putTimeOfYear(uint8_t *b, const TimeOfYear &t) {
    putU32(b + 4, t.micros);
    b[8] = t.minutes;
    b[9] = t.hours;
    putU16(b + 10, t.day);
    putU16(b + 12, static_cast<uint16_t>(t.year));
}

}  // namespace

// Registers with the clock last, when the members that clockMoved() uses exist.
EmulatedBoard::EmulatedBoard(Clock &clock, uint16_t model) : clock_(clock), model_(model), facts_(modelFacts(model)) {
    heartbeatFrom_ = clock_.now();
    clock_.addListener(this);
}

// Unregisters before the members go, so that the clock cannot call into a mutex or condition
// variable already destroyed.
EmulatedBoard::~EmulatedBoard() { clock_.removeListener(this); }

// A virtual clock calls this with its listener lock held, and wake() then takes the board's mutex.
// Moving such a clock or changing its listeners with the board's mutex held would take the two in
// the opposite order and could deadlock.
void EmulatedBoard::clockMoved() { wake(); }

// Notifies under the mutex: a sleeper holds it from its last check until the wait releases it, so
// the wake-up cannot fall between the two.
void EmulatedBoard::wake() {
    std::lock_guard guard(mutex_);
    changed_.notify_all();
}

Reply EmulatedBoard::handle(uint32_t code, std::span<const uint8_t> input, const std::atomic<bool> *cancelled,
                            RequestLog::Ring *source) {
    std::unique_lock lock = lockForRequest(mutex_);
    // Logged before the delay and the faults, so that requests cancelled or made to fail are in
    // the log too.
    log_.record(code, input, source);
    if (faults_.replyDelay() > Nanos::zero()) {
        const TimePoint until = clock_.now() + faults_.replyDelay();
        // Any change to the board wakes this sleep, hence the loop. The end is fixed beforehand,
        // so a delay set meanwhile counts for later requests only. Other requests can run while
        // this one sleeps.
        while (clock_.now() < until)
            if (!sleepUntil(until, lock, cancelled)) return failure(ECANCELED);
    }
    // Taken after the delay, so that a request made to fail is late as well, and faults set or
    // cleared during the delay still count.
    if (const auto error = faults_.take(code)) return failure(*error);
    return answer(code, input, lock, cancelled);
}

// Runs with the mutex held through `lock`; the wait codes pass it on so that their sleep can
// release it.
Reply EmulatedBoard::answer(uint32_t code, std::span<const uint8_t> in, std::unique_lock<std::mutex> &lock,
                            const std::atomic<bool> *cancelled) {
    const uint8_t *b = in.data();
    switch (code) {
    case kOpen: {
        Reply r = success(8);
        putU16(r.data.data() + 4, model_);
        return r;
    }
    case kClose:
    case kSimEvent:
        // The two codes differ only here: closing changes no state of the board.
        if (code == kSimEvent) pushTag(boardTimeLocked());
        return success(0);
    case kFlushFifo: fifo_.clear(); return success(0);
    case kTime: return timeReply();
    case kDate: return dateReply();
    case kSetTime: setTime(in); return success(0);
    case kSetYear: setYearBlock(in); return success(0);
    case kAltitude: {
        Reply r = success(4);
        putU32(r.data.data(), altitudeTenths_);
        return r;
    }
    case kLatitude:
    case kLongitude: {
        const Position &p = code == kLatitude ? latitude_ : longitude_;
        Reply r = success(8);
        putU16(r.data.data(), p.degrees);
        putU32(r.data.data() + 4, p.minutesTimes10000);
        return r;
    }
    case kSatInfo: {
        Reply r = success(2);
        r.data[0] = satellites_;
        r.data[1] = satelliteExtra_;
        return r;
    }
    case kDriverVersion: {
        Reply r = success(7);
        std::copy(driverText_.begin(), driverText_.end(), r.data.begin());
        return r;
    }
    case kFirmwareVersion: {
        Reply r = success(4);
        std::copy(firmware_.begin(), firmware_.end(), r.data.begin());
        return r;
    }
    case kFpgaVersion: {
        Reply r = success(4);
        r.data[2] = fpgaMajor_;
        r.data[3] = fpgaMinor_;
        return r;
    }
    // Stops the heartbeat, forgets the match and empties the FIFO, but leaves the time, the
    // synchronization mode and the registers alone. The notification makes waits drop the edge or
    // match they were sleeping towards.
    case kFirmwareReset:
        ++resets_;
        divider_ = 0;
        matchSet_ = false;
        fifo_.clear();
        changed_.notify_all();
        return success(0);
    case kHeartbeat:
        divider_ = getU16(b + 2);
        clockSelect_ = b[4];
        // The phase starts afresh with each programming: the first edge comes one full period from
        // now. Waits already in progress are woken to work out their edge again.
        heartbeatFrom_ = clock_.now();
        changed_.notify_all();
        return success(0);
    case kMatchTime:
        matchSet_ = true;
        matchType_ = b[0];
        matchMicros_ = getU32(b + 4);
        matchMinutes_ = b[8];
        matchHours_ = b[9];
        matchDay_ = getU16(b + 10);
        // A match wait in progress takes up the new fields at once.
        changed_.notify_all();
        return success(0);
    case kOscillator: oscillator_ = b[0]; return success(0);
    case kPropDelay: propDelay_ = static_cast<int32_t>(getU32(b)); return success(0);
    case kSyncControl: {
        // Read before the mode changes, since synchronizationChanged() can see only the new state
        // by itself.
        const bool was = synchronized();
        synchronize_ = b[0] != 0;
        synchronizationChanged(was);
        Reply r = success(4);
        // The reply echoes the request, with the first byte brought to 0 or 1: a request byte of 5
        // comes back as 1.
        std::copy(in.begin(), in.end(), r.data.begin());
        r.data[0] = synchronize_ ? 1 : 0;
        return r;
    }
    case kSyncStatus: {
        Reply r = success(4);
        r.data[0] = synchronized() ? 1 : 0;
        r.data[1] = synchronize_ ? 1 : 0;
        r.data[2] = reference_ ? 1 : 0;
        return r;
    }
    case kWaitHeartbeat: return waitHeartbeat(getU32(b), lock, cancelled);
    case kWaitMatch: return waitMatch(getU32(b), lock, cancelled);
    case kWaitEvent: return waitEvent(getU32(b), lock, cancelled);
    case kPeek: {
        Reply r = success(8);
        std::copy(in.begin(), in.end(), r.data.begin());
        const auto it = registers_.find(getU16(b));
        // A register that was not written reads as 0, and peeking does not create it, so the count
        // in status() stays as it was.
        putU32(r.data.data() + 4, it == registers_.end() ? 0 : it->second);
        return r;
    }
    case kPoke: registers_[getU16(b)] = getU32(b + 4); return success(0);
    default: return failure(EINVAL);
    }
}

// --- time ------------------------------------------------------------------

TimePoint EmulatedBoard::boardTime() const {
    std::lock_guard guard(mutex_);
    return boardTimeLocked();
}

void EmulatedBoard::setBoardTime(TimePoint t) {
    std::lock_guard guard(mutex_);
    // Events due by now get their tags from the old timeline; made after the change, they would
    // carry the new time although they happened before it.
    generateEvents(clock_.now());
    timeline_.setTime(t, clock_.now());
    changed_.notify_all();
}

void EmulatedBoard::setTimeOfYear(int32_t day, int32_t hours, int32_t minutes, int64_t micros) {
    std::lock_guard guard(mutex_);
    // Keeps the year the board shows at present and replaces the rest.
    setCalendarLocked(calendarLocked().year, day, hours, minutes, micros);
}

void EmulatedBoard::setOffset(Nanos offset) {
    std::lock_guard guard(mutex_);
    generateEvents(clock_.now());
    timeline_.setOffset(offset, clock_.now());
    changed_.notify_all();
}

bool EmulatedBoard::setFrequencyPpm(double ppm) {
    std::lock_guard guard(mutex_);
    // With an oscillator class the drift comes from the holdover path. The timeline would add a
    // fixed rate on top of it, so the rate is refused and the caller told.
    if (oscillatorClass_ != nullptr) return false;
    generateEvents(clock_.now());
    timeline_.setFrequencyPpm(ppm, clock_.now());
    changed_.notify_all();
    return true;
}

// Changes the oscillator without a jump in the board's time: keepTime() turns the drift gained so
// far into plain offset and drops the old rate and holdover. Passing null leaves the board without
// a class.
void EmulatedBoard::setOscillator(const oscillator::OscillatorClass *c, uint64_t seed) {
    std::lock_guard guard(mutex_);
    const TimePoint now = clock_.now();
    generateEvents(now);
    timeline_.keepTime(now);
    oscillatorClass_ = c;
    seed_ = seed;
    // Counting from 0 again gives the first loss after this call the same path number whatever
    // came before.
    holdovers_ = 0;
    // Claiming that the board was synchronized makes an unsynchronized one look as if it had lost
    // its reference just now, which starts a holdover with the new class. Class, seed and count
    // must be set by then.
    if (!synchronized()) synchronizationChanged(true);
    // Pulses under way start again with the new seed; stopped ones stay stopped.
    if (pulses_.running()) pulses_.start(now, seed);
    changed_.notify_all();
}

// Called after the mode or the reference has changed, with the state from before in `was`. Without
// an oscillator class, or when the outcome is the same, nothing happens: gaining a reference in
// freewheel mode, say, may leave the board as unsynchronized as it was.
void EmulatedBoard::synchronizationChanged(bool was) {
    if (oscillatorClass_ == nullptr || synchronized() == was) return;
    generateEvents(clock_.now());
    // Each loss uses up one holdover number, which goes into its path with the class and the seed,
    // so successive losses are told apart.
    if (was)
        timeline_.startHoldover(OscillatorPath(*oscillatorClass_, seed_, holdovers_++), clock_.now());
    else
        timeline_.endHoldover();
    changed_.notify_all();
}

BoardTruth EmulatedBoard::truth() const {
    std::lock_guard guard(mutex_);
    // One reading of the clock serves both values, so that the offset and the holdover describe
    // the same instant. On a stalled board the offset falls as the clock runs on.
    const TimePoint now = clock_.now();
    return BoardTruth{timeline_.at(now) - now, oscillatorClass_, seed_, timeline_.frequencyPpm(),
                      timeline_.holdoverAt(now)};
}

void EmulatedBoard::setYear(int32_t year) {
    std::lock_guard guard(mutex_);
    const TimeOfYear now = calendarLocked();
    // The day of the year is kept, not the date: past February the date shifts by one between a
    // leap year and a common one.
    setCalendarLocked(year, now.day, now.hours, now.minutes, now.micros);
}

void EmulatedBoard::stall() {
    std::lock_guard guard(mutex_);
    // Events from before the stall are tagged while the timeline still runs.
    generateEvents(clock_.now());
    timeline_.stall(clock_.now());
    changed_.notify_all();
}

void EmulatedBoard::resume() {
    std::lock_guard guard(mutex_);
    // Events that fell due during the stall are tagged before the board runs again, so they all
    // carry the time at which it stood.
    generateEvents(clock_.now());
    timeline_.resume(clock_.now());
    changed_.notify_all();
}

void EmulatedBoard::setReference(bool present) {
    std::lock_guard guard(mutex_);
    const bool was = synchronized();
    reference_ = present;
    synchronizationChanged(was);
}

Reply EmulatedBoard::timeReply() const {
    Reply r = success(16);
    putTimeOfYear(r.data.data(), calendarLocked());
    r.data[14] = synchronized() ? 1 : 0;
    return r;
}

Reply EmulatedBoard::dateReply() const {
    const TimeOfYear t = calendarLocked();
    Reply r = success(4);
    putU16(r.data.data(), static_cast<uint16_t>(t.year));
    r.data[2] = t.month;
    r.data[3] = t.dayOfMonth;
    return r;
}

void EmulatedBoard::setTime(std::span<const uint8_t> in) {
    const uint8_t *b = in.data();
    // The year as the board reports it, so the spill of wild fields never adds up.
    const int32_t year = facts_.yearInSetTime ? getU16(b + 12) : static_cast<uint16_t>(calendarLocked().year);
    // Byte 4 holds whole seconds here, where a time reply holds microseconds: 30 becomes
    // 30,000,000. The product is 64 bits wide because from 4,295 seconds on it would not fit 32.
    setCalendarLocked(year, getU16(b + 10), b[9], b[8], getU32(b + 4) * int64_t{1000000});
}

void EmulatedBoard::setYearBlock(std::span<const uint8_t> in) {
    const TimeOfYear now = calendarLocked();
    setCalendarLocked(getU16(in.data()), now.day, now.hours, now.minutes, now.micros);
}

// The common path of every calendar change: makes the due events by the old time, sets the new one
// and wakes the waits. The mutex must be held.
void EmulatedBoard::setCalendarLocked(int32_t year, int32_t day, int32_t hours, int32_t minutes, int64_t micros) {
    generateEvents(clock_.now());
    timeline_.setCalendar(year, day, hours, minutes, micros, clock_.now());
    changed_.notify_all();
}

// --- waits -----------------------------------------------------------------

bool EmulatedBoard::sleepUntil(TimePoint until, std::unique_lock<std::mutex> &lock,
                               const std::atomic<bool> *cancelled) {
    // A cancellation that came while the caller was not asleep has no wake-up left to give, so the
    // flag is looked at before sleeping too.
    if (cancelled != nullptr && cancelled->load()) return false;
    clock_.waitUntil(lock, changed_, until);
    // True means only that the wait was not cancelled, not that `until` was reached: any
    // notification ends the sleep, so callers check their condition in a loop.
    return cancelled == nullptr || !cancelled->load();
}

// Empty when no heartbeat runs: the divider is 0 or the selected clock gives no positive rate.
std::optional<Nanos> EmulatedBoard::heartbeatPeriod() const {
    if (divider_ == 0) return std::nullopt;
    const double hz = counterClockHz(facts_, clockSelect_);
    if (hz <= 0) return std::nullopt;
    // For example, 30 counts at 3,000,000 Hz give 30 * 1e9 / 3e6 = 10,000 ns.
    const auto ns = static_cast<int64_t>(std::llround(heartbeatCounts(facts_, divider_) * 1e9 / hz));
    // A period that rounds to 0 is raised to 1 ns, because the callers divide by it.
    return Nanos(std::max<int64_t>(ns, 1));
}

std::optional<TimePoint> EmulatedBoard::heartbeatEdgeAtOrBefore(TimePoint t) const {
    std::lock_guard guard(mutex_);
    const auto period = heartbeatPeriod();
    if (!period || t < heartbeatFrom_ + *period) return std::nullopt;
    // The division drops the part period: programmed at 100 with period 10, a `t` of 137 gives 100
    // + 3 * 10 = 130. The programming instant itself is no edge, so a `t` below 110 gives nothing.
    return heartbeatFrom_ + ((t - heartbeatFrom_) / *period) * *period;
}

namespace {

// RAII count of the waits in progress.
struct WaiterCount {
    // The count belongs to the board and is guarded by its mutex, so this must be made and
    // destroyed with the mutex held. The waits ensure that by borrowing a lock that outlives them.
    std::size_t &count;
    std::condition_variable &cv;
    WaiterCount(std::size_t &c, std::condition_variable &v) : count(c), cv(v) {
        ++count;
        // Wakes awaitWaiters(), which sleeps on the same condition variable. The destructor needs
        // no such call, since a falling count cannot satisfy "at least".
        cv.notify_all();
    }
    ~WaiterCount() { --count; }
};

}  // namespace

Reply EmulatedBoard::waitHeartbeat(uint32_t timeoutMs, std::unique_lock<std::mutex> &lock,
                                   const std::atomic<bool> *cancelled) {
    WaiterCount counted(waiters_, changed_);
    // Fixed once, so that every wake-up looks for the first edge after the call and not after the
    // wake-up.
    const TimePoint start = clock_.now();
    const TimePoint deadline = start + milliseconds(timeoutMs);
    for (;;) {
        const TimePoint now = clock_.now();
        // What had happened by the time-out decides, however far the clock jumped.
        const TimePoint seen = std::min(now, deadline);
        std::optional<TimePoint> edge;
        if (const auto period = heartbeatPeriod()) {
            // Edges fall at heartbeatFrom_ + k * period, k >= 1; the first after the wait began.
            const TimePoint from = std::max(start, heartbeatFrom_);
            // With edges counted from 100 and period 10, a wait begun at 125 gets k = 25 / 10 + 1
            // = 3, the edge at 130. One begun at 130 gets k = 4, so an edge at the very start does
            // not count. After reprogramming during the wait, k is 1.
            const int64_t k = (from - heartbeatFrom_) / *period + 1;
            edge = heartbeatFrom_ + k * *period;
            if (*edge <= seen) return success(0);
        }
        // Checked after the edge, so an edge exactly at the deadline still succeeds. A time-out of
        // 0 fails here in the first round.
        if (now >= deadline) return failure(ETIMEDOUT);
        if (!sleepUntil(edge ? std::min(*edge, deadline) : deadline, lock, cancelled)) return failure(ECANCELED);
    }
}

Reply EmulatedBoard::waitMatch(uint32_t timeoutMs, std::unique_lock<std::mutex> &lock,
                               const std::atomic<bool> *cancelled) {
    WaiterCount counted(waiters_, changed_);
    // Board time at the start of the wait: a match time already past by then does not end it, and
    // the year of the match is taken from it.
    const TimePoint boardStart = boardTimeLocked();
    const TimePoint deadline = clock_.now() + milliseconds(timeoutMs);
    for (;;) {
        const TimePoint now = clock_.now();
        // The board time the time-out saw, however far the clock jumped.
        const TimePoint boardNow = timeline_.at(std::min(now, deadline));
        TimePoint wakeAt = deadline;
        // The year comes from the kept time, not the calendar shown, because the target is
        // compared with kept times: a board set to show 2425 keeps 2025, exactly 400 years less.
        if (matchSet_) {
            // Fields far out of range put the match past what a TimePoint
            // holds: such a match never falls due.
            const auto target = timePointOf(microsFromTimeOfYear(toTimeOfYear(boardStart).year, matchDay_, matchHours_,
                                                                 matchMinutes_, matchMicros_));
            // Reaching or passing the target both count, so a board set forward over the match
            // during the wait ends it. A match equal to the starting time succeeds at once.
            if (target && boardStart <= *target && boardNow >= *target) return success(0);
            // A stalled board gets no nearer to its match, so the wait sleeps until the deadline;
            // resume() wakes it to work out the instant again.
            if (target && !timeline_.stalled() && *target > boardNow)
                wakeAt = std::min(wakeAt, timeline_.clockAt(*target));
        }
        if (now >= deadline) return failure(ETIMEDOUT);
        if (!sleepUntil(wakeAt, lock, cancelled)) return failure(ECANCELED);
    }
}

Reply EmulatedBoard::waitEvent(uint32_t timeoutMs, std::unique_lock<std::mutex> &lock,
                               const std::atomic<bool> *cancelled) {
    WaiterCount counted(waiters_, changed_);
    const TimePoint deadline = clock_.now() + milliseconds(timeoutMs);
    for (;;) {
        const TimePoint now = clock_.now();
        // Generated events after the time-out are left for the next reader.
        generateEvents(std::min(now, deadline));
        // Looked at before the time-out, so a tag already queued is returned even with a time-out
        // of 0. When several waits are woken for one tag, the first to pop it has it and the
        // others sleep on.
        if (const auto tag = fifo_.pop()) {
            Reply r = success(16);
            putTimeOfYear(r.data.data(), tag->at);
            putU16(r.data.data() + 14, tag->sequence);
            return r;
        }
        if (now >= deadline) return failure(ETIMEDOUT);
        // Generated events notify nobody until someone makes them, so the wait must wake itself
        // when the next one of either source is due. Tags pushed from outside wake it through the
        // condition variable.
        TimePoint wakeAt = deadline;
        if (const auto next = generator_.nextAt()) wakeAt = std::min(wakeAt, *next);
        if (const auto next = pulses_.nextAt()) wakeAt = std::min(wakeAt, *next);
        if (!sleepUntil(wakeAt, lock, cancelled)) return failure(ECANCELED);
    }
}

bool EmulatedBoard::awaitWaiters(std::size_t count, std::chrono::milliseconds realTimeout) {
    std::unique_lock lock(mutex_);
    // Timed by real time, since a virtual clock may be standing still until the caller moves it. A
    // wait counts itself under the mutex and releases that only to sleep, so once it is counted
    // here the caller can move the clock without missing it.
    return changed_.wait_for(lock, realTimeout, [&] { return waiters_ >= count; });
}

// --- events ----------------------------------------------------------------

void EmulatedBoard::pushTag(TimePoint boardAt) {
    if (fifo_.push(timeline_.calendarOf(boardAt))) changed_.notify_all();
}

// Makes the events of both sources due up to `now`, with the mutex held. Each tag takes its own
// event's clock time through the timeline as it stands, which is why the timeline must not change
// before this is called.
void EmulatedBoard::generateEvents(TimePoint now) {
    const auto tagAt = [this](TimePoint clockTime) { return timeline_.calendarOf(timeline_.at(clockTime)); };
    // The two sources take turns, so that tags go in in the order their
    // events came.
    std::size_t made = 0;
    for (;;) {
        const auto event = generator_.nextAt(), pulse = pulses_.nextAt();
        const bool eventDue = event && *event <= now, pulseDue = pulse && *pulse <= now;
        if (!eventDue && !pulseDue) break;
        // With no room left the order no longer matters, so both sources run to `now` in one go
        // instead of taking turns over what could be a long stretch.
        if (fifo_.full()) {
            // Both only count what the FIFO has no room for.
            made += generator_.generate(now, fifo_, tagAt) + pulses_.generate(now, fifo_, tagAt);
            break;
        }
        // Each source runs only until the other's next event. With events at 100 and 200 and a
        // pulse at 150, the generator runs to 150 and makes 100, then the pulses run to 199 and
        // make 150. At equal times the event goes first, hence the nanosecond taken off for the
        // pulses.
        if (eventDue && (!pulseDue || *event <= *pulse))
            made += generator_.generate(pulseDue ? *pulse : now, fifo_, tagAt);
        else
            made += pulses_.generate(eventDue ? *event - Nanos(1) : now, fifo_, tagAt);
    }
    if (made > 0) changed_.notify_all();
}

void EmulatedBoard::pushExternalEvent() {
    std::lock_guard guard(mutex_);
    pushTag(boardTimeLocked());
}

void EmulatedBoard::setPulses(bool on) {
    std::lock_guard guard(mutex_);
    const TimePoint now = clock_.now();
    generateEvents(now);
    // Turning on pulses that already run leaves them alone, so their phase and sequence are not
    // disturbed.
    if (!on)
        pulses_.stop();
    else if (!pulses_.running())
        pulses_.start(now, seed_);
    changed_.notify_all();
}

void EmulatedBoard::setEventRate(double perSecond) {
    std::lock_guard guard(mutex_);
    // The old rate is played out up to now before the new one starts from here.
    generateEvents(clock_.now());
    generator_.start(perSecond, clock_.now());
    changed_.notify_all();
}

// --- settings --------------------------------------------------------------

void EmulatedBoard::setLatitude(Position p) {
    std::lock_guard guard(mutex_);
    latitude_ = p;
}

void EmulatedBoard::setLongitude(Position p) {
    std::lock_guard guard(mutex_);
    longitude_ = p;
}

void EmulatedBoard::setAltitudeTenths(uint32_t tenths) {
    std::lock_guard guard(mutex_);
    altitudeTenths_ = tenths;
}

void EmulatedBoard::setSatellites(uint8_t tracked, uint8_t extra) {
    std::lock_guard guard(mutex_);
    satellites_ = tracked;
    satelliteExtra_ = extra;
}

void EmulatedBoard::setDriverText(const std::string &text) {
    std::lock_guard guard(mutex_);
    // Clears the rest of a longer earlier text; a new text longer than the array is cut to fit.
    driverText_.fill(0);
    std::copy_n(text.begin(), std::min(text.size(), driverText_.size()), driverText_.begin());
}

void EmulatedBoard::setFirmware(std::array<uint8_t, 4> bytes) {
    std::lock_guard guard(mutex_);
    firmware_ = bytes;
}

void EmulatedBoard::setFpga(uint8_t major, uint8_t minor) {
    std::lock_guard guard(mutex_);
    fpgaMajor_ = major;
    fpgaMinor_ = minor;
}

void EmulatedBoard::setRegister(uint16_t offset, uint32_t value) {
    std::lock_guard guard(mutex_);
    registers_[offset] = value;
}

// --- faults and log --------------------------------------------------------

void EmulatedBoard::failNext(unsigned count, Fault fault, std::optional<uint32_t> code) {
    std::lock_guard guard(mutex_);
    faults_.failNext(count, fault, code);
}

void EmulatedBoard::clearFaults() {
    std::lock_guard guard(mutex_);
    faults_.clear();
}

void EmulatedBoard::setReplyDelay(Nanos delay) {
    std::lock_guard guard(mutex_);
    faults_.setReplyDelay(delay);
}

std::vector<LoggedRequest> EmulatedBoard::log() const {
    std::lock_guard guard(mutex_);
    return log_.entries();
}

std::size_t EmulatedBoard::requestCount() const {
    std::lock_guard guard(mutex_);
    return log_.count();
}

void EmulatedBoard::clearLog() {
    std::lock_guard guard(mutex_);
    log_.clear();
}

void EmulatedBoard::markLog() {
    std::lock_guard guard(mutex_);
    log_.mark();
}

LogExcerpt EmulatedBoard::logSinceMark() const {
    std::lock_guard guard(mutex_);
    return log_.sinceMark();
}

RequestLog::Source EmulatedBoard::newLogSource() {
    std::lock_guard guard(mutex_);
    return log_.newSource();
}

std::string EmulatedBoard::status() {
    std::unique_lock lock(mutex_);
    // Brings the FIFO's size and overflow count up to the present, so asking for the status can
    // itself fill the FIFO and wake waits.
    generateEvents(clock_.now());
    const TimeOfYear t = calendarLocked();
    char time[64];
    // The microseconds include the seconds of the minute: 5,250,000 prints as 05.250000, padded to
    // nine characters.
    std::snprintf(time, sizeof time, "%04d-%02u-%02u/%03u/%02u:%02u:%09.6f", t.year, t.month, t.dayOfMonth, t.day,
                  t.hours, t.minutes, t.micros / 1e6);
    std::ostringstream s;
    char model[8];
    std::snprintf(model, sizeof model, "0x%04X", model_);
    // The casts to int make single-byte fields print as numbers; the stream would write them as
    // characters.
    s << "model=" << model << " receiver=" << int(facts_.receiver) << " fpga=" << int(facts_.fpga) << " time=" << time
      << " stalled=" << (timeline_.stalled() ? 1 : 0) << " mode=" << (synchronize_ ? "synchronize" : "freewheel")
      << " reference=" << (reference_ ? 1 : 0) << " synchronized=" << (synchronized() ? 1 : 0)
      << " divider=" << divider_ << " clock-select=" << int(clockSelect_);
    if (matchSet_)
        s << " match=" << matchDay_ << '/' << int(matchHours_) << ':' << int(matchMinutes_) << ':' << matchMicros_
          << " match-type=" << int(matchType_);
    else
        s << " match=none";
    // The offset is cut towards zero to whole microseconds, so -1,500 ns prints as -1.
    s << " fifo=" << fifo_.size() << " overflows=" << fifo_.overflows() << " event-rate=" << generator_.rate()
      << " latitude=" << latitude_.degrees << ',' << latitude_.minutesTimes10000 << " longitude=" << longitude_.degrees
      << ',' << longitude_.minutesTimes10000 << " altitude=" << altitudeTenths_ << " satellites=" << int(satellites_)
      << " prop-delay=" << propDelay_ << " oscillator=" << int(oscillator_) << " resets=" << resets_
      << " registers=" << registers_.size() << " requests=" << log_.count() << " waiters=" << waiters_
      << " faults=" << faults_.pendingRules()
      << " delay-ms=" << std::chrono::duration_cast<milliseconds>(faults_.replyDelay()).count() << " offset-us="
      << std::chrono::duration_cast<std::chrono::microseconds>(boardTimeLocked() - clock_.now()).count()
      << " frequency-ppm=" << timeline_.frequencyPpm()
      << " oscillator-class=" << (oscillatorClass_ != nullptr ? oscillatorClass_->name : "none")
      << " oscillator-seed=" << seed_ << " pps=" << (pulses_.running() ? 1 : 0);
    return s.str();
}

}  // namespace velk::emu
