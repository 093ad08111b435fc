/*
 * Keeps ptp4l announcing what the board's readings warrant. take() turns a reading into settings
 * and leaves them in wanted_; the thread begin() starts runs keep(), which sends them when
 * settingsDue() says so and has report() record and log the outcome. wanted_, wantedChanged_ and
 * stopping_ are shared under mutex_. The confirmation and failure fields are the keeper thread's
 * own, without a lock, and the destructor reads lastConfirmed_ only after joining it.
 */
#include "ptp4l_sink.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include "ptp4l_leaving.h"

namespace syncwright {
namespace {

using Kind = Ptp4lClient::Outcome::Kind;
using std::chrono::milliseconds;
using std::chrono::steady_clock;

std::string stateWords(const GrandmasterSettings &s, BoardState state) {
    return std::string(nameOf(state)) + ", " + pmcWordsOf(s);
}

}  // namespace

// nullopt means not known yet: take() then uses kTimeSourceOther and asks again at the next
// reading, keeping the first source it gets.
std::optional<uint8_t> timeSourceOf(BoardReceiver receiver) {
    switch (receiver) {
    case BoardReceiver::Satellites: return kTimeSourceGps;
    case BoardReceiver::None: return kTimeSourceSerialTimeCode;
    case BoardReceiver::Unknown: break;
    }
    return std::nullopt;
}

// A socket other than the one that confirmed makes the settings due, since a restarted ptp4l has
// not been told them. Age counts from `refresh` on: with 60 s, a confirmation 59 s old still holds
// and one of 60 s does not.
bool settingsDue(const GrandmasterSettings &wanted, const std::optional<ConfirmedSettings> &confirmed,
                 SocketIdentity socketNow, steady_clock::time_point now, milliseconds refresh) {
    if (!confirmed) return true;
    if (confirmed->settings != wanted) return true;
    if (confirmed->socket != socketNow) return true;
    return now - confirmed->at >= refresh;
}

// Locked needs everything to agree. A board that says Locked but whose date could not be read
// gives Failed; one read without trouble but not synchronized gives Unlocked.
BoardState announcedState(const Reading &reading) {
    // A board whose time is far from the host's is failing, whatever it says.
    if (reading.farBoardUtc) return BoardState::Failed;
    if (reading.state != BoardState::Locked) return reading.state;
    switch (reading.result) {
    case ReadingResult::NotSynchronized: return BoardState::Unlocked;
    case ReadingResult::StatusFailed:
    case ReadingResult::TimeFailed:
    case ReadingResult::DateFailed: return BoardState::Failed;
    case ReadingResult::Made:
    case ReadingResult::SecondsRefused:
    case ReadingResult::Stopped: break;
    }
    return reading.boardSynchronized ? BoardState::Locked : BoardState::Unlocked;
}

Ptp4lSink::Ptp4lSink(std::string socketPath, Log &log, std::string leapTablePath, Ptp4lTiming timing, PauseClock *clock)
    : path_(std::move(socketPath)),
      log_(log),
      leapTable_(std::move(leapTablePath)),
      timing_(timing),
      clock_(clock != nullptr ? *clock : steadyClock_),
      client_(path_) {}

Ptp4lSink::~Ptp4lSink() {
    if (keeper_.joinable()) {
        {
            std::lock_guard lock(mutex_);
            // Set under the lock, or the keeper could miss it between testing its condition and
            // going to sleep.
            stopping_ = true;
        }
        const uint64_t one = 1;
        // The keeper may be in either of two waits: the descriptor ends the poll() in set(), the
        // notify the one in keep(). Nobody reads the descriptor, so it also stops a set() that
        // starts only now.
        [[maybe_unused]] const ssize_t n = write(stopFd_, &one, sizeof one);
        changed_.notify_one();
        keeper_.join();
    }
    if (stopFd_ >= 0) close(stopFd_);
    // A ptp4l that confirmed nothing in this run has nothing to be released from.
    if (!lastConfirmed_) return;
    // Nothing keeps the host clock to the board once the run ends.
    leavePtp4l(client_, UtcOffset{lastConfirmed_->currentUtcOffset, lastConfirmed_->currentUtcOffsetValid},
               timing_.answer, log_, LeavingBy::RunEnd);
}

bool Ptp4lSink::begin() {
    const std::string problem = client_.open();
    for (const std::string &left : client_.removedLeftovers())
        log_.notice("ptp4l feed: removed " + left + ", left by a run that ended without its cleanup");
    if (!problem.empty()) {
        log_.error("ptp4l feed: " + problem);
        return false;
    }
    stopFd_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (stopFd_ < 0) {
        log_.error("ptp4l feed: cannot make its stop descriptor");
        return false;
    }
    keeper_ = std::thread([this] { keep(); });
    return true;
}

void Ptp4lSink::noteLeapTable() {
    // Tells changes only: a table usable from the start passes in silence, each new problem is
    // warned of once, and recovery is noted.
    if (leapNoted_ && leapTable_.problem() == leapProblem_) return;
    const bool first = !leapNoted_;
    leapNoted_ = true;
    leapProblem_ = leapTable_.problem();
    if (!leapProblem_.empty())
        log_.warning("leap-second table " + leapTable_.path() + ": " + leapProblem_ +
                     "; currentUtcOffset is announced as not valid");
    else if (!first)
        log_.notice("leap-second table " + leapTable_.path() + ": usable again");
}

void Ptp4lSink::take(const Reading &reading) {
    if (reading.result == ReadingResult::Stopped) return;
    if (!timeSource_) timeSource_ = timeSourceOf(reading.receiver);
    const UtcOffset utc = leapTable_.at(std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now()));
    noteLeapTable();
    const BoardState state = announcedState(reading);
    const GrandmasterSettings settings =
        grandmasterSettingsFor(state, reading.bound, timeSource_.value_or(kTimeSourceOther), utc);

