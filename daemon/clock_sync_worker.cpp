/*
 * Sets the host clock from a timing board, again and again, on the worker's thread.
 * ClockSyncWorker acquires the clock privilege once, then loops: pause, have ReadBoardClock fill a
 * record, hand that record to the host clock. Both functions read running and the stop token
 * through keepsRunning, so either signal ends a long wait or a run of refused readings.
 */
#include "clock_sync_worker.h"

#include <cstdint>
#include <cstdio>
#include <limits>
#include <optional>
#include <string>

namespace syncwright {
namespace {

constexpr uint16_t kFirstYear = 1601;
constexpr uint16_t kLastYear = 30827;
constexpr double kLastAcceptedSecond = 55.0;

// Open at 0 and closed at 55: 0.0 and 55.001 are refused, 0.001 and 55.0 pass. A NaN fails both
// comparisons and is refused too.
bool inSecondsWindow(double s) { return s > 0.0 && s <= kLastAcceptedSecond; }

// The longest result, the UTC text with -2147483648, is 40 characters, so 64 bytes hold it with
// its terminator.
std::string clockFailure(bool local, int error) {
    char text[64];
    std::snprintf(text, sizeof text,
                  local ? "SetLocalTime Failed, error: %d" : "SetSystemTime Failed, error: %d", error);
    return text;
}

// The count is signed, so a value above its maximum would turn negative in the cast; it is capped
// at that maximum first.
std::chrono::milliseconds pauseLength(uint64_t pauseMs) {
    constexpr auto most = static_cast<uint64_t>(std::numeric_limits<std::chrono::milliseconds::rep>::max());
    return std::chrono::milliseconds(static_cast<std::chrono::milliseconds::rep>(pauseMs < most ? pauseMs : most));
}

bool keepsRunning(const DaemonShared &shared, const std::stop_token &stop) {
    return shared.running.load() == 1 && !stop.stop_requested();
}

}  // namespace

int ReadBoardClock(VelkBoard *board, HostTime *record, const DaemonShared &shared, HostClock &hostClock,
                   PauseClock &pauseClock, std::stop_token stop) {
    if (board == nullptr || record == nullptr) return kNotSynchronized;

    VelkTime time{};
    std::optional<std::chrono::nanoseconds> firstRefusal;
    for (;;) {
        // The status code is not looked at: a failed request leaves byte 0
        // cleared and reads as not synchronized.
        uint8_t status[4] = {0, 0, 0, 0};
        VELK_synchStatus(board, status);
        if (status[0] == 0) return kNotSynchronized;

        // Cleared on each pass so nothing from a refused reading carries over into the next.
        time = VelkTime{};
        if (VELK_getTime(board, &time) != VELK_SUCCESS) return kNotSynchronized;
        if (inSecondsWindow(time.secsDouble)) break;

        // Outside the window: ask again straight away, but not for ever, so
        // a stalled board that still says it is synchronized cannot hold
        // the worker.
        if (!keepsRunning(shared, stop)) return kNotSynchronized;
        const std::chrono::nanoseconds now = pauseClock.now();
        if (!firstRefusal) firstRefusal = now;
        else if (now - *firstRefusal >= kReadingBound) return kNotSynchronized;
    }

    VelkDate date{};
    if (VELK_getDate(board, &date) != VELK_SUCCESS) return kNotSynchronized;

    uint16_t year = date.year;
    if (year < kFirstYear || year > kLastYear)
        year = (shared.useLocalTime != 0 ? hostClock.nowLocal() : hostClock.nowUtc()).wYear;

    const double s = time.secsDouble;
    HostTime t{};
    t.wYear = year;
    t.wMonth = date.month;
    t.wDayOfWeek = 0;  // not known from the board; the clock setting ignores it
    t.wDay = date.day;
    t.wHour = time.hours;
    t.wMinute = time.minutes;
    // The cast drops the fraction: 12.3456 gives second 12 and millisecond 345.
    t.wSecond = static_cast<uint16_t>(s);
    const auto ms = static_cast<uint16_t>((s - t.wSecond) * 1000.0);
    t.wMilliseconds = ms > 999 ? 999 : ms;
    *record = t;
    return kReadingMade;
}

void ClockSyncWorker(DaemonShared &shared, const WorkerServices &services, std::stop_token stop) {
    ClockPrivilege &privilege = services.privilege;
    cap_value_t clockCapability{};
    if (!privilege.lookUp(clockCapability)) {
        services.messages.show("Do Not have sufficient Privileges to set time!");
        return;
    }
    cap_t state = privilege.takeProcessState();
    if (state == nullptr) {
        services.messages.show("Cannot open process token!!");
        return;
    }
    // Stored before the raise, so shared owns the state even when raising fails.
    shared.privilegeToken.reset(state);
    if (!privilege.raise(shared.privilegeToken.get(), clockCapability)) {
        services.messages.show("Cannot adjust token privileges!!");
        return;
    }

    while (shared.running.load() == 1) {
        // Pausing first puts the first reading a full interval after the start.
        if (!services.pauseClock.pause(pauseLength(shared.pauseMs), stop)) return;
        if (!keepsRunning(shared, stop)) return;

        HostTime reading{};
        if (ReadBoardClock(shared.board, &reading, shared, services.hostClock, services.pauseClock, stop) !=
            kReadingMade)
            continue;
        // A reading can take as long as kReadingBound, so the signals are checked again before the
        // clock is touched.
        if (!keepsRunning(shared, stop)) return;

        // Read once, so the message names the same call that failed.
        const bool local = shared.useLocalTime != 0;
        const int error = local ? services.hostClock.setLocal(reading) : services.hostClock.setUtc(reading);
        if (error != 0) services.messages.show(clockFailure(local, error));
    }
}

}  // namespace syncwright
