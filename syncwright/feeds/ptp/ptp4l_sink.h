// The PTP feed: keeps a running ptp4l's grandmaster settings and time
// properties in step with the board's health and the bound on its time
// error (grandmaster_settings.h says what), through ptp4l's management socket. Readings only say what is
// wanted; a keeper thread of the feed's own sends it, so the worker never
// waits on ptp4l:
//   - at once when the wanted settings change;
//   - again when the socket at the path is another one (ptp4l restarted),
//     looked at every check period whatever the reading interval;
//   - again every refresh period, and every check period after a failure.
// ptp4l missing, silent, refusing or answering garbage is logged once for
// each kind of failure, and once when its answers are right again; the run
// goes on. The same garbage again (a peer that floods ptp4l's path, say) is
// counted, and the count told at most once every kRepeatReportPeriod on the
// feed's monotonic clock. On leaving, ptp4l is told clockClass 248, since nothing keeps
// the host clock to the board any more.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "board_reading.h"
#include "board_state.h"
#include "grandmaster_settings.h"
#include "leap_second_table.h"
#include "log.h"
#include "pause_clock.h"
#include "ptp4l_client.h"
#include "reading_sink.h"

namespace syncwright {

// How often the count of the same garbage from ptp4l's path is told.
inline constexpr std::chrono::minutes kRepeatReportPeriod{1};

struct Ptp4lTiming {
    std::chrono::milliseconds check{1000};     // how often the socket is looked at
    std::chrono::milliseconds refresh{60000};  // the same settings sent again
    std::chrono::milliseconds answer{1000};    // how long ptp4l's answer is waited for
};

// What ptp4l last confirmed, and when, at which socket.
struct ConfirmedSettings {
    GrandmasterSettings settings;
    SocketIdentity socket;
    std::chrono::steady_clock::time_point at;
};

// Whether the keeper sends `wanted` now: nothing confirmed (never, or a
// failure since), other settings wanted, another socket at the path, or the
// refresh period gone by.
bool settingsDue(const GrandmasterSettings &wanted, const std::optional<ConfirmedSettings> &confirmed,
                 SocketIdentity socketNow, std::chrono::steady_clock::time_point now,
                 std::chrono::milliseconds refresh);

// The state whose settings a reading asks for. A reading that says locked
// without being a synchronized board's reading is taken for unlocked (or
// failed, when the board did not answer): clockClass 6 is announced only on
// the board's word. A board time too far from the host's to be served
// (Reading::farBoardUtc) is a failing board's.
BoardState announcedState(const Reading &reading);

// A board's reference as PTP's time source, from its receiver as the worker
// read it: GPS on models with a satellite receiver, a serial time code on the
// others; nullopt while the board has not said.
std::optional<uint8_t> timeSourceOf(BoardReceiver receiver);

class Ptp4lSink final : public ReadingSink {
public:
    // `clock`: what times the repeats of garbage (null: the steady clock).
    // The board's reference comes with the readings (Reading::receiver),
    // which the run's plan asks the worker for (ReceiverReads::UntilKnown).
    Ptp4lSink(std::string socketPath, Log &log, std::string leapTablePath = kLeapSecondTablePath,
              Ptp4lTiming timing = {}, PauseClock *clock = nullptr);
    ~Ptp4lSink() override;
    Ptp4lSink(const Ptp4lSink &) = delete;
    Ptp4lSink &operator=(const Ptp4lSink &) = delete;

    // Makes the feed's own socket and starts the keeper.
    bool begin() override;
    void take(const Reading &reading) override;

    // How many times ptp4l confirmed settings.
    uint64_t confirmations() const { return confirmations_.load(); }

private:
    struct Wanted {
        GrandmasterSettings settings;
        BoardState state = BoardState::Unlocked;
    };

    void keep();
    void report(const Ptp4lClient::Outcome &outcome, const Wanted &sent);
    void noteLeapTable();

    std::string path_;
    Log &log_;
    LeapSecondFile leapTable_;
    Ptp4lTiming timing_;
    SteadyPauseClock steadyClock_;
    PauseClock &clock_;
    Ptp4lClient client_;

    // The worker's side. What is announced of the time error is the
    // reading's bound (time_error_tracker.h), which does not flap while
    // locked and only worsens through a holdover.
    std::optional<uint8_t> timeSource_;
    std::string leapProblem_;
    bool leapNoted_ = false;

    // Shared with the keeper.
    std::mutex mutex_;
    std::condition_variable changed_;
    std::optional<Wanted> wanted_;
    bool wantedChanged_ = false;
    bool stopping_ = false;
    int stopFd_ = -1;

    // The keeper's own.
    std::optional<ConfirmedSettings> confirmed_;
    std::optional<GrandmasterSettings> lastConfirmed_;
    Ptp4lClient::Outcome::Kind failure_ = Ptp4lClient::Outcome::Kind::Confirmed;
    std::string failureDetail_;
    std::atomic<uint64_t> confirmations_{0};
    std::string garbage_;  // the last garbage told
    std::chrono::nanoseconds garbageToldAt_{};
    uint64_t garbageUntold_ = 0;  // the same garbage since

    std::thread keeper_;
};

}  // namespace syncwright