    std::lock_guard lock(mutex_);
    // Equal settings need not wake the keeper, which looks for a restart or a due refresh every
    // timing_.check by itself.
    if (wanted_ && wanted_->settings == settings) return;
    wanted_ = Wanted{settings, state};
    wantedChanged_ = true;
    changed_.notify_one();
}

void Ptp4lSink::keep() {
    std::unique_lock lock(mutex_);
    while (!stopping_) {
        if (wanted_) {
            // Copied so that the lock can be let go during set(), which may wait for
            // timing_.answer and would hold up take().
            const Wanted wanted = *wanted_;
            lock.unlock();
            if (settingsDue(wanted.settings, confirmed_, socketIdentityOf(path_), steady_clock::now(), timing_.refresh))
                report(client_.set(wanted.settings, timing_.answer, stopFd_), wanted);
            lock.lock();
        }
        // A change made during set() has left wantedChanged_ true, so this returns at once. The
        // flag is cleared under the same hold of the lock that copies wanted_ next, so no change
        // is lost.
        changed_.wait_for(lock, timing_.check, [this] { return stopping_ || wantedChanged_; });
        wantedChanged_ = false;
    }
}

void Ptp4lSink::report(const Ptp4lClient::Outcome &o, const Wanted &sent) {
    const std::string at = "ptp4l at " + path_;
    if (o.kind == Kind::Stopped) return;
    if (o.kind == Kind::Confirmed) {
        const bool restarted = confirmed_ && confirmed_->socket != o.socket;
        confirmed_ = ConfirmedSettings{sent.settings, o.socket, steady_clock::now()};
        ++confirmations_;
        // failure_ is Kind::Confirmed while no failure stands.
        if (failure_ != Kind::Confirmed)
            log_.notice(at + " answers again: " + stateWords(sent.settings, sent.state));
        else if (!lastConfirmed_)
            log_.notice(at + ": " + stateWords(sent.settings, sent.state));
        else if (*lastConfirmed_ != sent.settings)
            log_.info(at + ": " + stateWords(sent.settings, sent.state));
        else if (restarted)
            log_.notice(at + " restarted: its settings sent again, clockClass " +
                        std::to_string(sent.settings.clockClass));
        failure_ = Kind::Confirmed;
        failureDetail_.clear();
        lastConfirmed_ = sent.settings;
        return;
    }

    // Makes the settings due again at the next check. lastConfirmed_ stays, so the destructor
    // still releases a ptp4l that confirmed something earlier.
    confirmed_.reset();
    // garbage_ outlasts a confirmation, so an answer that comes and goes is not told each time. If
    // it comes 40 times and the period is over only at the last, the first is told at once and
    // then "39 more times".
    if (o.kind == Kind::Garbage && o.detail == garbage_) {
        // Told already: counted, and the count told once the period is over.
        ++garbageUntold_;
        const std::chrono::nanoseconds now = clock_.now();
        if (now - garbageToldAt_ < kRepeatReportPeriod) return;
        log_.error(at + " answered the same improper answer " + std::to_string(garbageUntold_) +
                   (garbageUntold_ == 1 ? " more time" : " more times") + " since it was last told (" + o.detail + ")");
        garbageToldAt_ = now;
        garbageUntold_ = 0;
        return;
    }
    if (o.kind == Kind::Garbage) {
        garbage_ = o.detail;
        garbageToldAt_ = clock_.now();
        garbageUntold_ = 0;
    }
    // Other failures are told once, until kind or detail changes; the attempts go on regardless.
    if (o.kind == failure_ && o.detail == failureDetail_) return;
    failure_ = o.kind;
    failureDetail_ = o.detail;
    switch (o.kind) {
    case Kind::Absent:
        log_.warning(at + ": not there (" + o.detail +
                     "); the run goes on, and the settings are sent when ptp4l is back");
        break;
    case Kind::NoAnswer:
        log_.warning(at + ": " + o.detail + " (ptp4l's domainNumber must be 0, and ptp4l able to write to " +
                     client_.ownPath() + "); trying again");
        break;
    case Kind::NotSocket: log_.error(at + ": " + o.detail + "; trying again"); break;
    case Kind::Refused:
        log_.error(at + " refused the grandmaster settings (" + o.detail +
                   "); what it announces is not known to be right");
        break;
    case Kind::Garbage:
        log_.error(at + " answered what is not a proper answer: " + o.detail +
                   "; what it announces is not known to be right");
        break;
    case Kind::Failed: log_.error(at + ": cannot send (" + o.detail + "); trying again"); break;
    case Kind::Confirmed:
    case Kind::Stopped: break;
    }
}

}  // namespace syncwright
