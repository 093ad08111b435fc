// One emulated timing board: its state and how it answers each request.
// No I/O: the device server feeds it requests, the control commands change
// its state, and time comes from an injected clock. The board holds the lock
// and the switch over request codes; its timeline, event FIFO, request log
// and fault script are plain values it keeps under that lock.
#pragma once

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

#include "board_timeline.h"
#include "calendar.h"
#include "clock.h"
#include "event_fifo.h"
#include "fault_script.h"
#include "model_facts.h"
#include "oscillator/oscillator_class.h"
#include "pulse_train.h"
#include "request_log.h"

namespace velk::emu {

struct Reply {
    int error = 0;                   // 0 or an errno value
    std::array<uint8_t, 16> data{};  // reply bytes
    std::size_t length = 0;          // bytes of `data` to send
};

// The board's true time error, which nothing but the control socket tells.
struct BoardTruth {
    Nanos error;                                    // the board's time less the clock's
    const oscillator::OscillatorClass *oscillator;  // null: none
    uint64_t seed;
    double frequencyPpm;                    // of an oscillator of none
    std::optional<HoldoverTruth> holdover;  // while an oscillator of a class runs free
};

struct Position {
    uint16_t degrees;  // 180 and above: south or west
    uint32_t minutesTimes10000;
};

class EmulatedBoard final : private Clock::Listener {
public:
    EmulatedBoard(Clock &clock, uint16_t model);
    ~EmulatedBoard();
    EmulatedBoard(const EmulatedBoard &) = delete;
    EmulatedBoard &operator=(const EmulatedBoard &) = delete;

    uint16_t model() const { return model_; }
    Clock &clock() { return clock_; }

    // Answers one well-formed request (known code, input of the table's
    // size). Waits block until their event, their time-out, or `cancelled`
    // turning true (then ECANCELED); wake() makes them look again. A
    // connection passes its own `source` of the request log.
    Reply handle(uint32_t code, std::span<const uint8_t> input, const std::atomic<bool> *cancelled = nullptr,
                 RequestLog::Ring *source = nullptr);
    void wake();

    // Faults: the next `count` requests (of `code`, or of any code) fail
    // (see FaultScript).
    void failNext(unsigned count, Fault fault, std::optional<uint32_t> code = std::nullopt);
    void clearFaults();
    void setReplyDelay(Nanos delay);

    // Board time (see BoardTimeline). boardTime() is the time the board
    // keeps, within 1800..2199 once a date is set, whatever year it shows;
    // setBoardTime() sets the board to `t`.
    void stall();
    void resume();
    void setReference(bool present);
    void setBoardTime(TimePoint t);
    void setYear(int32_t year);
    void setOffset(Nanos offset);
    // The fixed frequency error of an oscillator of none; false (and nothing
    // changed) while the board has an oscillator of a class.
    bool setFrequencyPpm(double ppm);
    // The oscillator: a class, or null for none. While the board is
    // synchronized it follows the reference; from the moment it is not (the
    // reference lost, or freewheel asked for) its time drifts on an
    // OscillatorPath, the board's next holdover of `seed`. The board's time
    // stays where it is, the frequency error is 0 and the holdovers are
    // numbered anew; a freewheeling board starts its holdover at once.
    // `seed` also fixes the jitter of the pulses.
    void setOscillator(const oscillator::OscillatorClass *c, uint64_t seed);
    BoardTruth truth() const;
    // Day of year and time of day, keeping the board's year.
    void setTimeOfYear(int32_t day, int32_t hours, int32_t minutes, int64_t micros);
    TimePoint boardTime() const;

    // Events.
    void pushExternalEvent();
    void setEventRate(double perSecond);  // 0 (or below EventGenerator::kMinRate) stops the generator
    // A reference's pulse per second on the event input (see PulseTrain).
    void setPulses(bool on);

    // Position, versions, registers.
    void setLatitude(Position p);
    void setLongitude(Position p);
    void setAltitudeTenths(uint32_t tenthsOfMetre);
    void setSatellites(uint8_t tracked, uint8_t extra);
    void setDriverText(const std::string &text);  // at most 7 bytes kept
    void setFirmware(std::array<uint8_t, 4> bytes);
    void setFpga(uint8_t major, uint8_t minor);
    void setRegister(uint16_t offset, uint32_t value);

    // The last heartbeat edge at or before `t` (clock time), if a heartbeat
    // runs: how benchmarks measure wake-up lateness.
    std::optional<TimePoint> heartbeatEdgeAtOrBefore(TimePoint t) const;

