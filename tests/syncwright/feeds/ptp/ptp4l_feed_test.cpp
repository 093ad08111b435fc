// The PTP feed against the real ptp4l (on a management socket of the test's
// own, read back with the real pmc): the board's states become ptp4l's
// clock class at once, a restarted ptp4l gets them again within 5 s with no
// reading in between, an absent one is reported once and served when it
// comes, and clockClass 248 is left behind. Then the bad peers and paths: a
// socket path that is not one, a peer that answers garbage or other
// settings, answers from anyone but ptp4l's path, silence.
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <fstream>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "fakes.h"
#include "ptp4l_client.h"
#include "ptp4l_sink.h"
#include "ptp_clock_quality.h"
#include "ptp_answers.h"
#include "recording_log.h"
#include "temp_dir.h"
#include "test_ptp4l.h"
#include "missing_program.h"

namespace {

using namespace std::chrono;
using namespace std::chrono_literals;
using namespace syncwright;
using syncwright::testing::linuxptpProgram;
using syncwright::testing::RecordingLog;
using syncwright::testing::TestPtp4l;
using Kind = Ptp4lClient::Outcome::Kind;

// A reading in `state`, its bound `bound` (a 40 us read's, good to 20 us)
// while locked or in holdover.
Reading readingIn(BoardState state, nanoseconds bound = microseconds(20)) {
    Reading r;
    r.result = state == BoardState::Failed     ? ReadingResult::StatusFailed
               : state == BoardState::Unlocked ? ReadingResult::NotSynchronized
                                               : ReadingResult::Made;
    r.state = state;
    r.boardSynchronized = state == BoardState::Locked;
    r.delay = microseconds(40);
    r.bound = servesTime(state) ? TimeErrorBound::of(bound) : TimeErrorBound::unknown();
    r.receiver = BoardReceiver::Satellites;  // a GPS board's, as the worker read it
    return r;
}

// Polls `done` until it holds or `timeout` passes.
bool within(milliseconds timeout, const std::function<bool()> &done) {
    const auto deadline = steady_clock::now() + timeout;
    for (;;) {
        if (done()) return true;
        if (steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(50ms);
    }
}

class Ptp4lFeed : public ::testing::Test {
protected:
    void SetUp() override {
        if (linuxptpProgram("ptp4l").empty() || linuxptpProgram("pmc").empty())
            VELK_SKIP_MISSING("ptp4l or pmc (Debian package linuxptp)");
        // A table that holds for years: the result does not hang on the host's tzdata.
        std::ofstream(leapTable()) << "#@ 5000000000\n3692217600 37\n";
    }
    std::string socket() const { return dir.path() + "/ptp4l"; }
    std::string leapTable() const { return dir.path() + "/leap-seconds.list"; }
    std::unique_ptr<Ptp4lSink> sink(Ptp4lTiming timing = {}) {
        return std::make_unique<Ptp4lSink>(socket(), log, leapTable(), timing);
    }
    // ptp4l's clock class as pmc reads it; 0 without an answer.
    int clockClass() {
        const auto s = ptp4l.settings();
        return s ? s->clockClass : 0;
    }

    velk::testing::TempDir dir;
    RecordingLog log;
    TestPtp4l ptp4l{dir.path(), dir.path() + "/ptp4l"};
};

TEST_F(Ptp4lFeed, EachStateIsPtp4lsClockClassAtOnceAnd248IsLeftBehind) {
    ASSERT_TRUE(ptp4l.start()) << ptp4l.log();
    {
        auto feed = sink();
        ASSERT_TRUE(feed->begin());
        for (const auto &[state, expected] : {std::pair{BoardState::Locked, 6}, std::pair{BoardState::Holdover, 7},
                                              std::pair{BoardState::Unlocked, 248}, std::pair{BoardState::Locked, 6},
                                              std::pair{BoardState::Failed, 248}, std::pair{BoardState::Locked, 6}}) {
            feed->take(readingIn(state));
            EXPECT_TRUE(within(3s, [&] { return clockClass() == expected; }))
                << nameOf(state) << ": clockClass " << clockClass() << "\n"
                << log.all();
        }
        const auto held = ptp4l.settings();
        ASSERT_TRUE(held);
        EXPECT_EQ(*held, grandmasterSettingsFor(BoardState::Locked, TimeErrorBound::of(microseconds(20)),
                                                kTimeSourceGps, UtcOffset{37, true, false, false}));
        EXPECT_EQ(log.count("locked, clockClass 6"), 3) << log.all();
    }
    EXPECT_EQ(clockClass(), 248) << "the run is over: nothing keeps the clock to the board";
    EXPECT_EQ(log.count("clockClass 248 on leaving"), 1) << log.all();
}

// Through a holdover the bound grows: ptp4l is told each new accuracy as it
// comes, and once the bound passed the maximal error (the reading unlocked)
// class 248 with nothing known.
TEST_F(Ptp4lFeed, AHoldoversGrowingBoundIsAnnouncedAsItWorsens) {
    ASSERT_TRUE(ptp4l.start()) << ptp4l.log();
    auto feed = sink();
    ASSERT_TRUE(feed->begin());
    feed->take(readingIn(BoardState::Locked, nanoseconds(150)));
    ASSERT_TRUE(within(3s, [&] { return clockClass() == 6; })) << log.all();
    EXPECT_EQ(ptp4l.settings()->clockAccuracy, 0x22);
    const struct {
        nanoseconds bound;
        uint8_t accuracy;
    } holdover[] = {{nanoseconds(400), 0x23}, {microseconds(2), 0x24}, {microseconds(8), 0x25}};
    for (const auto &step : holdover) {
        feed->take(readingIn(BoardState::Holdover, step.bound));
        EXPECT_TRUE(within(3s,
                           [&] {
                               const auto s = ptp4l.settings();
                               return s && s->clockClass == 7 && s->clockAccuracy == step.accuracy;
                           }))
            << step.bound.count() << " ns\n"
            << log.all();
        EXPECT_EQ(ptp4l.settings()->offsetScaledLogVariance,
                  ptpOffsetScaledLogVarianceOf(TimeErrorBound::of(step.bound)));
    }
    feed->take(readingIn(BoardState::Unlocked));
    EXPECT_TRUE(within(3s, [&] { return clockClass() == 248; })) << log.all();
    EXPECT_EQ(ptp4l.settings()->clockAccuracy, 0xFE);
    EXPECT_EQ(ptp4l.settings()->offsetScaledLogVariance, 0xFFFF);
}

TEST_F(Ptp4lFeed, ARestartedPtp4lHasTheSettingsAgainWithin5sWithoutAReading) {
    ASSERT_TRUE(ptp4l.start()) << ptp4l.log();
    auto feed = sink();  // the feed's own timing: the socket looked at every second
    ASSERT_TRUE(feed->begin());
    feed->take(readingIn(BoardState::Holdover));
    ASSERT_TRUE(within(3s, [&] { return clockClass() == 7; })) << log.all();

    ptp4l.stop();
    ASSERT_TRUE(ptp4l.start()) << ptp4l.log();
    EXPECT_TRUE(within(5s, [&] { return clockClass() == 7; })) << log.all();
}

TEST_F(Ptp4lFeed, AnAbsentPtp4lIsReportedOnceAndServedWhenItComes) {
    auto feed = sink(Ptp4lTiming{100ms, 60s, 1000ms});
    ASSERT_TRUE(feed->begin());
    for (int i = 0; i < 5; ++i) {
        feed->take(readingIn(i % 2 == 0 ? BoardState::Locked : BoardState::Holdover));
        std::this_thread::sleep_for(100ms);
    }
    EXPECT_EQ(log.count("not there (No such file or directory); the run goes on"), 1) << log.all();
    EXPECT_EQ(feed->confirmations(), 0u);

    ASSERT_TRUE(ptp4l.start()) << ptp4l.log();
    EXPECT_TRUE(within(3s, [&] { return feed->confirmations() > 0; })) << log.all();
    EXPECT_EQ(clockClass(), 6);
    EXPECT_EQ(log.count("answers again: locked, clockClass 6"), 1) << log.all();
    EXPECT_EQ(log.count("not there"), 1) << log.all();
}

// A peer at ptp4l's path that answers each request as told.
class FakePtp4l {
public:
    // What to send back for a request; empty: nothing. `fromElsewhere`
    // sends it from another socket than the peer's.
    using Answer = std::function<std::vector<uint8_t>(const std::vector<uint8_t> &request)>;

    FakePtp4l(const std::string &path, Answer answer, bool fromElsewhere = false)
        : answer_(std::move(answer)), elsewhere_(fromElsewhere) {
        fd_ = bound(path);
        other_ = bound(path + ".other");
        thread_ = std::thread([this] { serve(); });
    }
    ~FakePtp4l() {
        stop_ = true;
        thread_.join();
        close(fd_);
        close(other_);
    }
    int requests() const { return requests_.load(); }

private:
    static int bound(const std::string &path) {
        const int fd = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_un a{};
        a.sun_family = AF_UNIX;
        std::strncpy(a.sun_path, path.c_str(), sizeof a.sun_path - 1);
        if (bind(fd, reinterpret_cast<const sockaddr *>(&a), sizeof a) != 0) ADD_FAILURE() << "bind " << path;
        timeval tick{0, 50'000};
        setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tick, sizeof tick);
        return fd;
    }
    void serve() {
        while (!stop_) {
            std::vector<uint8_t> request(2000);
            sockaddr_un from{};
            socklen_t length = sizeof from;
            const ssize_t n =
                recvfrom(fd_, request.data(), request.size(), 0, reinterpret_cast<sockaddr *>(&from), &length);
            if (n <= 0) continue;
            request.resize(static_cast<std::size_t>(n));
            ++requests_;
            const std::vector<uint8_t> reply = answer_(request);
            if (!reply.empty())
                sendto(elsewhere_ ? other_ : fd_, reply.data(), reply.size(), 0, reinterpret_cast<sockaddr *>(&from),
                       length);
        }
    }

    Answer answer_;
    bool elsewhere_;
    int fd_ = -1, other_ = -1;
    std::atomic<bool> stop_{false};
    std::atomic<int> requests_{0};
    std::thread thread_;
};

// ptp4l's response to the request, changed by `change`.
std::vector<uint8_t> response(const std::vector<uint8_t> &request,
                              const std::function<void(std::vector<uint8_t> &)> &change = {}) {
    std::vector<uint8_t> m = syncwright::testing::answerTo(request);
    if (change) change(m);
    return m;
}

struct PeerCase {
    const char *name;
    FakePtp4l::Answer answer;
    bool fromElsewhere;
    Kind kind;
    const char *detail;
};

void PrintTo(const PeerCase &c, std::ostream *os) { *os << c.name; }

class BadPeers : public ::testing::TestWithParam<PeerCase> {};

TEST_P(BadPeers, AreToldApartFromAConfirmation) {
    const PeerCase &c = GetParam();
    velk::testing::TempDir dir;
    FakePtp4l peer(dir.path() + "/ptp4l", c.answer, c.fromElsewhere);
    Ptp4lClient client(dir.path() + "/ptp4l");
    ASSERT_EQ(client.open(), "");
    const GrandmasterSettings wanted =
        grandmasterSettingsFor(BoardState::Locked, TimeErrorBound::of(microseconds(1)), kTimeSourceGps, {});
    const Ptp4lClient::Outcome o = client.set(wanted, 500ms);
    EXPECT_EQ(o.kind, c.kind) << o.detail;
    EXPECT_NE(o.detail.find(c.detail), std::string::npos) << o.detail;
    EXPECT_EQ(peer.requests(), 1);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BadPeers,
    ::testing::Values(
        PeerCase{"Proper", [](const auto &r) { return response(r); }, false, Kind::Confirmed, ""},
        PeerCase{"Garbage", [](const auto &) { return std::vector<uint8_t>(100, 0xAB); }, false, Kind::Garbage,
                 "message type 0xb"},
        PeerCase{"OtherSettings", [](const auto &r) { return response(r, [](auto &m) { m[54] = 248; }); }, false,
                 Kind::Garbage, "other settings (clockClass 248 "},
        PeerCase{"AnErrorStatus",
                 [](const auto &r) { return response(r, [](auto &m) { syncwright::testing::makeErrorStatus(m, 5); }); },
                 false, Kind::Refused, "NOT_SETABLE"},
        PeerCase{"AnswersToAnotherRequestOnly",
                 [](const auto &r) { return response(r, [](auto &m) { m[31] ^= 0x80; }); }, false, Kind::NoAnswer,
                 "no answer within 500 ms"},
        PeerCase{"AProperAnswerFromAnotherSocket", [](const auto &r) { return response(r); }, true, Kind::NoAnswer,
                 "1 datagrams from elsewhere ignored"},
        PeerCase{"Silence", [](const auto &) { return std::vector<uint8_t>{}; }, false, Kind::NoAnswer, "no answer"}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(Ptp4lFeedPeers, AGarbagePeerIsLoggedOnceAsAnErrorAndNeverConfirmed) {
    velk::testing::TempDir dir;
    FakePtp4l peer(dir.path() + "/ptp4l", [](const auto &) { return std::vector<uint8_t>(10, 0x00); });
    RecordingLog log;
    {
        Ptp4lSink feed(dir.path() + "/ptp4l", log, dir.path() + "/no-table", Ptp4lTiming{50ms, 60s, 200ms});
        ASSERT_TRUE(feed.begin());
        feed.take(readingIn(BoardState::Locked));
        EXPECT_TRUE(within(3s, [&] { return peer.requests() >= 3; })) << "tried again after a failure";
        EXPECT_EQ(feed.confirmations(), 0u);
    }
    EXPECT_EQ(log.count("answered what is not a proper answer: 10 bytes, shorter than a management message; what it "
                        "announces is not known to be right"),
              1)
        << log.all();
    for (const auto &line : log.lines())
        if (line.text.find("proper answer") != std::string::npos) {
            EXPECT_EQ(line.level, LogLevel::Error);
        }
    EXPECT_EQ(log.count("leap-second table " + dir.path() + "/no-table: cannot be read"), 1) << log.all();
    EXPECT_EQ(log.count("on leaving"), 0) << "nothing was ever confirmed, so nothing is undone";
}

// A peer flooding ptp4l's path answers garbage to every other request, so
// the feed's outcome swings between confirmed and garbage at every check:
// the garbage is told once, then counted, its count told once a minute of
// the feed's clock.
TEST(Ptp4lFeedPeers, TheSameGarbageAgainIsCountedAndToldOnceAMinute) {
    velk::testing::TempDir dir;
    std::atomic<int> answered{0};
    FakePtp4l peer(dir.path() + "/ptp4l", [&](const auto &request) {
        return ++answered % 2 == 0 ? std::vector<uint8_t>(10, 0x00) : response(request);
    });
    RecordingLog log;
    syncwright::testing::FakePauseClock feedClock;
    feedClock.setStep(nanoseconds(0));
    const std::string garbage = "answered what is not a proper answer: 10 bytes, shorter than a management message";
    const std::string repeated = "answered the same improper answer ";
    {
        Ptp4lSink feed(dir.path() + "/ptp4l", log, dir.path() + "/no-table", Ptp4lTiming{20ms, 20ms, 200ms},
                       &feedClock);
        ASSERT_TRUE(feed.begin());
        feed.take(readingIn(BoardState::Locked));
        EXPECT_TRUE(within(5s, [&] { return peer.requests() >= 20; }));
        EXPECT_EQ(log.count(garbage), 1) << log.all();
        EXPECT_EQ(log.count(" answers again"), 1) << "the swings back are no news either:\n" << log.all();
        EXPECT_EQ(log.count(repeated), 0) << log.all();

        feedClock.advance(kRepeatReportPeriod);
        EXPECT_TRUE(within(5s, [&] { return log.count(repeated) == 1; })) << log.all();
        const int before = peer.requests();
        EXPECT_TRUE(within(5s, [&] { return peer.requests() >= before + 20; }));
        EXPECT_EQ(log.count(repeated), 1) << "not again within the minute";
    }
    EXPECT_EQ(log.count(garbage), 1) << log.all();
    for (const auto &line : log.lines())
        if (line.text.find(repeated) != std::string::npos) {
            EXPECT_NE(line.text.find(" more times since it was last told (10 bytes, shorter than a management "
                                     "message)"),
                      std::string::npos)
                << line.text;
        }
}

// A socket file bound and let go, as a killed run leaves its own.
void leaveSocket(const std::string &path) {
    const int fd = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_un a{};
    a.sun_family = AF_UNIX;
    std::strncpy(a.sun_path, path.c_str(), sizeof a.sun_path - 1);
    if (bind(fd, reinterpret_cast<const sockaddr *>(&a), sizeof a) != 0) ADD_FAILURE() << "bind " << path;
    close(fd);
}

// What killed runs left in the client's base directory goes at the next
// start; anything that is not that, or not only that, stays.
TEST(Ptp4lFeedPaths, DirectoriesKilledRunsLeftAreRemovedAtStartAndNothingElse) {
    velk::testing::TempDir base;
    const std::string b = base.path() + "/";
    const auto made = [&](const std::string &name) {
        EXPECT_EQ(mkdir((b + name).c_str(), 0700), 0) << name;
        return b + name;
    };
    leaveSocket(made("syncwright-ptp4l.Kill3d") + "/client");
    // Killed before its bind, two minutes ago; one made a moment ago may be
    // a run beside that is about to bind.
    const timespec twoMinutesAgo[2] = {{time(nullptr) - 120, 0}, {time(nullptr) - 120, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, made("syncwright-ptp4l.NoSock").c_str(), twoMinutesAgo, 0), 0);
    made("syncwright-ptp4l.Fresh1");
    std::ofstream(made("syncwright-ptp4l.Extra1") + "/notes") << "someone's";
    leaveSocket(made("syncwright-ptp4l.Other1") + "/client");
    made("syncwright-ptp4l.toolong");
    made("syncwright-ptp4l.ab-123");
    made("another-program.Kill3d");
    ASSERT_EQ(symlink(made("target").c_str(), (b + "syncwright-ptp4l.Link12").c_str()), 0);
    const bool root = geteuid() == 0;
    if (root) {
        ASSERT_EQ(chown((b + "syncwright-ptp4l.Other1").c_str(), 65534, 65534), 0);
    }

    ASSERT_EQ(setenv("RUNTIME_DIRECTORY", base.path().c_str(), 1), 0);
    Ptp4lClient live(b + "ptp4l");
    ASSERT_EQ(live.open(), "");  // a run going on beside
    Ptp4lClient client(b + "ptp4l");
    ASSERT_EQ(client.open(), "");
    unsetenv("RUNTIME_DIRECTORY");

    std::vector<std::string> removed = live.removedLeftovers();
    std::sort(removed.begin(), removed.end());
    std::vector<std::string> expected{b + "syncwright-ptp4l.Kill3d", b + "syncwright-ptp4l.NoSock"};
    if (!root) expected.insert(expected.begin() + 1, b + "syncwright-ptp4l.Other1");  // this user's then
    EXPECT_EQ(removed, expected);
    EXPECT_TRUE(client.removedLeftovers().empty()) << "the live run's directory is left alone";
    for (const char *kept :
         {"syncwright-ptp4l.Fresh1", "syncwright-ptp4l.Extra1", "syncwright-ptp4l.toolong", "syncwright-ptp4l.ab-123",
          "another-program.Kill3d", "syncwright-ptp4l.Link12", "target"}) {
        struct stat st {};
        EXPECT_EQ(lstat((b + kept).c_str(), &st), 0) << kept;
    }
    struct stat st {};
    EXPECT_EQ(stat(live.ownPath().c_str(), &st), 0);
}

TEST(Ptp4lFeedPaths, WhatCannotBePtp4lsSocketIsSaid) {
    velk::testing::TempDir dir;
    std::ofstream(dir.path() + "/file") << "x";
    mkdir((dir.path() + "/dir").c_str(), 0700);
    FakePtp4l peer(dir.path() + "/socket", [](const auto &) { return std::vector<uint8_t>{}; });
    struct {
        std::string path;
        const char *problem;  // "" when usable
    } cases[] = {
        {"", "an empty path"},
        {"/" + std::string(107, 'x'), "longer than the 107 bytes"},
        {dir.path() + "/file", "not a socket (a regular file)"},
        {dir.path() + "/dir", "not a socket (a directory)"},
        {"/dev/null", "not a socket (a device)"},
        {dir.path() + "/missing", ""},
        {dir.path() + "/socket", ""},
    };
    for (const auto &c : cases) {
        const std::string problem = ptp4lSocketProblem(c.path);
        if (*c.problem == '\0') {
            EXPECT_EQ(problem, "") << c.path;
        } else {
            EXPECT_NE(problem.find(c.problem), std::string::npos) << c.path << ": " << problem;
        }
    }
    Ptp4lClient client(dir.path() + "/file");
    ASSERT_EQ(client.open(), "");
    const Ptp4lClient::Outcome o = client.set({}, 100ms);
    EXPECT_EQ(o.kind, Kind::NotSocket) << o.detail;
}

TEST(Ptp4lFeedPaths, ASocketMadeAgainAtThePathIsAnotherOne) {
    velk::testing::TempDir dir;
    const std::string path = dir.path() + "/ptp4l";
    EXPECT_FALSE(socketIdentityOf(path).present());
    SocketIdentity first;
    {
        FakePtp4l ptp4l(path, [](const auto &) { return std::vector<uint8_t>{}; });
        first = socketIdentityOf(path);
        EXPECT_TRUE(first.present());
        EXPECT_EQ(socketIdentityOf(path), first);
    }
    // As ptp4l does on a restart: the old one unlinked, a new one bound at
    // once, often on the inode number just freed.
    unlink(path.c_str());
    unlink((path + ".other").c_str());
    FakePtp4l again(path, [](const auto &) { return std::vector<uint8_t>{}; });
    EXPECT_NE(socketIdentityOf(path), first);
}

}  // namespace