    // One line describing the whole state, for the control socket.
    std::string status();

    // The request log (see RequestLog): the requests received, oldest first.
    std::vector<LoggedRequest> log() const;
    std::size_t requestCount() const;
    void clearLog();
    void markLog();
    LogExcerpt logSinceMark() const;
    // A request log source for a new connection (see RequestLog::newSource).
    RequestLog::Source newLogSource();

    // Blocks until `count` waits are in progress (tests use it before moving
    // a virtual clock); false after `realTimeout` of real time.
    bool awaitWaiters(std::size_t count, std::chrono::milliseconds realTimeout = std::chrono::seconds(10));

private:
    void clockMoved() override;

    TimePoint boardTimeLocked() const { return timeline_.at(clock_.now()); }
    // The board's date and time of day now.
    TimeOfYear calendarLocked() const { return timeline_.calendarOf(boardTimeLocked()); }
    void setCalendarLocked(int32_t year, int32_t day, int32_t hours, int32_t minutes, int64_t micros);
    void pushTag(TimePoint boardAt);
    // Makes the events due by `now`. Called before the board's time changes
    // too, so that events that came before are tagged with the time the
    // board showed when they came.
    void generateEvents(TimePoint now);
    std::optional<Nanos> heartbeatPeriod() const;
    bool synchronized() const { return synchronize_ && reference_; }
    // Starts or ends the holdover when synchronized() changed from `was`.
    void synchronizationChanged(bool was);

    Reply answer(uint32_t code, std::span<const uint8_t> input, std::unique_lock<std::mutex> &lock,
                 const std::atomic<bool> *cancelled);
    Reply timeReply() const;
    Reply dateReply() const;
    void setTime(std::span<const uint8_t> in);
    void setYearBlock(std::span<const uint8_t> in);
    Reply waitHeartbeat(uint32_t timeoutMs, std::unique_lock<std::mutex> &lock, const std::atomic<bool> *cancelled);
    Reply waitMatch(uint32_t timeoutMs, std::unique_lock<std::mutex> &lock, const std::atomic<bool> *cancelled);
    Reply waitEvent(uint32_t timeoutMs, std::unique_lock<std::mutex> &lock, const std::atomic<bool> *cancelled);
    // Sleeps until `until` or a wake-up; false when the wait was cancelled.
    bool sleepUntil(TimePoint until, std::unique_lock<std::mutex> &lock, const std::atomic<bool> *cancelled);

    Clock &clock_;
    const uint16_t model_;
    const ModelFacts &facts_;
    // The lock's line is fought over by every connection: nothing that a
    // request reads shares it.
    alignas(64) mutable std::mutex mutex_;
    alignas(64) std::condition_variable changed_;

    BoardTimeline timeline_;
    bool synchronize_ = true;
    bool reference_ = true;
    const oscillator::OscillatorClass *oscillatorClass_ = nullptr;
    uint64_t seed_ = 0;
    uint64_t holdovers_ = 0;  // begun since the oscillator was chosen

    uint16_t divider_ = 0;
    uint8_t clockSelect_ = 0;
    TimePoint heartbeatFrom_{};

    bool matchSet_ = false;
    uint8_t matchType_ = 0;
    uint16_t matchDay_ = 0;
    uint8_t matchHours_ = 0, matchMinutes_ = 0;
    uint32_t matchMicros_ = 0;

    EventFifo fifo_;
    EventGenerator generator_;
    PulseTrain pulses_;

    Position latitude_{38, 533790};
    Position longitude_{180 + 77, 22350};
    uint32_t altitudeTenths_ = 1250;
    uint8_t satellites_ = 8, satelliteExtra_ = 0;
    std::array<uint8_t, 7> driverText_{'2', '.', '1', '0', '.', '3', 0};
    std::array<uint8_t, 4> firmware_{0x02, 0x10, 0x05, 0x01};
    uint8_t fpgaMajor_ = 3, fpgaMinor_ = 12;
    std::unordered_map<uint16_t, uint32_t> registers_;
    int32_t propDelay_ = 0;
    uint8_t oscillator_ = 0;
    uint64_t resets_ = 0;

    FaultScript faults_;
    std::size_t waiters_ = 0;
    // Written by every request: on lines of its own, so that the state the
    // other requests only read stays in their caches.
    alignas(64) RequestLog log_;
};

}  // namespace velk::emu
